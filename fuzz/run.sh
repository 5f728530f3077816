#!/usr/bin/env bash
# Runs every fuzz target (or those named) for a set time each and keeps the
# inputs that crash a target in fuzz/regressions/<target>/, where the replay
# tests under CTest pick them up.
#
#   fuzz/run.sh [-t SECONDS] [TARGET...]     (default 60 s, every target)
#
# Builds with clang into build/fuzz (KORVEL_FUZZ=ON), two jobs at most. New
# corpus entries go to build/fuzz/work/<target>/corpus, so the seed corpus in
# the repository stays small.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
if [ "${1:-}" = "-t" ]; then
    seconds=$2
    shift 2
fi
all=(page_links crack_url link_resolution page_head settings_file response_head response_reader
     jpeg_size png_size gif_size webp_size avif_size bmp_size svg_size picture_size)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

build=build/fuzz
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKORVEL_FUZZ=ON -DBUILD_TESTING=OFF -DKORVEL_BUILD_GUI=OFF -DKORVEL_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}"

status=0
printf '%-16s %12s %8s %8s %8s\n' target executions exec/s seconds crashes
for target in "${targets[@]}"; do
    work="$build/work/$target"
    mkdir -p "$work/corpus" "$work/artifacts"
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
             -artifact_prefix="$work/artifacts/")
    [ -f "fuzz/dict/$target.dict" ] && options+=(-dict="fuzz/dict/$target.dict")
    [ "$target" = page_links ] && options+=(-max_len=65536)
    before=$(ls "$work/artifacts" | wc -l)
    start=$(date +%s)
    if ! "$build/fuzz/fuzz_$target" "${options[@]}" "$work/corpus" "fuzz/corpus/$target" \
        >"$work/log" 2>&1; then
        status=1
    fi
    elapsed=$(($(date +%s) - start))
    # Keep every new crash, leak, time-out or memory blow-up as a regression.
    mkdir -p "fuzz/regressions/$target"
    crashes=0
    for artifact in "$work/artifacts"/*; do
        [ -e "$artifact" ] || continue
        name=$(basename "$artifact")
        if [ ! -e "fuzz/regressions/$target/$name" ]; then
            cp "$artifact" "fuzz/regressions/$target/$name"
        fi
    done
    crashes=$(($(ls "$work/artifacts" | wc -l) - before))
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log" | tail -1)
    printf '%-16s %12s %8s %8s %8s\n' "$target" "${executions:-?}" "${rate:-?}" "$elapsed" "$crashes"
    if [ "$crashes" -gt 0 ]; then
        grep -m3 -E 'ERROR|broken promise|SUMMARY' "$work/log" | sed 's/^/    /' || true
    fi
done
exit $status
