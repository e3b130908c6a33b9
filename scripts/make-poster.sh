#!/usr/bin/env bash
# Makes the web page's poster: a still of the show's first hold (its first
# picture closed in over the backdrop), rendered by telvo-record from a
# data folder, as a JPEG.
#
#   scripts/make-poster.sh DATA_DIR POSTER.jpg [WIDTHxHEIGHT]
#
# DATA_DIR holds the 22 pictures and fast_intro.mp3, as the show reads
# them. The size is the still's (1280x960 by default: sharp on a HiDPI
# screen). Environment: TELVO_RECORD, the recorder to run (telvo-record on
# PATH by default); FFMPEG, the ffmpeg that cuts the still out (ffmpeg).
# Exits 1, saying why, when the recorder fails (a broken data folder, say)
# or no still comes out; nothing is left at POSTER.jpg then.
set -euo pipefail
data=${1:?usage: make-poster.sh DATA_DIR POSTER.jpg [WIDTHxHEIGHT]}
out=${2:?usage: make-poster.sh DATA_DIR POSTER.jpg [WIDTHxHEIGHT]}
size=${3:-1280x960}
record=${TELVO_RECORD:-telvo-record}
ffmpeg=${FFMPEG:-ffmpeg}

die() {
    echo "make-poster.sh: $*" >&2
    exit 1
}
[ -d "$data" ] || die "no data folder $data"
command -v "$record" >/dev/null || die "no recorder $record (set TELVO_RECORD)"
command -v "$ffmpeg" >/dev/null || die "no $ffmpeg (set FFMPEG)"
data=$(cd "$data" && pwd)
# The recorder runs from a folder of its own: a path to it, made absolute.
case $record in */*) record=$(cd "$(dirname "$record")" && pwd)/$(basename "$record") ;; esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The recorder reads ./data/ of where it runs.
ln -s "$data" "$work/data"
# The first hold comes after 626 drawn frames, a little later in display
# frames where the show waited for the sound device meanwhile: 20 s of the
# show holds it. It is the first stretch of a still picture from 10 s on
# (600 frames at 60 a second): before that a dark first picture, its tiles
# still small and far, can look still too.
(cd "$work" && exec "$record" --frames 1200 --size "$size" --lossless still.mkv) >"$work/record.log" 2>&1 || {
    sed 's/^/  /' "$work/record.log" >&2
    die "the recorder failed on $data"
}
at=$("$ffmpeg" -v error -i "$work/still.mkv" -an -vf 'freezedetect=n=-60dB:d=2,metadata=mode=print:file=-' -f null - |
    sed -n 's/^lavfi\.freezedetect\.freeze_start=//p' | awk '$1 >= 10 { print; exit }')
[ -n "$at" ] || die "the recording has no hold"
"$ffmpeg" -v error -y -ss "$(awk -v t="$at" 'BEGIN { print t + 1 }')" -i "$work/still.mkv" -frames:v 1 -q:v 3 \
    "$work/poster.jpg" || die "could not take the still out of the recording"
[ -s "$work/poster.jpg" ] || die "no still came out of the recording"
mv "$work/poster.jpg" "$out"
