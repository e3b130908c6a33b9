#!/usr/bin/env bash
# telvo-make against what a user would script instead: ImageMagick's
# convert per photo (orient, cover-resize, centre crop) and one ffmpeg
# command for the music (cut, fade, loudnorm, LAME), on 18 camera-sized
# JPEGs and a 5-minute song; and telvo-make choosing from a folder of 5,000
# small JPEGs. Wall time and peak memory (the largest resident set of any
# one process of each side, as GNU time reports it).
#
#   bench/make/make_bench.sh BUILD_DIR [ROUNDS]
#
# BUILD_DIR holds telvo-make and the photo tool (tests/make/make_test_photos).
# Wrap it in flock /tmp/telvo-bench.lock on a shared machine.
set -euo pipefail
build=$(cd "${1:?usage: make_bench.sh BUILD_DIR [ROUNDS]}" && pwd)
rounds=${2:-3}
make=$build/telvo-make
photos_tool=$build/tests/make/make_test_photos
for tool in "$make" "$photos_tool"; do [ -x "$tool" ] || { echo "make_bench.sh: no $tool" >&2; exit 1; }; done
# ImageMagick's own convert (a wrapper of the same name earlier on PATH
# would be measured instead of it).
convert=${CONVERT:-/usr/bin/convert}
for cmd in "$convert" ffmpeg /usr/bin/time; do command -v "$cmd" >/dev/null || { echo "make_bench.sh: $cmd is not installed" >&2; exit 1; }; done

work=$(mktemp -d /tmp/telvo-make-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/photos" "$work/many"
"$photos_tool" "$work/photos" camera 18 6000 4000
ffmpeg -v error -f lavfi -i "sine=f=440:d=300" -f lavfi -i "sine=f=554:d=300" \
    -filter_complex "[0][1]amerge=inputs=2,volume=0.3" -c:a flac "$work/song.flac"
echo "18 photos of 6000 x 4000, $(du -sh "$work/photos" | cut -f1); a 5-minute FLAC; load: $(uptime | sed 's/.*load average: //')"

# seconds and peak kB of a command, as "S KB"
measure() {
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    cat "$work/time"
}

# The script a user would write: one convert per photo, then ffmpeg.
cat >"$work/by-hand.sh" <<'SH'
set -e
out=$1/data
mkdir -p "$out"
i=0
for p in "$2"/*.jpg; do
    i=$((i + 1))
    /usr/bin/time -a -f '%M' -o "$1/peaks" "$4" "$p" -auto-orient -resize '1024x731^' -gravity center \
        -extent 1024x731 -resize '1024x512!' -type truecolor "BMP3:$out/$i.bmp"
done
/usr/bin/time -a -f '%M' -o "$1/peaks" ffmpeg -v error -y -i "$3" \
    -af "atrim=0:358.75,afade=t=out:st=352.75:d=6,loudnorm=I=-16:TP=-1" -ar 44100 -ac 2 -c:a libmp3lame -b:a 192k \
    "$out/fast_intro.mp3"
SH

for round in $(seq "$rounds"); do
    rm -rf "$work/ours" "$work/theirs"
    read -r ours_s ours_kb < <(measure "$make" "$work/photos" --music "$work/song.flac" -o "$work/ours")
    mkdir -p "$work/theirs"
    read -r theirs_s _ < <(measure bash "$work/by-hand.sh" "$work/theirs" "$work/photos" "$work/song.flac" "$convert")
    theirs_kb=$(sort -n "$work/theirs/peaks" | tail -n1)
    ffmpeg_kb=$(tail -n1 "$work/theirs/peaks")
    awk -v r="$round" -v os="$ours_s" -v ok="$ours_kb" -v ts="$theirs_s" -v tk="$theirs_kb" -v fk="$ffmpeg_kb" 'BEGIN {
        printf "round %d: telvo-make %.1f s, %d MB; convert + ffmpeg %.1f s, %d MB (ffmpeg %d MB); %.1fx faster, %.0f%% of the memory\n",
            r, os, ok / 1024, ts, tk / 1024, fk / 1024, ts / os, 100 * ok / tk }'
done

# Where telvo-make's memory goes: the peak of smaller runs, each adding one
# part (the libraries loaded, one small photo and the title cards, the
# music beside it, one camera photo, the 18 without the music).
mkdir -p "$work/one-small" "$work/one-camera"
"$photos_tool" "$work/one-small" dated 1
cp "$(ls "$work"/photos/*.jpg | head -n1)" "$work/one-camera/"
part() {
    local what=$1 kb
    shift
    rm -rf "$work/part"
    kb=$(measure "$@" | cut -d' ' -f2)
    printf '  %-40s %4d MB\n' "$what" $((kb / 1024))
}
echo "peak of telvo-make's parts:"
part "--version (the libraries loaded)" "$make" --version
part "1 small photo, no music" "$make" "$work/one-small" -o "$work/part"
part "1 small photo and the 5-minute song" "$make" "$work/one-small" --music "$work/song.flac" -o "$work/part"
part "1 photo of 24 MP, no music" "$make" "$work/one-camera" -o "$work/part"
part "18 photos of 24 MP, no music" "$make" "$work/photos" -o "$work/part"

# 5,000 small JPEGs with dates: only the 18 chosen are decoded.
"$photos_tool" "$work/many" dated 5000
for round in $(seq "$rounds"); do
    rm -rf "$work/many-show"
    read -r s kb < <(measure "$make" "$work/many" -o "$work/many-show")
    echo "5000 photos, round $round: $s s, $((kb / 1024)) MB"
done
echo "load after: $(uptime | sed 's/.*load average: //')"
