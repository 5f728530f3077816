#!/usr/bin/env bash
# Speed bench: korvel-cli beside wget and wget2 on the same generated sites,
# served on 127.0.0.1 by nginx without delay and by the latency server with a
# fixed delay per answer, in the same run; then one large file from nginx
# through korvel-cli fetch beside curl. Prints medians, the ratios Korvel/peer
# and Korvel's peak memory. See bench/README.md.
set -euo pipefail

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$bench_dir")
build=$repo/build/release

runs=3
delays="0 40"
depth=3
list_sites="50 400"
job_sites="50 400"
big_mib=1024
do_build=yes
tool_timeout=900

usage() {
    cat <<EOF
Usage: bench/run_bench.sh [options]
  --runs N          runs of every measurement (default $runs; the median is shown)
  --delays "MS…"    delays before each answer; 0 is served by nginx, others by
                    bench/latency_server.py (default "$delays")
  --list-sites "N…" page counts of the sites listed with sizes (default "$list_sites")
  --job-sites "N…"  page counts of the sites downloaded whole (default "$job_sites")
  --big-mib N       size of the file fetched from nginx, 0 to skip (default $big_mib)
  --build-dir DIR   release build folder (default $build, the release preset's)
  --no-build        use the korvel-cli already in the build folder
  --timeout S       longest one tool run may take (default $tool_timeout)
Work files go to $build/bench-work.
EOF
}

while [ $# -gt 0 ]; do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --delays) delays=$2; shift 2 ;;
        --delay-ms) delays=$2; shift 2 ;;
        --build-dir) build=$(realpath -m "$2"); shift 2 ;;
        --list-sites) list_sites=$2; shift 2 ;;
        --job-sites) job_sites=$2; shift 2 ;;
        --big-mib) big_mib=$2; shift 2 ;;
        --no-build) do_build=no; shift ;;
        --timeout) tool_timeout=$2; shift 2 ;;
        -h | --help) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
done
cli=$build/cli/korvel-cli
read -r -a delay_list <<<"$delays"
for number in "$runs" "${delay_list[@]}" "$big_mib" "$tool_timeout"; do
    [[ $number =~ ^[0-9]+$ ]] || { echo "run_bench: \"$number\" is not a number" >&2; exit 2; }
done
[ "$runs" -ge 1 ] || { echo "run_bench: --runs must be at least 1" >&2; exit 2; }
read -r -a list_pages <<<"$list_sites"
read -r -a job_pages <<<"$job_sites"
for number in "${list_pages[@]}" "${job_pages[@]}"; do
    if ! [[ $number =~ ^[0-9]+$ ]] || [ "$number" -lt "$depth" ]; then
        echo "run_bench: a site needs a page count of at least $depth, not \"$number\"" >&2
        exit 2
    fi
done

work=$build/bench-work
results=$work/results-$(date +%Y%m%d-%H%M%S)
failures=0

say() { printf '%s\n' "$*" >&2; }

# Every tool talks straight to 127.0.0.1.
unset http_proxy https_proxy ftp_proxy all_proxy no_proxy \
    HTTP_PROXY HTTPS_PROXY FTP_PROXY ALL_PROXY NO_PROXY

# Servers started here, ended on exit by their process ids.
children=()
cleanup() {
    local pid
    for pid in "${children[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${children[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The peers and helpers are needed by the bench only, so they are installed
# here rather than by scripts/setup-deps.sh.
install_peers() {
    local package missing=()
    for package in wget wget2 time curl nginx-light python3; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    say "installing for the bench: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

build_cli() {
    if [ ! -f "$build/build.ninja" ]; then
        if command -v ccache >/dev/null; then
            export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
        fi
        if [ "$build" = "$repo/build/release" ]; then
            (cd "$repo" && cmake --preset release >/dev/null)
        else
            cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
        fi
    fi
    cmake --build "$build" -j2 --target korvel-cli
}

# start_server ROOT NAME: serves ROOT with $delay_ms, by nginx when it is 0;
# sets server_pid, server_kind and base.
start_server() {
    if [ "$delay_ms" -eq 0 ]; then
        start_nginx "$@"
        return
    fi
    local port_file=$work/$2.port
    rm -f "$port_file"
    python3 "$bench_dir/latency_server.py" --root "$1" --port-file "$port_file" \
        --delay-ms "$delay_ms" --max-seconds 14400 >"$work/$2.log" 2>&1 &
    server_pid=$! server_kind=latency
    children+=("$server_pid")
    local tries
    for ((tries = 0; tries < 200; tries++)); do
        [ -s "$port_file" ] && break
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -s "$port_file" ] || { cat "$work/$2.log" >&2; say "run_bench: the latency server did not start"; exit 1; }
    base=http://127.0.0.1:$(cat "$port_file")
}

# nginx in the foreground on a free loopback port, keeping connections alive
# as the latency server does, and logging each request for take_stats.
start_nginx() {
    local root=$1 prefix=$work/$2-nginx nginx port
    nginx=$(command -v nginx || echo /usr/sbin/nginx)
    [ -x "$nginx" ] || { say "run_bench: nginx is not installed"; exit 1; }
    rm -rf "$prefix"
    mkdir -p "$prefix"
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    cat >"$prefix/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $prefix/nginx.pid;
error_log $prefix/error.log;
events { worker_connections 256; }
http {
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    log_format bench '\$connection \$request_method \$status "\$request_uri" "\$http_range"';
    access_log $prefix/access.log bench;
    client_body_temp_path $prefix/client;
    proxy_temp_path $prefix/proxy;
    fastcgi_temp_path $prefix/fastcgi;
    uwsgi_temp_path $prefix/uwsgi;
    scgi_temp_path $prefix/scgi;
    sendfile on;
    # The generated pages share sizes and times; wget2 would take equal
    # ETags for one page and skip the others.
    etag off;
    keepalive_requests 100000;
    server { listen 127.0.0.1:$port; root $root; }
}
CONF
    "$nginx" -p "$prefix" -e "$prefix/error.log" -c "$prefix/nginx.conf" &
    server_pid=$! server_kind=nginx
    children+=("$server_pid")
    nginx_log=$prefix/access.log nginx_offset=$prefix/access.offset
    base=http://127.0.0.1:$port
    local tries
    for ((tries = 0; tries < 100; tries++)); do
        curl -sf --noproxy '*' -o /dev/null -I "$base/index.html" && break
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.05
    done
    curl -sf --noproxy '*' -o /dev/null -I "$base/index.html" ||
        { cat "$prefix/error.log" >&2; say "run_bench: nginx did not start"; exit 1; }
}

stop_server() {
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
}

# The server's request record since the last call; starts a new one.
take_stats() {
    if [ "$server_kind" = nginx ]; then
        python3 "$bench_dir/access_log_stats.py" --log "$nginx_log" --offset-file "$nginx_offset" \
            --out "$1"
    else
        curl -sS --noproxy '*' -o "$1" "$base/__bench__/stats?reset=1"
    fi
}

# timed LABEL COMMAND...: one bounded run under GNU time; appends
# "seconds peak-KiB exit-status" to LABEL's times. Output goes to $run_log.*.
timed() {
    local label=$1 time_file=$work/time.out status=0
    shift
    /usr/bin/time -f '%e %M' -o "$time_file" timeout -k 10 "$tool_timeout" "$@" \
        >"$run_log.out" 2>"$run_log.err" || status=$?
    local seconds peak
    read -r seconds peak < <(tail -n 1 "$time_file")
    echo "$seconds $peak $status" >>"$results/${label//\//_}.times"
    [ "$status" -eq 124 ] && say "  $label: timed out after $tool_timeout s"
    return 0
}

# checked LABEL COMMAND...: runs a check; keeps its one-line verdict.
checked() {
    local label=$1 verdict status=0
    shift
    verdict=$("$@" 2>&1) || status=$?
    if [ "$status" -eq 0 ]; then
        echo "ok $verdict" >>"$results/${label//\//_}.checks"
    else
        echo "FAIL $verdict" >>"$results/${label//\//_}.checks"
        cp "$run_log.out" "$results/${label//\//_}.failed.out"
        cp "$run_log.err" "$results/${label//\//_}.failed.err"
        say "  $label: FAIL $verdict (its output: $results/${label//\//_}.failed.*)"
        failures=$((failures + 1))
    fi
}

# A one-line account of a request record: methods, ranges, connections.
requests_line() {
    python3 - "$1" <<'EOF'
import json, sys
record = json.load(open(sys.argv[1]))
methods = " ".join(f"{m} {n}" for m, n in sorted(record["methods"].items()))
peak = record.get("peak_connections")
print(f"{methods}, {record['range_requests']} ranged, {record['connections']} connections"
      + (f" (at most {peak} at once)" if peak is not None else ""))
EOF
}

requests_of() {
    local stats=$results/${1//\//_}.stats
    if [ -f "$stats" ]; then
        requests_line "$stats"
    fi
}

generate_site() {
    python3 "$bench_dir/site_generator.py" generate --out "$work/site-$1" --pages "$1" \
        --depth "$depth" --seed "$1" >&2
}

# Listing with sizes: korvel-cli scan beside wget2's spider mode, on the
# site being served at $base.
bench_listing() {
    local pages=$1 tag=$2 site=$work/site-$1 run label
    local manifest=$site/manifest.json
    run_log=$work/run
    say "listing the $pages-page site ($base, $delay_ms ms per answer)"
    for ((run = 1; run <= runs; run++)); do
        label=list-$tag/korvel
        take_stats /dev/null
        timed "$label" "$cli" scan --depth "$depth" --type jpg --save-dir "$work/unused" \
            "$base/index.html"
        take_stats "$results/${label//\//_}.stats"
        cp "$run_log.out" "$results/${label//\//_}.rows"
        checked "$label" python3 "$bench_dir/site_generator.py" rows --manifest "$manifest" \
            --rows "$run_log.out" --base "$base"

        label=list-$tag/wget2
        rm -rf "$work/spider"
        take_stats /dev/null
        timed "$label" wget2 --no-config --spider -r -l "$depth" -A jpg --robots=off \
            -P "$work/spider" "$base/index.html"
        take_stats "$results/${label//\//_}.stats"
        checked "$label" python3 "$bench_dir/site_generator.py" requests \
            --manifest "$manifest" --stats "$results/${label//\//_}.stats"
        say "  run $run/$runs done"
    done
}

# job_run LABEL COMMAND...: one whole-job run of a command that saves into
# $job_dir, which is emptied first and checked byte for byte afterwards.
job_run() {
    local label=$1
    shift
    rm -rf "$job_dir"
    mkdir -p "$job_dir"
    take_stats /dev/null
    timed "$label" "$@"
    take_stats "$results/${label//\//_}.stats"
    checked "$label" python3 "$bench_dir/site_generator.py" verify --manifest "$manifest" \
        --dir "$job_dir"
    rm -rf "$job_dir"
}

# Whole job: list and download every picture, on the site being served.
bench_job() {
    local pages=$1 tag=$2 site=$work/site-$1 run
    manifest=$site/manifest.json job_dir=$work/job run_log=$work/run
    say "downloading the $pages-page site ($base, $delay_ms ms per answer)"
    local scan=("$cli" scan --depth "$depth" --type jpg --download --save-dir "$job_dir")
    for ((run = 1; run <= runs; run++)); do
        if [ "$has_parallel" = yes ]; then
            job_run "job-$tag/korvel-p6" "${scan[@]}" --parallel 6 "$base/index.html"
        fi
        job_run "job-$tag/korvel-p1" "${scan[@]}" "$base/index.html"
        job_run "job-$tag/wget2" wget2 --no-config -r -l "$depth" -A jpg --robots=off \
            -P "$job_dir" "$base/index.html"
        job_run "job-$tag/wget" wget --no-config -r -l "$depth" -A jpg -e robots=off -nv \
            -P "$job_dir" "$base/index.html"
        say "  run $run/$runs done"
    done
}

# One site at one delay: one server for its listing and its job.
bench_site() {
    local pages=$1 tag=$1@${delay_ms}ms
    start_server "$work/site-$pages" "server-$pages-$delay_ms"
    if [[ " ${list_pages[*]} " == *" $pages "* ]]; then bench_listing "$pages" "$tag"; fi
    if [[ " ${job_pages[*]} " == *" $pages "* ]]; then bench_job "$pages" "$tag"; fi
    stop_server
}

# One large file from nginx on 127.0.0.1: korvel-cli fetch beside curl, by
# the download bar's own throughput script (one measurement per call; it
# checks both copies against the file). Its seconds go into the times files.
bench_big_file() {
    local script=$bench_dir/download_throughput.sh run status output
    if [ ! -x "$script" ]; then
        say "large file: $script is missing; skipped"
        return 0
    fi
    say "large file: $big_mib MiB from nginx, by bench/download_throughput.sh"
    for ((run = 1; run <= runs; run++)); do
        status=0
        output=$(SIZE_MB=$big_mib timeout -k 10 "$tool_timeout" "$script" "$build" 2>&1) || status=$?
        printf '%s\n' "$output" >"$results/fetch.run$run.log"
        local tool line
        for tool in curl korvel; do
            line=$(printf '%s\n' "$output" | awk -v t="$tool" '$1 == (t == "korvel" ? "korvel-cli:" : "curl:") { print $2 }')
            if [ "$status" -eq 0 ] && [ -n "$line" ]; then
                echo "$line 0 0" >>"$results/fetch_$tool.times"
                echo "ok copy equal to the file (cmp)" >>"$results/fetch_$tool.checks"
            else
                echo "FAIL exit $status; see $results/fetch.run$run.log" >>"$results/fetch_$tool.checks"
                failures=$((failures + 1))
            fi
        done
        say "  run $run/$runs done"
    done
}

# The median of column COLUMN of a times file.
median() {
    awk -v column="$2" '{ print $column }' "$1" | sort -g | awk '
        { value[NR] = $1 }
        END {
            if (NR == 0) { print "nan"; exit }
            if (NR % 2) print value[(NR + 1) / 2]
            else printf "%.2f\n", (value[NR / 2] + value[NR / 2 + 1]) / 2
        }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "nan" || b == "nan" || b == 0) print "n/a"; else printf "%.2f", a / b }'; }

# target VALUE OPERATOR LIMIT: "met" or "missed".
target() { awk -v v="$1" -v l="$3" -v op="$2" 'BEGIN {
    if (v == "n/a") { print "n/a"; exit }
    ok = (op == "<=") ? (v <= l) : (op == ">=") ? (v >= l) : (v < l)
    print ok ? "met" : "missed" }'; }

seconds_of() {
    local file=$results/${1//\//_}.times
    [ -f "$file" ] && median "$file" 1 || echo nan
}

# kib_to_mib KIB: "12.3", or "-" for none.
kib_to_mib() { awk -v k="$1" 'BEGIN { if (k != "nan" && k > 0) printf "%.1f", k / 1024; else print "-" }'; }

peak_of() {
    local file=$results/${1//\//_}.times
    [ -f "$file" ] && kib_to_mib "$(median "$file" 2)" || echo -
}

report() {
    local file label checks ok
    echo
    echo "Medians of $runs runs, depth $depth (korvel --depth $depth, wget/wget2 -l $depth);"
    echo "SITE@0ms is nginx, SITE@Nms the latency server with N ms before each answer"
    printf '%-28s %9s %10s %6s  %s\n' measurement seconds "peak MiB" checks "requests of the last run / last check"
    for file in "$results"/*.times; do
        label=$(basename "$file" .times)
        label=${label/_//}
        checks=$results/${label//\//_}.checks
        ok=$(grep -c '^ok' "$checks" || true)
        printf '%-28s %9s %10s %6s  %s\n' "$label" "$(median "$file" 1)" \
            "$(kib_to_mib "$(median "$file" 2)")" "$ok/$(wc -l <"$checks")" "$(requests_of "$label")"
        printf '%-28s %9s %10s %6s  %s\n' "" "" "" "" "$(tail -n 1 "$checks")"
    done
    echo
    echo "Ratios Korvel/peer (time; for the large file, throughput)"
    local delay_ms pages tag r
    for delay_ms in "${delay_list[@]}"; do
        for pages in "${list_pages[@]}"; do
            tag=$pages@${delay_ms}ms
            r=$(ratio "$(seconds_of "list-$tag/korvel")" "$(seconds_of "list-$tag/wget2")")
            printf '  %-11s list:             korvel/wget2 %5s (target <= 1.0: %s)\n' "$tag" "$r" \
                "$(target "$r" "<=" 1.0)"
        done
        for pages in "${job_pages[@]}"; do
            tag=$pages@${delay_ms}ms
            if [ "$has_parallel" = yes ]; then
                r=$(ratio "$(seconds_of "job-$tag/korvel-p6")" "$(seconds_of "job-$tag/wget2")")
                printf '  %-11s job --parallel 6: korvel/wget2 %5s (target <= 1.0: %s)   korvel/wget %5s\n' \
                    "$tag" "$r" "$(target "$r" "<=" 1.0)" \
                    "$(ratio "$(seconds_of "job-$tag/korvel-p6")" "$(seconds_of "job-$tag/wget")")"
            else
                printf '  %-11s job --parallel 6: korvel-cli has no --parallel\n' "$tag"
            fi
            r=$(ratio "$(seconds_of "job-$tag/korvel-p1")" "$(seconds_of "job-$tag/wget")")
            local goal="no target at 0 ms"
            [ "$delay_ms" -gt 0 ] && goal="target <= 1.0: $(target "$r" "<=" 1.0)"
            printf '  %-11s job --parallel 1: korvel/wget  %5s (%s)   korvel/wget2 %5s\n' "$tag" "$r" \
                "$goal" "$(ratio "$(seconds_of "job-$tag/korvel-p1")" "$(seconds_of "job-$tag/wget2")")"
        done
    done
    if [ -f "$results/fetch_korvel.times" ]; then
        # Throughput ratio = curl's time / Korvel's time.
        r=$(ratio "$(seconds_of fetch/curl)" "$(seconds_of fetch/korvel)")
        printf '  %s MiB from nginx: korvel %s MiB/s, curl %s MiB/s, ratio %s (target >= 0.9: %s)\n' \
            "$big_mib" "$(ratio "$big_mib" "$(seconds_of fetch/korvel)")" \
            "$(ratio "$big_mib" "$(seconds_of fetch/curl)")" "$r" "$(target "$r" ">=" 0.9)"
    fi
    local largest peak variant
    largest=$(printf '%s\n' "${job_pages[@]}" | sort -n | tail -n 1)
    for delay_ms in "${delay_list[@]}"; do
        for variant in korvel-p1 korvel-p6; do
            peak=$(peak_of "job-$largest@${delay_ms}ms/$variant")
            [ "$peak" = - ] && continue
            printf '  peak memory of the %s-page job, %s at %s ms: %s MiB (target < 100: %s)\n' \
                "$largest" "$variant" "$delay_ms" "$peak" "$(target "$peak" "<" 100)"
        done
    done
}

main() {
    install_peers
    [ "$do_build" = yes ] && build_cli
    [ -x "$cli" ] || { say "run_bench: $cli is missing (build it or drop --no-build)"; exit 1; }
    mkdir -p "$work" "$results"
    local help
    help=$("$cli" scan --help 2>&1 || true)
    has_parallel=no
    [[ $help == *--parallel* ]] && has_parallel=yes
    local pages
    for pages in $(printf '%s\n' "${list_pages[@]}" "${job_pages[@]}" | sort -un); do
        generate_site "$pages"
    done
    for delay_ms in "${delay_list[@]}"; do
        for pages in $(printf '%s\n' "${list_pages[@]}" "${job_pages[@]}" | sort -un); do
            bench_site "$pages"
        done
    done
    [ "$big_mib" -gt 0 ] && bench_big_file
    report | tee "$results/summary.txt"
    echo "figures and logs: $results"
    if [ "$failures" -gt 0 ]; then
        say "run_bench: $failures checks failed"
        exit 1
    fi
}

main
