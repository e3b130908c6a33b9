#!/bin/bash
# Real runs of telvo-make as a user makes a show: photo folders of every
# kind with broken files among them, the choice and order of 18, music of
# several formats and lengths, the output folder and what may replace it,
# an interrupted run and a full disk, and the made show recorded. One
# scenario per call:
#
#   make_run.sh SCENARIO
#
# Environment: TELVO_MAKE, MAKE_TEST_PHOTOS, TELVO_RECORD (optional); for
# the made site (web) WEB_PAGE, WEB_NODE_MODULES and CHROMIUM as the web
# runs take them; for the made zip (windows) X_PROBE and CAPTURE_CHECK.
# Exits 77 (skipped) when a tool it needs is missing.
set -u

scenario=${1:?scenario}
source "$(dirname "$0")/../harness.sh"
harness_begin make
harness_logs+=(make*.log)

[ -x "${TELVO_MAKE:-}" ] || fail "TELVO_MAKE does not name the built telvo-make"
[ -x "${MAKE_TEST_PHOTOS:-}" ] || fail "MAKE_TEST_PHOTOS does not name the photo fixtures tool"

# make NAME ARGS...: telvo-make in $tmp; sets status, output in
# $tmp/NAME.log (stderr) and $tmp/NAME.out (the summary)
make() {
    local name=$1
    shift
    status=0
    (cd "$tmp" && exec "$TELVO_MAKE" "$@") >"$tmp/$name.out" 2>"$tmp/$name.log" || status=$?
}

# record DIR ARGS...: telvo-record in DIR, offscreen, with the harness's
# sanitizer options for a program that draws (Mesa's leaks are not ours);
# output in $tmp/make-record.log
record() {
    local dir=$1
    shift
    (cd "$dir" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}$sanitizer_options" \
        exec env -u DISPLAY -u WAYLAND_DISPLAY LIBGL_ALWAYS_SOFTWARE=1 "$TELVO_RECORD" "$@") >>"$tmp/make-record.log" 2>&1
}

# photos DIR SET [N]
photos() {
    mkdir -p "$1"
    "$MAKE_TEST_PHOTOS" "$@" || fail "make_test_photos $2 failed"
}

# tune FILE SECONDS [FFMPEG OUTPUT OPTIONS...]: a tone that rises and falls
# once a second, stereo, by ffmpeg
tune() {
    local file=$1 seconds=$2
    shift 2
    ffmpeg -v error -y -f lavfi -i "sine=f=440:d=$seconds" -f lavfi -i "sine=f=554:d=$seconds" \
        -filter_complex "[0][1]amerge=inputs=2,volume=0.3" "$@" "$file" || fail "ffmpeg could not write $file"
}

# seconds FILE: the first audio stream's length, decoded
seconds() {
    ffmpeg -v error -i "$1" -map 0:a:0 -f null - -stats 2>&1 | sed -n 's/.*time=\([0-9:.]*\).*/\1/p' | tail -n1 |
        awk -F: '{ printf "%.2f\n", $1 * 3600 + $2 * 60 + $3 }'
}

# level FILE START LENGTH: the RMS level in dB of that stretch
level() {
    ffmpeg -v error -ss "$2" -t "$3" -i "$1" -af astats=metadata=1:reset=0,ametadata=print:key=lavfi.astats.Overall.RMS_level:file=- \
        -f null - 2>/dev/null | sed -n 's/^lavfi.astats.Overall.RMS_level=//p' | tail -n1
}

# loudness FILE: integrated loudness, LUFS
loudness() {
    ffmpeg -v info -nostats -i "$1" -af ebur128 -f null - 2>&1 | sed -n 's/^ *I: *\(-*[0-9.]*\) LUFS/\1/p' | tail -n1
}

# show_seconds: the show's length, as telvo-make's help gives it (m:ss)
near() { awk -v a="$1" -v b="$2" -v d="$3" 'BEGIN { exit !((a - b) <= d && (b - a) <= d) }'; }

# no_leftovers DIR: nothing half made beside DIR
no_leftovers() {
    local parent base
    parent=$(dirname "$1")
    base=$(basename "$1")
    ! ls -A "$parent" | grep -q "^\.$base\.telvo-make-" || fail "a staging folder was left beside $base: $(ls -A "$parent")"
}

# tree_sum DIR: one checksum of every file in it
tree_sum() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum | sha256sum | cut -d' ' -f1); }

case $scenario in
photos)
    # A folder of every kind, with a broken JPEG, a text file named .jpg,
    # an empty file and a PNG bomb among them: each broken one skipped
    # with a line naming it and why, the others made into the show.
    photos "$tmp/in" kinds
    make make "$tmp/in" --title "Kinds" -o "$tmp/show"
    expect_status 0
    for name in broken.jpg notes.jpg empty.png bomb.png; do
        grep -q "^telvo-make: skipped .*/$name: " "$tmp/make.log" || fail "no line for $name: $(cat "$tmp/make.log")"
    done
    grep "^telvo-make: skipped" "$tmp/make.log" | sed 's/^/  /'
    kinds=$(ls "$tmp/in" | grep -cvE '^(broken|notes|empty|bomb)')
    grep -q "^Photos: $kinds read, 4 skipped" "$tmp/make.out" || fail "the summary does not count $kinds read, 4 skipped: $(head -n2 "$tmp/make.out")"
    [ "$(ls "$tmp/show/data" | grep -c '\.bitmap$')" = 22 ] || fail "not 22 pictures: $(ls "$tmp/show/data")"
    [ -s "$tmp/show/data/fast_intro.mp3" ] || fail "no soundtrack"
    for f in "$tmp"/show/data/*.bitmap; do
        [ "$(head -c2 "$f")" = BM ] || fail "$f is not a bitmap"
    done

    # None readable: status 1, the reason, and nothing made.
    mkdir "$tmp/bad"
    cp "$tmp/in"/{broken.jpg,notes.jpg,empty.png,bomb.png} "$tmp/bad/"
    make none "$tmp/bad" -o "$tmp/none"
    expect_status 1
    grep -q "^telvo-make: no photo could be read$" "$tmp/none.log" || fail "no \"no photo could be read\": $(tail -n3 "$tmp/none.log")"
    [ ! -e "$tmp/none" ] || fail "a show folder was made with no photo"
    no_leftovers "$tmp/none"
    ;;

choose)
    # 40 photos whose names run against their dates: 18 chosen evenly, by
    # date, the first and the last among them, the same twice over; 3
    # photos repeated in order.
    photos "$tmp/forty" dated 40
    make one "$tmp/forty" -o "$tmp/a"
    expect_status 0
    make two "$tmp/forty" -o "$tmp/b"
    expect_status 0
    grep -E '^  [0-9o]+\.bitmap ' "$tmp/one.out" | awk '{ print $2 }' | xargs -n1 basename >"$tmp/one.list"
    grep -E '^  [0-9o]+\.bitmap ' "$tmp/two.out" | awk '{ print $2 }' | xargs -n1 basename >"$tmp/two.list"
    [ "$(wc -l <"$tmp/one.list")" = 18 ] || fail "not 18 photos listed: $(cat "$tmp/one.out")"
    cmp -s "$tmp/one.list" "$tmp/two.list" || fail "two runs chose differently"
    [ "$(sort -u "$tmp/one.list" | wc -l)" = 18 ] || fail "a photo was chosen twice out of 40"
    # The dates run backwards against the names: IMG_0040 is the first taken.
    [ "$(head -n1 "$tmp/one.list")" = IMG_0040.jpg ] || fail "the first taken is not first: $(head -n1 "$tmp/one.list")"
    [ "$(tail -n1 "$tmp/one.list")" = IMG_0001.jpg ] || fail "the last taken is not last: $(tail -n1 "$tmp/one.list")"
    sed 's/IMG_\([0-9]*\).jpg/\1/' "$tmp/one.list" | sort -rn -c || fail "not in date order: $(tr '\n' ' ' <"$tmp/one.list")"
    cmp -s "$tmp/a/data/01.bitmap" "$tmp/b/data/01.bitmap" || fail "the same photo made two different pictures"
    grep -q "chosen evenly from 40" "$tmp/one.out" || fail "the summary does not say the 18 were chosen: $(sed -n 2p "$tmp/one.out")"

    mkdir "$tmp/three"
    cp "$tmp/forty"/IMG_000[123].jpg "$tmp/three/"
    make three "$tmp/three" --order name -o "$tmp/c"
    expect_status 0
    grep -E '^  [0-9o]+\.bitmap ' "$tmp/three.out" | awk '{ print $2 }' | xargs -n1 basename | head -n 6 | tr '\n' ' ' >"$tmp/three.list"
    [ "$(cat "$tmp/three.list")" = "IMG_0001.jpg IMG_0002.jpg IMG_0003.jpg IMG_0001.jpg IMG_0002.jpg IMG_0003.jpg " ] ||
        fail "3 photos not repeated in order: $(cat "$tmp/three.list")"
    cmp -s "$tmp/c/data/01.bitmap" "$tmp/c/data/04.bitmap" || fail "a repeated photo is not the same picture"
    ;;

music)
    # The soundtrack for music of several lengths and formats, as the show
    # plays it: MPEG-1 Layer III, 44.1 kHz stereo; cut at the show's end
    # with a fade, played once, repeated to fill it, or silence.
    need ffmpeg ffprobe
    photos "$tmp/in" dated 2
    show=$("$TELVO_MAKE" --help | sed -n 's/.*The show lasts \([0-9]*\):\([0-9]*\).*/\1 \2/p' | awk '{ print $1 * 60 + $2 }')
    [ -n "$show" ] || fail "the help does not say how long the show lasts"
    tune "$tmp/long.ogg" 600 -c:a libvorbis
    tune "$tmp/minute.flac" 60
    check_mp3() {
        local codec rate channels
        read -r codec rate channels < <(ffprobe -v error -select_streams a:0 \
            -show_entries stream=codec_name,sample_rate,channels -of default=nw=1:nk=1 "$1" | tr '\n' ' ')
        [ "$codec $rate $channels" = "mp3 44100 2" ] || fail "$1 is $codec $rate Hz $channels channels"
        [ "$(ffprobe -v error -show_entries format=format_name -of default=nw=1:nk=1 "$1")" = mp3 ] || fail "$1 is not an MPEG audio file"
    }

    make long "$tmp/in" --music "$tmp/long.ogg" -o "$tmp/long"
    expect_status 0
    mp3=$tmp/long/data/fast_intro.mp3
    check_mp3 "$mp3"
    d=$(seconds "$mp3")
    near "$d" "$show" 1.2 || fail "10 minutes cut to $d s, not the show's $show s"
    middle=$(level "$mp3" 150 5)
    last=$(level "$mp3" "$(awk -v s="$d" 'BEGIN { print s - 1 }')" 1)
    note "cut to $d s; level in the middle $middle dB, in the last second $last dB"
    awk -v m="$middle" -v l="$last" 'BEGIN { exit !(l < m - 15) }' || fail "no fade-out: the last second is $last dB against $middle dB"
    lufs=$(loudness "$mp3")
    note "loudness $lufs LUFS"
    near "$lufs" -16 1 || fail "normalised to $lufs LUFS, not -16"
    grep -q "cut at the show's end" "$tmp/long.out" || fail "the summary does not say the music was cut"

    make once "$tmp/in" --music "$tmp/minute.flac" --no-normalize -o "$tmp/once"
    expect_status 0
    d=$(seconds "$tmp/once/data/fast_intro.mp3")
    near "$d" 60 0.3 || fail "a 60 s piece played once lasts $d s"
    # Not normalised: the tone's own level (0.3 of full scale, two tones).
    original=$(level "$tmp/minute.flac" 20 5)
    kept=$(level "$tmp/once/data/fast_intro.mp3" 20 5)
    near "$kept" "$original" 0.5 || fail "--no-normalize changed the level from $original to $kept dB"

    make loop "$tmp/in" --music "$tmp/minute.flac" --loop -o "$tmp/loop"
    expect_status 0
    d=$(seconds "$tmp/loop/data/fast_intro.mp3")
    near "$d" "$show" 1.2 || fail "--loop filled $d s, not the show's $show s"
    # The crossfades leave no gap: no second of the whole is quiet.
    quiet=$(ffmpeg -v info -nostats -i "$tmp/loop/data/fast_intro.mp3" -af silencedetect=n=-40dB:d=0.3 -f null - 2>&1 | grep -c silence_start)
    [ "$quiet" = 0 ] || [ "$quiet" = 1 ] || fail "$quiet gaps in the looped music"
    grep -q "repeated 7 times" "$tmp/loop.out" || note "summary: $(grep '^Music' "$tmp/loop.out")"

    make silent "$tmp/in" -o "$tmp/silent"
    expect_status 0
    check_mp3 "$tmp/silent/data/fast_intro.mp3"
    d=$(seconds "$tmp/silent/data/fast_intro.mp3")
    near "$d" "$show" 1.2 || fail "the silent soundtrack lasts $d s, not $show s"
    peak=$(ffmpeg -v info -nostats -i "$tmp/silent/data/fast_intro.mp3" -af volumedetect -f null - 2>&1 | sed -n 's/.*max_volume: \(.*\) dB/\1/p')
    awk -v p="$peak" 'BEGIN { exit !(p == "-inf" || p + 0 < -80) }' || fail "the silent soundtrack peaks at $peak dB"

    # Music that is not: status 1, the reason, nothing made.
    cp "$tmp/in/IMG_0001.jpg" "$tmp/cover.mp3"
    printf 'not music' >"$tmp/notes.ogg"
    for bad in cover.mp3 notes.ogg missing.flac; do
        make bad "$tmp/in" --music "$tmp/$bad" -o "$tmp/bad"
        expect_status 1
        note "$bad: $(tail -n1 "$tmp/bad.log")"
        grep -q "^telvo-make: .*$bad: " "$tmp/bad.log" || fail "no reason for $bad: $(cat "$tmp/bad.log")"
        [ ! -e "$tmp/bad" ] || fail "a show was made with $bad"
        no_leftovers "$tmp/bad"
    done
    grep -q "has no audio stream" <(make bad "$tmp/in" --music "$tmp/cover.mp3" -o "$tmp/bad"; cat "$tmp/bad.log") ||
        fail "a picture as music is not said to have no audio stream"
    ;;

folder)
    # What SHOW_DIR may be: a folder of someone else's is refused without
    # --force and left as it was; an earlier show is replaced; a folder
    # holding the photos is refused even with --force. Names with spaces,
    # quotes, non-ASCII letters and leading dashes work as any other.
    photos "$tmp/in" dated 3
    mkdir -p "$tmp/odd"
    cp "$tmp/in/IMG_0001.jpg" "$tmp/odd/-dash.jpg"
    cp "$tmp/in/IMG_0002.jpg" "$tmp/odd/Ana's \"trip\" ü.jpg"
    cp "$tmp/in/IMG_0003.jpg" "$tmp/odd/\$(touch pwned) \`x\`.jpg"
    odd_out="$tmp/Show ü 'one'"
    make odd --order given -o "$odd_out" -- "$tmp/odd/-dash.jpg" "$tmp/odd/Ana's \"trip\" ü.jpg" "$tmp/odd/\$(touch pwned) \`x\`.jpg"
    expect_status 0
    grep -q "^Photos: 3 read, 0 skipped" "$tmp/odd.out" ||
        fail "the odd names were not all read: $(cat "$tmp/odd.log")"
    [ ! -e "$tmp/pwned" ] && [ ! -e pwned ] || fail "a file name reached a shell"
    [ -s "$odd_out/data/o06.bitmap" ] || fail "no show in \"$odd_out\""

    mkdir "$tmp/theirs"
    echo "keep me" >"$tmp/theirs/letter.txt"
    make refused "$tmp/in" -o "$tmp/theirs"
    expect_status 1
    grep -q "is not a show telvo-make made; --force replaces it" "$tmp/refused.log" || fail "no refusal: $(cat "$tmp/refused.log")"
    [ "$(cat "$tmp/theirs/letter.txt")" = "keep me" ] && [ ! -e "$tmp/theirs/data" ] || fail "the folder was changed"
    make forced "$tmp/in" -o "$tmp/theirs" --force
    expect_status 0
    [ ! -e "$tmp/theirs/letter.txt" ] && [ -s "$tmp/theirs/data/o06.bitmap" ] || fail "--force did not replace the folder"

    # An earlier show is replaced without --force, and nothing stays beside it.
    before=$(tree_sum "$tmp/theirs")
    make again "$tmp/in" --title "Again" -o "$tmp/theirs"
    expect_status 0
    [ "$(tree_sum "$tmp/theirs")" != "$before" ] || fail "the earlier show was not replaced"
    no_leftovers "$tmp/theirs"

    for target in "$tmp/in" "$tmp"; do
        make holds "$tmp/in" -o "$target" --force
        expect_status 1
        note "$(tail -n1 "$tmp/holds.log")"
        [ -s "$tmp/in/IMG_0001.jpg" ] || fail "the photos were lost"
    done
    grep -q "holds .*one of the inputs\|is the current folder" "$tmp/holds.log" || fail "no reason: $(cat "$tmp/holds.log")"

    # A file where the show would go is never replaced.
    echo data >"$tmp/a-file"
    make file "$tmp/in" -o "$tmp/a-file" --force
    expect_status 1
    [ "$(cat "$tmp/a-file")" = data ] || fail "a file was replaced by a show"
    ;;

interrupt)
    # Ctrl+C in the middle of a run leaves the earlier show as it was and
    # nothing beside it.
    need ffmpeg
    photos "$tmp/in" big 24
    tune "$tmp/long.flac" 600
    make first "$tmp/in" --picture-size 64x64 -o "$tmp/show"
    expect_status 0
    before=$(tree_sum "$tmp/show")
    for at in 0.3 1.0 2.0; do
        (cd "$tmp" && exec "$TELVO_MAKE" "$tmp/in" --music "$tmp/long.flac" --loop -o "$tmp/show") \
            >"$tmp/run.out" 2>"$tmp/make-int.log" &
        pid=$!
        track "$pid"
        sleep "$at"
        alive "$pid" || { note "the run ended within $at s"; continue; }
        kill -INT "$pid"
        status=0
        for _ in $(seq 100); do alive "$pid" || break; sleep 0.1; done
        alive "$pid" && fail "telvo-make did not stop within 10 s of Ctrl+C"
        wait "$pid" || status=$?
        expect_status 130
        [ "$(tree_sum "$tmp/show")" = "$before" ] || fail "the earlier show changed after Ctrl+C at $at s"
        no_leftovers "$tmp/show"
        note "Ctrl+C at $at s: $(tail -n1 "$tmp/make-int.log")"
    done
    ;;

full_disk)
    # A disk that fills up in the middle: status 1 with the reason, the
    # earlier show as it was, nothing beside it. A small tmpfs of its own,
    # in a mount namespace of its own.
    command -v unshare >/dev/null || skip "unshare is not installed"
    [ "$(id -u)" = 0 ] || skip "a tmpfs of its own needs root"
    unshare -m true 2>/dev/null || skip "no mount namespace here"
    photos "$tmp/in" dated 20
    mkdir "$tmp/disk"
    cat >"$tmp/inside.sh" <<'SH'
set -u
mount -t tmpfs -o size=6m tmpfs "$DISK" || exit 77
"$TELVO_MAKE" "$IN" --picture-size 64x64 -o "$DISK/show" >"$DISK/first.out" 2>&1 || { cat "$DISK/first.out"; exit 3; }
before=$(cd "$DISK/show" && find . -type f -print0 | sort -z | xargs -0 sha256sum | sha256sum)
status=0
"$TELVO_MAKE" "$IN" -o "$DISK/show" >"$OUT/full.out" 2>"$OUT/full.log" || status=$?
after=$(cd "$DISK/show" && find . -type f -print0 | sort -z | xargs -0 sha256sum | sha256sum)
[ "$before" = "$after" ] || { echo "the earlier show changed"; exit 4; }
ls -A "$DISK" | grep -q '^\.show\.telvo-make-' && { echo "left: $(ls -A "$DISK")"; exit 5; }
exit $status
SH
    status=0
    DISK=$tmp/disk IN=$tmp/in OUT=$tmp TELVO_MAKE=$TELVO_MAKE unshare -m --propagation private bash "$tmp/inside.sh" \
        >"$tmp/make-disk.log" 2>&1 || status=$?
    [ "$status" = 77 ] && skip "cannot mount a tmpfs here"
    cat "$tmp/make-disk.log"
    expect_status 1
    grep -q "No space left on device" "$tmp/full.log" || fail "the full disk is not the reason given: $(cat "$tmp/full.log")"
    note "$(tail -n1 "$tmp/full.log")"
    ;;

record)
    # The made folder plays: telvo-record in it shows the presenter's card
    # (picture 1, closed in) in the first hold and the first photo
    # (picture 4) in the fourth, with the soundtrack playing through the
    # sound kit.
    [ -x "${TELVO_RECORD:-}" ] || skip "telvo-record is not built"
    need ffmpeg python3
    photos "$tmp/in" kinds
    tune "$tmp/song.flac" 30
    make make "$tmp/in/plain.jpg" --presenter "Ana presents" --subtitle "A show" --title "Made here" \
        --music "$tmp/song.flac" -o "$tmp/show"
    expect_status 0
    # Frames: 625 a cycle, then the hold of 7 s (420 frames at 60 Hz)
    # after the first frame of the next cycle.
    first_hold=$((625 + 1 + 200))
    fourth_hold=$((4 * 625 + 3 * 420 + 1 + 200))
    record "$tmp/show" --size 320x240 --frames $((fourth_hold + 10)) --lossless "$tmp/show.mkv" ||
        fail "telvo-record failed in the made folder: $(tail -n3 "$tmp/make-record.log")"
    for n in $first_hold $fourth_hold; do
        ffmpeg -v error -y -i "$tmp/show.mkv" -vf "select=eq(n\,$n)" -frames:v 1 "$tmp/frame$n.png" ||
            fail "cannot take frame $n"
        ffmpeg -v error -y -i "$tmp/frame$n.png" -f rawvideo -pix_fmt rgb24 "$tmp/frame$n.rgb" || fail "cannot read frame $n"
    done
    [ -n "${SHOTS_DIR:-}" ] && cp "$tmp"/frame*.png "$SHOTS_DIR/" 2>/dev/null
    python3 - "$tmp/frame$first_hold.rgb" "$tmp/frame$fourth_hold.rgb" <<'PY' || fail "the recording does not show the show made"
import sys
W, H = 320, 240
def load(p):
    d = open(p, "rb").read()
    return lambda x, y: d[(y * W + x) * 3:(y * W + x) * 3 + 3]
card, photo = load(sys.argv[1]), load(sys.argv[2])
# The card: dark around its middle, white letters in it.
middle = [card(x, y) for y in range(90, 150) for x in range(60, 260)]
white = sum(1 for p in middle if min(p) > 200)
dark = sum(1 for p in middle if max(p) < 110)
print(f"  card: {white} white and {dark} dark pixels of {len(middle)} around the middle")
# The photo, upright: red top left, green top right, blue bottom left,
# yellow bottom right (its quarters, sampled inside the tiles' area).
want = {"top left": ((110, 90), 0), "top right": ((210, 90), 1), "bottom left": ((110, 150), 2)}
ok = white > 100 and dark > len(middle) // 2
for name, ((x, y), channel) in want.items():
    p = photo(x, y)
    print(f"  photo {name}: {tuple(p)}")
    # Its own colours, not the cards' darkened copy of them.
    ok = ok and max(range(3), key=lambda c: p[c]) == channel and max(p) > 150
p = photo(210, 150)
print(f"  photo bottom right: {tuple(p)}")
ok = ok and min(range(3), key=lambda c: p[c]) == 2 and max(p) > 150
sys.exit(0 if ok else 1)
PY
    level=$(ffmpeg -v info -nostats -i "$tmp/show.mkv" -map 0:a -af volumedetect -f null - 2>&1 | sed -n 's/.*mean_volume: \(.*\) dB/\1/p')
    note "the recording's sound: mean $level dB"
    awk -v l="$level" 'BEGIN { exit !(l != "-inf" && l + 0 > -40) }' || fail "the soundtrack did not play ($level dB)"
    ;;

web)
    # The made site as a visitor gets it: served, and opened in headless
    # Chromium by the web tests' driver (tests/web/page_run.js). The page
    # and its start prompt carry the show's title, the poster is the
    # site's own, and the show reaches its first hold, which is that poster.
    CHROMIUM=${CHROMIUM:-$(command -v chromium || true)}
    [ -x "$CHROMIUM" ] || skip "chromium is not installed"
    [ -d "${WEB_NODE_MODULES:-}/puppeteer-core" ] ||
        skip "puppeteer-core is not installed in ${WEB_NODE_MODULES:-(WEB_NODE_MODULES unset)}: scripts/install-web-test-deps.sh"
    [ -x "${TELVO_RECORD:-}" ] || skip "telvo-record is not built (the site's poster is its still)"
    need node compare
    export CHROMIUM WEB_NODE_MODULES
    photos "$tmp/in" dated 3
    title="Ana's <trip> & \"more\" – ü"
    make site "$tmp/in" --presenter "Ana presents" --title "$title" -o "$tmp/show" --web "$tmp/site"
    grep -q "no web page to publish" "$tmp/site.log" && skip "the web page is not built: scripts/build-web.sh"
    expect_status 0
    [ -s "$tmp/site/poster.jpg" ] || fail "the site has no poster: $(cat "$tmp/site.log")"
    start_web_server "$tmp/site" "$tmp/site/data"
    SHOW_TITLE=$title node "$harness_dir/web/page_run.js" made_show "$web_url" "$tmp" 2>&1 | tee "$tmp/make-page.log"
    [ "${PIPESTATUS[0]}" = 0 ] || fail "the page's checks failed"
    [ -n "${SHOTS_DIR:-}" ] && mkdir -p "$SHOTS_DIR" && cp "$tmp/prompt.png" "$SHOTS_DIR/make-site-prompt.png" &&
        cp "$tmp/hold.png" "$SHOTS_DIR/make-site-hold.png"
    # The poster is the recorder's still of the first hold, twice the
    # page's size, as a JPEG: the page's own first hold, less the scaling
    # and the compression.
    convert "$tmp/site/poster.jpg" -resize 640x480 "$tmp/poster-640.png" || fail "cannot read the poster"
    v=$(compare -metric PSNR "$tmp/hold.png" "$tmp/poster-640.png" null: 2>&1 >/dev/null | cut -d' ' -f1)
    note "the page's first hold against the site's poster: PSNR $v dB"
    awk -v v="$v" 'BEGIN { exit !(v == "inf" || v + 0 >= 35) }' || fail "the first hold is not the poster's picture ($v dB)"
    # Not the sample set's poster: the presenter's card, not the show's own
    # pictures.
    if [ -s "${WEB_PAGE:-}/poster.jpg" ]; then
        convert "$WEB_PAGE/poster.jpg" -resize 640x480 "$tmp/sample-640.png" || fail "cannot read the sample poster"
        v=$(compare -metric PSNR "$tmp/hold.png" "$tmp/sample-640.png" null: 2>&1 >/dev/null | cut -d' ' -f1)
        note "against the sample set's poster: PSNR $v dB"
        awk -v v="$v" 'BEGIN { exit !(v != "inf" && v + 0 < 20) }' || fail "the page shows the sample set's first hold ($v dB)"
    fi
    ;;

windows)
    # The made zip as a Windows user gets it: unpacked onto drive C: of a
    # fresh wine prefix and started there. The show runs full screen
    # without a box, its first hold is the recorder's first hold of the
    # same data, and the sound server gets the made soundtrack.
    [ -x "${X_PROBE:-}" ] || skip "no x_probe helper"
    [ -x "${CAPTURE_CHECK:-}" ] || skip "no capture_check helper"
    [ -x "${TELVO_RECORD:-}" ] || skip "telvo-record is not built (it draws the reference hold)"
    need unzip xdotool import compare ffmpeg python3
    photos "$tmp/in" dated 3
    tune "$tmp/song.flac" 40
    zip="$tmp/Our trip.zip"
    make zip "$tmp/in" --presenter "Ana presents" --music "$tmp/song.flac" -o "$tmp/show" --windows "$zip"
    grep -q "no Windows program to publish" "$tmp/zip.log" && skip "the Windows program is not built: scripts/build-windows.sh"
    expect_status 0
    # The recorder's first hold, 200 frames into it: until the hold, the
    # recording's frame n is the n+1st drawn frame. (A dark first picture
    # can leave the show's first seconds still too.)
    record "$tmp/show" --frames 900 --lossless "$tmp/first.mkv" || fail "the recorder failed"
    ffmpeg -v error -y -i "$tmp/first.mkv" -vf "select=eq(n\\,$((625 + 1 + 200)))" -frames:v 1 "$tmp/recorded-hold.png" ||
        fail "cannot take the recorder's first hold"
    # The real switch to 640x480 where Xorg's dummy driver can be had, else
    # an Xvfb of that size.
    if have_xorg_dummy; then start_xorg with-640; else start_xvfb 640x480x24; fi
    start_pulse
    start_wine_prefix
    unzip -q "$zip" -d "$WINEPREFIX/drive_c" || fail "could not unzip $zip"
    work="$WINEPREFIX/drive_c/Our trip"
    [ -f "$work/telvo.exe" ] && [ -f "$work/data/fast_intro.mp3" ] || fail "the zip holds: $(unzip -Z1 "$zip" | tr '\n' ' ')"
    start_parec "$tmp/played.raw"
    use_wine "$work/telvo.exe" 120
    start_show
    win=$(wait_window telvo 60) || fail "no window \"telvo\""
    sleep 2
    expect_fullscreen "$win"
    first_hold_shot "$tmp/hold-wine.png" "$win"
    grep -aq MSGBOX_OnInit "$tmp/show.log" && fail "a message box: $(grep -a MSGBOX_OnInit "$tmp/show.log")"
    timeout 5 xdotool windowfocus --sync "$win" 2>/dev/null
    sleep 0.3
    press Escape
    wait_exit 30
    expect_status 27 1
    sleep 0.5
    stop_parec
    [ -n "${SHOTS_DIR:-}" ] && mkdir -p "$SHOTS_DIR" && cp "$tmp/hold-wine.png" "$SHOTS_DIR/make-zip-hold.png"
    v=$(compare -metric PSNR "$tmp/hold-wine.png" "$tmp/recorded-hold.png" null: 2>&1 >/dev/null | cut -d' ' -f1)
    note "the first hold under wine against the recorder's: PSNR $v dB"
    awk -v v="$v" 'BEGIN { exit !(v == "inf" || v + 0 >= 30) }' || fail "the first hold is not the show's own ($v dB)"
    line=$("$CAPTURE_CHECK" compare "$work/data/fast_intro.mp3" "$tmp/played.raw" --tolerance 1) ||
        fail "what the sound server got is not the made soundtrack: $line"
    music=$(sed -n 's/.* music_s=\([0-9]*\)\..*/\1/p' <<<"$line")
    [ "${music:-0}" -ge 10 ] || fail "only ${music:-0} s of the soundtrack reached the sound server: $line"
    note "capture: $line"
    ;;

*) fail "unknown scenario $scenario" ;;
esac
pass "$scenario"
