#!/usr/bin/env python3
"""Checks of telvo-record's files, for the real runs (tests/record/record_run.sh).

  check_recording.py show FILE DECODE FPS
      the whole show in FILE (recorded with --lossless, so that a repeated
      picture decodes to the very same frame): its drawn frames, its holds,
      its waits for the sound device, and its sound track against DECODE
      (the soundtrack's decode, raw 16-bit stereo at 44.1 kHz)
  check_recording.py same FILE1 FILE2
      the two files hold the same frames and the same sound
  check_recording.py clean FILE
      ffprobe and ffmpeg read the whole file without a warning
  check_recording.py joined FILE1 FILE2
      FILE2 (recorded in parallel, lossless) holds FILE1's frames and sound,
      and its container says of them what FILE1's says: the same streams and
      durations, the same time stamps on every packet
  check_recording.py close FILE1 FILE2 REFERENCE
      FILE2 (recorded in parallel, lossy) has FILE1's frames at FILE1's
      times and FILE1's sound, and its frames are as like REFERENCE (the same
      show recorded lossless) as FILE1's: on average within 0.5 dB, and
      each within 3 dB of FILE1's worst within 60 frames of it. (Its key
      frames fall elsewhere, and a frame just after one, better than those
      around it, may be one far from any in the other file.)
  check_recording.py hold FILE PNG
      writes a frame of the first hold in FILE to PNG

Prints what it found; exit status 0 when every check held, 1 when one
failed, 2 when a tool failed.
"""
import subprocess
import sys

SHOW_FRAMES = 21 * 625
HOLDS = 20
HOLD_MS = 7000
# Every poll of the sound kit hands the device whole MPEG frames (1152
# samples each), at least 55000 bytes of them: 12 frames for a 16-bit
# stereo stream.
FRAME_SAMPLES = 1152
BUFFER_SAMPLES = -(-55000 // (FRAME_SAMPLES * 4)) * FRAME_SAMPLES
RATE = 44100

failures = []


def check(ok, what):
    print(("ok:     " if ok else "FAILED: ") + what)
    if not ok:
        failures.append(what)


def run(args):
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode != 0:
        sys.stderr.write(p.stderr.decode(errors="replace"))
        print("tool failed: " + " ".join(args))
        sys.exit(2)
    return p


def framemd5(path, stream):
    """The decoded frames' lines: stream, dts, pts, duration, size, hash."""
    out = run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:" + stream, "-f", "framemd5", "-"]).stdout
    return [[f.strip() for f in line.split(",")] for line in out.decode().splitlines()
            if line.strip() and not line.startswith("#")]


def frame_hashes(path, stream):
    return [fields[-1] for fields in framemd5(path, stream)]


def sound(path):
    return run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-f", "s16le", "-"]).stdout


def runs(hashes):
    """(first frame, length, hash) of each stretch of equal frames."""
    out = []
    for i, h in enumerate(hashes):
        if out and out[-1][2] == h:
            out[-1][1] += 1
        else:
            out.append([i, 1, h])
    return out


def show(path, decode_path, fps):
    fps = int(fps)
    hashes = frame_hashes(path, "v")
    stretches = runs(hashes)
    print(f"{len(hashes)} display frames, {len(stretches)} different pictures in a row")

    # A display frame ends a device buffer's time when the buffer's last
    # sample plays within it: the frame after a wait is the first that
    # starts at or after that moment.
    def buffer_end_frame(k):
        samples = k * BUFFER_SAMPLES
        return -(-samples * fps // RATE)

    ends = {buffer_end_frame(k) for k in range(1, 100000)}
    hold_frames = HOLD_MS * fps // 1000
    holds = [s for s in stretches if s[1] > 2 * fps]
    check(len(holds) == HOLDS, f"{len(holds)} holds, the show has {HOLDS}")
    for first, length, _ in holds:
        # The hold begins with its cycle's first frame, drawn once; it ends
        # with the first frame drawn after 7 s, unless the show was waiting
        # for the sound device just then.
        # (The millisecond clock's rounding may add a frame.)
        seconds = length / fps
        waited = length > hold_frames + 1 and (first + length) in ends
        plain = hold_frames + 1 <= length <= hold_frames + 2
        check(plain or waited, f"hold at frame {first} shows its picture for {length} frames ({seconds:.3f} s)"
              + (", ending at the end of a device buffer" if waited else ""))

    # Between the holds a picture stays on for more than one frame when
    # the show waited for the sound device (to the end of a buffer), or
    # when it drew the same picture again (nothing of it moved in view).
    waits = [s for s in stretches if 1 < s[1] <= 2 * fps and (s[0] + s[1]) in ends]
    repeats = sum(length - 1 for _, length, _ in holds + waits)
    drawn = len(hashes) - repeats
    check(drawn == SHOW_FRAMES, f"{drawn} drawn frames ({len(hashes)} display frames less {repeats} repeated"
          f" in {len(holds)} holds and {len(waits)} waits for the sound device), the show draws {SHOW_FRAMES}")
    decode = open(decode_path, "rb").read()
    track = sound(path)
    check(len(track) == len(decode), f"sound track of {len(track) // 4} samples, the decode has {len(decode) // 4}")
    same = track == decode
    if not same:
        at = next((i for i in range(min(len(track), len(decode))) if track[i] != decode[i]), min(len(track), len(decode)))
        print(f"  first difference at sample {at // 4}")
    check(same, "sound track equals the decode sample for sample")
    # The sound is in step with the pictures: each wait ended at a buffer's
    # end, and the last wait came when the device still had the decode's
    # last buffers to play.
    if waits:
        last_wait_end = (waits[-1][0] + waits[-1][1]) / fps
        check(last_wait_end <= len(decode) / 4 / RATE + 0.05,
              f"the last wait ended at {last_wait_end:.3f} s, within the sound's {len(decode) / 4 / RATE:.3f} s")
    video_seconds = len(hashes) / fps
    check(video_seconds >= len(decode) / 4 / RATE, f"the pictures ({video_seconds:.3f} s) last as long as the sound")


def same(a, b):
    check(frame_hashes(a, "v") == frame_hashes(b, "v"), "the same frames in both files")
    check(frame_hashes(a, "a") == frame_hashes(b, "a"), "the same sound in both files")


def clean(path):
    p = subprocess.run(["ffprobe", "-v", "warning", "-show_streams", "-show_format", path],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check(p.returncode == 0 and not p.stderr.strip(), f"ffprobe reads {path} without a warning"
          + (": " + p.stderr.decode(errors="replace").strip() if p.stderr.strip() else ""))
    info = p.stdout.decode()
    p = subprocess.run(["ffmpeg", "-v", "warning", "-xerror", "-i", path, "-f", "null", "-"],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check(p.returncode == 0 and not p.stderr.strip(), f"ffmpeg decodes {path} without a warning"
          + (": " + p.stderr.decode(errors="replace").strip() if p.stderr.strip() else ""))
    for line in info.splitlines():
        if line.startswith("codec_name="):
            print("  " + line)


def container(path):
    """What ffprobe says of the streams and the file, less what the
    encoding alone decides (sizes, bit rates) and the name."""
    out = run(["ffprobe", "-v", "error", "-show_streams", "-show_format", path]).stdout.decode()
    return [line for line in out.splitlines()
            if not line.startswith(("filename=", "size=", "bit_rate=", "TAG:BPS", "TAG:NUMBER_OF_BYTES"))]


def packet_times(path):
    out = run(["ffprobe", "-v", "error", "-show_entries", "packet=stream_index,pts,dts,duration", "-of", "csv",
               path]).stdout.decode()
    return out.splitlines()


def first_difference(a, b):
    at = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
    return f"at line {at}: {a[at] if at < len(a) else '(end)'} | {b[at] if at < len(b) else '(end)'}"


def joined(a, b):
    for stream, name in (("v", "frames"), ("a", "sound")):
        x, y = framemd5(a, stream), framemd5(b, stream)
        check(x == y, f"the same {name}, {len(x)} of them, at the same times" + ("" if x == y else
              ": " + first_difference(x, y)))
    x, y = container(a), container(b)
    check(x == y, "the containers say the same of their streams" + ("" if x == y else ": " + first_difference(x, y)))
    x, y = packet_times(a), packet_times(b)
    check(x == y, f"the same time stamps on all {len(x)} packets" + ("" if x == y else ": " + first_difference(x, y)))


def psnr(path, reference):
    """Each frame's PSNR against the reference's, in order."""
    out = run(["ffmpeg", "-v", "error", "-i", path, "-i", reference, "-lavfi",
               "[1:v]format=yuv420p[r];[0:v][r]psnr=stats_file=-", "-f", "null", "-"]).stdout.decode()
    values = []
    for line in out.splitlines():
        for field in line.split():
            if field.startswith("psnr_avg:"):
                v = field.split(":")[1]
                values.append(float("inf") if v == "inf" else float(v))
    return values


def close(a, b, reference):
    x, y = framemd5(a, "v"), framemd5(b, "v")
    times = lambda frames: [f[:4] for f in frames]
    check(times(x) == times(y), f"{len(y)} frames at the times of the {len(x)} recorded in one process"
          + ("" if times(x) == times(y) else ": " + first_difference(times(x), times(y))))
    check(frame_hashes(a, "a") == frame_hashes(b, "a"), "the same sound")
    pa, pb = psnr(a, reference), psnr(b, reference)
    check(len(pa) == len(x) and len(pb) == len(y), f"PSNR of {len(pa)} and {len(pb)} frames against the reference")
    finite = lambda v: min(v, 99.0)
    pa, pb = [finite(v) for v in pa], [finite(v) for v in pb]
    window = 60
    worst = min(((q - min(pa[max(0, i - window):i + window + 1]), i) for i, q in enumerate(pb)), default=(0, -1))
    mean = sum(qb - qa for qa, qb in zip(pa, pb)) / max(1, len(pb))
    print(f"  PSNR against the reference: {min(pa):.2f} to {max(pa):.2f} dB in one process, "
          f"{min(pb):.2f} to {max(pb):.2f} dB in parallel")
    check(worst[0] >= -3, f"every frame within 3 dB of the worst near it recorded in one process (frame {worst[1]}: "
          f"{worst[0]:+.2f} dB)")
    check(abs(mean) <= 0.5, f"on average {mean:+.2f} dB")


def hold(path, png):
    stretches = runs(frame_hashes(path, "v"))
    first = next((s for s in stretches if s[1] > 120), None)
    check(first is not None, "the file has a hold")
    if first is None:
        return
    n = first[0] + first[1] // 2
    print(f"first hold from frame {first[0]}, {first[1]} frames; frame {n} taken")
    run(["ffmpeg", "-v", "error", "-y", "-i", path, "-vf", f"select=eq(n\\,{n})", "-frames:v", "1", png])


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    command, args = sys.argv[1], sys.argv[2:]
    {"show": show, "same": same, "clean": clean, "joined": joined, "close": close, "hold": hold}[command](*args)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
