#!/usr/bin/env bash
# Memory bench: korvel-cli's peak resident memory while it lists the picture
# links of one large page, for several link counts, and the bytes that each
# listed link costs. The page is served by nginx on 127.0.0.1, which answers
# every picture's size request at once. See bench/README.md.
set -euo pipefail

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$bench_dir")
build=$repo/build/release
counts="1000 50000 100000 1000000"
tool_timeout=1800

usage() {
    cat <<EOF
Usage: bench/link_memory.sh [options]
  --links "N…"      links on the page of each run (default "$counts")
  --build-dir DIR   release build folder holding cli/korvel-cli (default $build)
  --timeout S       longest one run may take (default $tool_timeout)
Work files go to BUILD/bench-work/link-memory.
EOF
}

while [ $# -gt 0 ]; do
    case $1 in
        --links) counts=$2; shift 2 ;;
        --build-dir) build=$(realpath -m "$2"); shift 2 ;;
        --timeout) tool_timeout=$2; shift 2 ;;
        -h | --help) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
done
cli=$build/cli/korvel-cli
[ -x "$cli" ] || { echo "link_memory: no $cli (build korvel-cli in release first)" >&2; exit 2; }
read -r -a link_counts <<<"$counts"
for number in "${link_counts[@]}" "$tool_timeout"; do
    [[ $number =~ ^[0-9]+$ ]] || { echo "link_memory: \"$number\" is not a number" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "link_memory: GNU time is not installed (apt-get install time)" >&2; exit 2; }

work=$build/bench-work/link-memory
rm -rf "$work"
mkdir -p "$work/site"
unset http_proxy https_proxy ftp_proxy all_proxy no_proxy \
    HTTP_PROXY HTTPS_PROXY FTP_PROXY ALL_PROXY NO_PROXY

server_pid=
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# One page per count: N picture links, each a distinct address; short
# markup, so that a million links stay within the page size limit (32 MiB).
for n in "${link_counts[@]}"; do
    python3 - "$n" "$work/site/links-$n.html" <<'PY'
import sys
n, path = int(sys.argv[1]), sys.argv[2]
with open(path, "w") as page:
    page.write("<html><body>\n")
    for i in range(n):
        page.write(f'<img src="/g/{i:07d}.jpg">\n')
    page.write("</body></html>\n")
PY
done

nginx=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx" ] || { echo "link_memory: nginx is not installed" >&2; exit 2; }
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
prefix=$work/nginx
mkdir -p "$prefix"
cat >"$prefix/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $prefix/nginx.pid;
error_log $prefix/error.log;
events { worker_connections 256; }
http {
    default_type text/html;
    access_log off;
    client_body_temp_path $prefix/client;
    proxy_temp_path $prefix/proxy;
    fastcgi_temp_path $prefix/fastcgi;
    uwsgi_temp_path $prefix/uwsgi;
    scgi_temp_path $prefix/scgi;
    keepalive_requests 1000000;
    server {
        listen 127.0.0.1:$port;
        root $work/site;
        # Every picture: a small answer with its length.
        location /g/ { default_type image/jpeg; return 200 "0123456789"; }
    }
}
CONF
"$nginx" -p "$prefix" -e "$prefix/error.log" -c "$prefix/nginx.conf" &
server_pid=$!
base=http://127.0.0.1:$port
for ((tries = 0; tries < 100; tries++)); do
    curl -sf -o /dev/null -I "$base/links-${link_counts[0]}.html" && break
    sleep 0.05
done

printf '%10s %10s %12s %10s\n' links rows "peak KiB" seconds
previous_links= previous_kib=
for n in "${link_counts[@]}"; do
    status=0
    # A home of its own: no settings file of the user's is read.
    HOME=$work /usr/bin/time -f '%M %e' -o "$work/time-$n" timeout "$tool_timeout" \
        "$cli" scan --direct --depth 1 --type jpg --save-dir "$work/save" \
        "$base/links-$n.html" >"$work/rows-$n" 2>"$work/err-$n" || status=$?
    # GNU time puts a line of its own before the figures after a failure.
    read -r kib seconds < <(tail -n 1 "$work/time-$n")
    rows=$(wc -l <"$work/rows-$n")
    printf '%10s %10s %12s %10s' "$n" "$rows" "$kib" "$seconds"
    [ "$status" -eq 0 ] || printf '  (exit %s, see %s)' "$status" "$work/err-$n"
    grep -m1 -i "links" "$work/err-$n" | sed 's/^/  /' | tr -d '\n' || true
    if [ -n "$previous_links" ] && [ "$rows" -gt "$previous_links" ]; then
        printf '  %s bytes per row since the last' \
            $(((kib - previous_kib) * 1024 / (rows - previous_links)))
    fi
    printf '\n'
    previous_links=$rows previous_kib=$kib
done
