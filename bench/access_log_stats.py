#!/usr/bin/env python3
"""Turns the bench's nginx access log into the latency server's request record.

nginx serves the sites without a delay; it cannot answer /__bench__/stats, so
run_bench.sh has it write one line per request in the format below and calls
this after every tool run. The lines written since the previous call (the
offset is kept in --offset-file) become one JSON record with the fields that
latency_server.py gives: counts by method and status, ranged requests,
connections opened and the methods asked of each path. The most connections
open at once is not in the log and is given as null.

    log_format bench '$connection $request_method $status "$request_uri" "$http_range"';
"""

import argparse
import json
import os
import shlex
import sys
from urllib.parse import unquote, urlsplit


def read_new_lines(log, offset_file):
    try:
        with open(offset_file) as stream:
            offset = int(stream.read().strip() or 0)
    except FileNotFoundError:
        offset = 0
    with open(log, "rb") as stream:
        stream.seek(0, os.SEEK_END)
        end = stream.tell()
        if end < offset:  # a new log: start from its beginning
            offset = 0
        stream.seek(offset)
        data = stream.read(end - offset)
    # Only whole lines; a line still being written is read next time.
    whole = data.rfind(b"\n") + 1
    with open(offset_file, "w") as stream:
        stream.write(str(offset + whole))
    return data[:whole].decode("utf-8", "replace").splitlines()


def record_of(lines):
    methods, statuses, paths, connections = {}, {}, {}, set()
    ranges = 0
    for line in lines:
        try:
            connection, method, status, target, byte_range = shlex.split(line)
        except ValueError:
            print(f"access_log_stats: skipped a line it cannot read: {line!r}", file=sys.stderr)
            continue
        if "://" in target:
            target = urlsplit(target).path or "/"
        path = unquote(target.split("?", 1)[0].split("#", 1)[0])
        connections.add(connection)
        methods[method] = methods.get(method, 0) + 1
        statuses[status] = statuses.get(status, 0) + 1
        ranges += 1 if byte_range not in ("", "-") else 0
        per_path = paths.setdefault(path, {})
        per_path[method] = per_path.get(method, 0) + 1
    return {"methods": methods, "statuses": statuses, "range_requests": ranges,
            "connections": len(connections), "peak_connections": None, "paths": paths}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--log", required=True)
    parser.add_argument("--offset-file", required=True)
    parser.add_argument("--out", required=True, help="the JSON record; - for stdout")
    args = parser.parse_args()
    record = record_of(read_new_lines(args.log, args.offset_file))
    text = json.dumps(record) + "\n"
    if args.out == "-":
        sys.stdout.write(text)
    else:
        with open(args.out, "w") as stream:
            stream.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
