#!/usr/bin/env python3
"""Compares what the sound device played with the stream's own decode.

    sound_check.py PLAYED REFERENCE CHANNELS RATE [--min-seconds S]
    sound_check.py decode STREAM RAW
    sound_check.py selftest

The second form decodes STREAM with the mpg123 command (16-bit, the
stream's own rate and channels, every sample kept) into RAW and prints
"RATE CHANNELS SECONDS".

PLAYED is the raw 16-bit output of SDL's disk audio driver, REFERENCE the
stream decoded by mpg123, both at the stream's rate and channel count. The
device may start with silence (it is opened before the first buffer comes)
and ends with silence (after the stream has ended, or after the program let
the queued sound play out). In between it must have played the reference
sample for sample from its first sound on: every run of silence inserted
into the music is a gap, every other difference is damage.

Prints one line of figures; exits 1 on a gap, damage, sound after the end,
or less music than --min-seconds.
"""
import array
import sys


def samples(path):
    a = array.array("h")
    with open(path, "rb") as f:
        a.frombytes(f.read())
    return a


def first_nonzero_frame(a, channels, start=0):
    for i in range(start, len(a)):
        if a[i] != 0:
            return i - i % channels
    return len(a)


def common_run(a, i, b, j):
    """Length of the longest equal run of a[i:] and b[j:]."""
    n = min(len(a) - i, len(b) - j)
    if a[i:i + n] == b[j:j + n]:
        return n
    lo, hi = 0, n  # a[i:i+lo] == b[j:j+lo], a[i:i+hi] != b[j:j+hi]
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if a[i:i + mid] == b[j:j + mid]:
            lo = mid
        else:
            hi = mid
    return lo


def decode(stream, raw):
    import os
    import subprocess
    import tempfile
    import wave
    with tempfile.TemporaryDirectory() as scratch:
        wav = os.path.join(scratch, "decoded.wav")
        subprocess.run(["mpg123", "-q", "--no-gapless", "-e", "s16", "-w", wav, stream],
                       check=True, stderr=subprocess.DEVNULL)
        with wave.open(wav, "rb") as w:
            rate, channels, frames = w.getframerate(), w.getnchannels(), w.getnframes()
            pcm = w.readframes(frames)
    with open(raw, "wb") as f:
        f.write(pcm)
    print(rate, channels, "%.2f" % (frames / rate))
    return 0


def selftest():
    """The comparison on made-up output: it must see each fault it is for."""
    import os
    import tempfile
    rate, channels = 1000, 2
    music = array.array("h", (((i * 7919) % 20001) - 10000 or 1 for i in range(2 * 5000)))
    silence = array.array("h", [0] * 600)
    cases = [
        ("whole, silence around", silence + music + silence, 0),
        ("a gap in the middle", silence + music[:4000] + silence + music[4000:], 1),
        ("a changed sample", silence + music[:5001] + array.array("h", [123]) + music[5002:], 1),
        ("stopped early", silence + music[:6000] + silence, 0),
        ("stopped early, too short", silence + music[:6000] + silence, 1, 3.5),
        ("sound after the end", silence + music + silence + music[:10], 1),
    ]
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        ref = os.path.join(scratch, "ref.raw")
        out = os.path.join(scratch, "out.raw")
        with open(ref, "wb") as f:
            music.tofile(f)
        for case in cases:
            name, played, want = case[0], case[1], case[2]
            with open(out, "wb") as f:
                played.tofile(f)
            argv = [out, ref, str(channels), str(rate)]
            if len(case) > 3:
                argv += ["--min-seconds", str(case[3])]
            got = compare(argv)
            print("%-28s %s" % (name, "ok" if got == want else "WRONG (exit %d, expected %d)" % (got, want)))
            failures += got != want
    return 1 if failures else 0


def main():
    args = sys.argv[1:]
    if args and args[0] == "decode":
        return decode(args[1], args[2])
    if args and args[0] == "selftest":
        return selftest()
    return compare(args)


def compare(args):
    min_seconds = 0.0
    if "--min-seconds" in args:
        k = args.index("--min-seconds")
        min_seconds = float(args[k + 1])
        del args[k:k + 2]
    played, reference = samples(args[0]), samples(args[1])
    channels, rate = int(args[2]), int(args[3])

    i = first_nonzero_frame(reference, channels)
    j = first_nonzero_frame(played, channels)
    gaps = 0
    gap_frames = 0
    damage = None
    matched = 0
    while i < len(reference) and j < len(played):
        n = common_run(reference, i, played, j)
        i += n
        j += n
        matched += n
        if i >= len(reference) or j >= len(played):
            break
        if played[j] == 0:
            # Silence where the music goes on. Back up to the frame start:
            # the run may have matched a few zero samples of the music.
            j -= j % channels
            i -= i % channels
            end = first_nonzero_frame(played, channels, j)
            if end >= len(played):
                break  # silence to the end: the music stopped here
            gaps += 1
            gap_frames += (end - j) // channels
            j = end
            continue
        damage = j
        break

    tail = played[j:]
    sound_after_end = any(tail) if damage is None else False
    seconds = matched / channels / rate
    print("played %.2f s of the stream, %d gap(s) (%.3f s of inserted silence), "
          "reference %.2f s, device output %.2f s%s%s" % (
              seconds, gaps, gap_frames / rate, len(reference) / channels / rate,
              len(played) / channels / rate,
              ", DAMAGED at %.3f s" % (damage / channels / rate) if damage is not None else "",
              ", SOUND AFTER THE END" if sound_after_end else ""))
    ok = gaps == 0 and damage is None and not sound_after_end and seconds >= min_seconds
    if seconds < min_seconds:
        print("less than %.2f s of the stream was played" % min_seconds)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
