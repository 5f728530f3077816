#!/usr/bin/env bash
# Throughput of one large download from nginx on 127.0.0.1: korvel-cli fetch
# beside curl on the same file in the same run. Prints both rates and their
# ratio.
#
#   bench/download_throughput.sh [BUILD_DIR]   (default: build/downloadbar-release)
#   SIZE_MB=1024 sets the file's size.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/downloadbar-release}
size_mb=${SIZE_MB:-1024}
cli="$build/cli/korvel-cli"
if [ ! -x "$cli" ]; then
    echo "no $cli: build it first, e.g." >&2
    echo "  cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build $build -j2 --target korvel-cli" >&2
    exit 2
fi
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx" ] || { echo "nginx is not installed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/korvel-bench-XXXXXX")
nginx_pid=""
cleanup() {
    if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www"
echo "Making a file of $size_mb MiB..."
head -c "$((size_mb * 1024 * 1024))" /dev/urandom > "$work/www/large.bin"
# The new file's pages go to disk now, not during the first measurement.
sync

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 64; }
http {
    access_log off;
    client_body_temp_path $work/client;
    proxy_temp_path $work/proxy;
    fastcgi_temp_path $work/fastcgi;
    uwsgi_temp_path $work/uwsgi;
    scgi_temp_path $work/scgi;
    default_type application/octet-stream;
    sendfile on;
    server { listen 127.0.0.1:$port; root $work/www; }
}
CONF
"$nginx" -p "$work" -e "$work/error.log" -c "$work/nginx.conf" &
nginx_pid=$!
for _ in $(seq 1 100); do
    curl -sf -o /dev/null -I "http://127.0.0.1:$port/large.bin" && break
    sleep 0.05
done
url="http://127.0.0.1:$port/large.bin"

# Seconds taken by a command, to the millisecond.
timed() {
    local start end
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    echo "$start $end" | awk '{printf "%.3f", $2 - $1}'
}

bytes=$(stat -c %s "$work/www/large.bin")
rate() { awk -v b="$bytes" -v s="$1" 'BEGIN {printf "%.1f", b / 1048576 / s}'; }

curl_s=$(timed curl -s -o "$work/curl.bin" "$url")
cmp -s "$work/curl.bin" "$work/www/large.bin" || { echo "curl's copy differs" >&2; exit 1; }
rm -f "$work/curl.bin"
sync

korvel_s=$(timed "$cli" fetch "$url" "$work/korvel.bin" 2>"$work/korvel.log") ||
    { cat "$work/korvel.log" >&2; exit 1; }
cmp -s "$work/korvel.bin" "$work/www/large.bin" || { echo "korvel-cli's copy differs" >&2; exit 1; }

curl_rate=$(rate "$curl_s")
korvel_rate=$(rate "$korvel_s")
echo "file:       $size_mb MiB from nginx on 127.0.0.1"
echo "curl:       $curl_s s  $curl_rate MiB/s"
echo "korvel-cli: $korvel_s s  $korvel_rate MiB/s"
awk -v k="$korvel_rate" -v c="$curl_rate" 'BEGIN {printf "ratio:      korvel-cli / curl = %.2f\n", k / c}'
