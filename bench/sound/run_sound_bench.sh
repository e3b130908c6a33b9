#!/bin/sh
# Counts the instructions the kit spends decoding FILE against the mpg123
# command decoding the same file to nothing, both whole processes under
# callgrind, then times the polls on the program's schedule with SDL's
# dummy driver (real time: as long as the file plays, or SECONDS).
#
# usage: run_sound_bench.sh BUILD_DIR FILE [SECONDS]
set -eu
build=$1
file=$2
seconds=${3:-}

decode_bench=$(find "$build" -name sound_decode_bench -type f -perm -u+x | head -n 1)
poll_bench=$(find "$build" -name sound_poll_bench -type f -perm -u+x | head -n 1)
[ -n "$decode_bench" ] && [ -n "$poll_bench" ] || { echo "build the sound benchmarks first (-DTELVO_BENCH=ON)" >&2; exit 1; }

collected() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
}

native=$("$decode_bench" "$file")
echo "$native"
audio=$(echo "$native" | sed -n 's/.*bytes, \([0-9.]*\) s of audio.*/\1/p')
kit=$(collected "$decode_bench" "$file")
command=$(collected mpg123 -q -t "$file")
kit_only=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --collect-atstart=no \
    --toggle-collect='SSND_*' "$decode_bench" "$file" 2>&1 >/dev/null | sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')

awk -v a="$audio" -v k="$kit" -v c="$command" -v o="$kit_only" 'BEGIN {
    printf "audio: %.3f s\n", a
    printf "kit (whole process):        %d instructions, %.0f per second of audio\n", k, k / a
    printf "kit (inside SSND_ calls):   %d instructions, %.0f per second of audio\n", o, o / a
    printf "mpg123 -q -t (whole):       %d instructions, %.0f per second of audio\n", c, c / a
    printf "ratio kit / mpg123:         %.4f\n", k / c
}'

echo "polls on the 260 ms schedule, SDL dummy driver:"
SDL_AUDIODRIVER=dummy "$poll_bench" "$file" $seconds
