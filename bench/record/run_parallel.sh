#!/usr/bin/env bash
# Recording the whole show in parallel against recording it in one process:
# for each size and each N, `telvo-record --jobs 1` and `telvo-record --jobs
# N` by turns, the same sample data, the same file format. For each run:
# the load average before and after, the wall time, the ratio of the show's
# playing time to it, and the peak memory of the whole recording (the
# proportional set sizes of the recorder and all its workers, added up,
# sampled five times a second). Each pair runs under an exclusive lock on
# /tmp/telvo-bench.lock, so that benchmarks of other work on the machine do
# not run meanwhile. Mesa's software GL, no display.
#
#   bench/record/run_parallel.sh [BUILD_DIR] [FORMAT]
#
# Environment: SIZES (default "640x480 1920x1080"), JOBS (default
# "1 2 4 8 15", capped at the processors), LP_NUM_THREADS (left to each
# worker's default of 2 when unset), REPEAT (rounds, default 1), FRAMES
# (only the first FRAMES display frames, for a quick look; default the
# whole show).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$here/build-bench}")
format=${2:-mkv}
sizes=${SIZES:-640x480 1920x1080}
jobs_list=${JOBS:-1 2 4 8 15}
repeat=${REPEAT:-1}
cores=$(nproc)
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTELVO_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(( cores < 8 ? cores : 8 ))" --target telvo-record sample_data >/dev/null

out=$(mktemp -d /tmp/telvo-record-parallel.XXXXXX)
trap 'rm -rf "$out"' EXIT
cd "$build/show"

# pss_of PID: the kB of PID and all below it, as the kernel shares them out
pss_of() {
    local pids=("$1") all=() p kids
    while [ ${#pids[@]} -gt 0 ]; do
        p=${pids[0]}
        pids=("${pids[@]:1}")
        all+=("$p")
        kids=$(cat /proc/"$p"/task/*/children 2>/dev/null || true)
        for k in $kids; do pids+=("$k"); done
    done
    for p in "${all[@]}"; do
        awk '/^Pss:/ { print $2 }' /proc/"$p"/smaps_rollup 2>/dev/null || true
    done | awk '{ s += $1 } END { print s + 0 }'
}

# run SIZE JOBS: one recording, its figures on one line
run() {
    local size=$1 jobs=$2 load_before load_after start end peak=0 pss status=0
    load_before=$(cut -d' ' -f1-3 /proc/loadavg)
    start=$(date +%s.%N)
    env -u DISPLAY -u WAYLAND_DISPLAY LIBGL_ALWAYS_SOFTWARE=1 "$build/telvo-record" --size "$size" --jobs "$jobs" \
        ${FRAMES:+--frames "$FRAMES"} --timings "$out/show.$format" >"$out/run.log" 2>&1 &
    local pid=$!
    while kill -0 "$pid" 2>/dev/null; do
        pss=$(pss_of "$pid")
        [ "$pss" -gt "$peak" ] && peak=$pss
        sleep 0.2
    done
    wait "$pid" || status=$?
    end=$(date +%s.%N)
    load_after=$(cut -d' ' -f1-3 /proc/loadavg)
    if [ "$status" != 0 ]; then
        echo "| $size | $jobs | failed (status $status): $(tail -n1 "$out/run.log") |"
        return
    fi
    local show wall
    show=$(sed -n 's/^telvo-record: wrote .*: [0-9]* frames at [0-9]* fps, \([0-9.]*\) s.*/\1/p' "$out/run.log")
    wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')
    awk -v size="$size" -v jobs="$jobs" -v show="$show" -v wall="$wall" -v peak="$peak" -v lb="$load_before" \
        -v la="$load_after" 'BEGIN { printf "| %s | %s | %s | %.1f s | **%.2f** | %.0f MB | %s |\n",
        size, jobs, lb, wall, show / wall, peak / 1024, la }'
    sed -n 's/^telvo-record: \([0-9]* stretches by.*\|workers.*\|main thread.*\|encoder thread.*\|joining.*\)/    \1/p' \
        "$out/run.log" >&2
}

drawing_threads=${LP_NUM_THREADS:-"2, the workers' default"}
echo "$(uname -n), $cores processors, $(date -u '+%Y-%m-%d %H:%M UTC'), .$format, LP_NUM_THREADS $drawing_threads"
echo
echo "| size | jobs | load before | wall time | ratio to playing time | peak memory | load after |"
echo "|---|---|---|---|---|---|---|"
for round in $(seq "$repeat"); do
    for size in $sizes; do
        for n in $jobs_list; do
            [ "$n" -le "$cores" ] || continue
            # The pair by turns, neither with the machine's other
            # benchmarks running.
            exec 9>/tmp/telvo-bench.lock
            flock 9
            run "$size" 1
            run "$size" "$n"
            flock -u 9
        done
    done
done
