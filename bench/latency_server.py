#!/usr/bin/env python3
"""Static HTTP/1.1 server on 127.0.0.1 that answers every request after a
fixed delay, so that a crawl on the loopback pays a round trip per request as
it would on a real site.

GET and HEAD, persistent connections, single byte ranges (206 with
Content-Range, 416 past the end), Content-Length on every answer, text/html
for pages. It serves one folder and nothing outside it.

/__bench__/stats answers at once, without the delay, with a JSON record of
the requests since the last reset: counts by method and status, range
requests, the most connections open at once, and the methods per path.
/__bench__/stats?reset=1 also starts a new record.

The server listens on the loopback interface only and ends by itself after
--max-seconds, on SIGTERM or on SIGINT.
"""

import argparse
import email.utils
import json
import os
import re
import signal
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote, urlsplit

CONTROL_PATH = "/__bench__/stats"
CHUNK = 64 * 1024
RANGE = re.compile(r"^\s*bytes\s*=\s*(\d*)\s*-\s*(\d*)\s*$", re.IGNORECASE)


class Record:
    """What the tools asked for; shared by the connection threads."""

    def __init__(self):
        self.lock = threading.Lock()
        self.open_connections = 0
        self.reset()

    def reset(self):
        self.methods = {}
        self.statuses = {}
        self.ranges = 0
        self.peak_connections = self.open_connections
        self.connections = 0
        self.paths = {}

    def connected(self, delta):
        with self.lock:
            self.open_connections += delta
            if delta > 0:
                self.connections += 1
            self.peak_connections = max(self.peak_connections, self.open_connections)

    def request(self, method, path, status, ranged):
        with self.lock:
            self.methods[method] = self.methods.get(method, 0) + 1
            self.statuses[str(status)] = self.statuses.get(str(status), 0) + 1
            self.ranges += 1 if ranged else 0
            per_path = self.paths.setdefault(path, {})
            per_path[method] = per_path.get(method, 0) + 1

    def snapshot(self, reset):
        with self.lock:
            data = {"methods": self.methods, "statuses": self.statuses,
                    "range_requests": self.ranges, "connections": self.connections,
                    "peak_connections": self.peak_connections, "paths": self.paths}
            if reset:
                self.reset()
            return data


def content_type(path):
    lower = path.lower()
    if lower.endswith((".html", ".htm")):
        return "text/html; charset=utf-8"
    if lower.endswith((".jpg", ".jpeg")):
        return "image/jpeg"
    return "application/octet-stream"


def byte_range(header, size):
    """(first, last) of a single range, "unsatisfiable", or None to send it all."""
    match = RANGE.match(header or "")
    if not match or (match.group(1) == "" and match.group(2) == ""):
        return None  # absent, several ranges or not bytes: the whole file (RFC 9110)
    first, last = match.group(1), match.group(2)
    if first == "":  # the last N bytes
        count = int(last)
        if count == 0:
            return "unsatisfiable"
        return (max(0, size - count), size - 1)
    first = int(first)
    last = size - 1 if last == "" else min(int(last), size - 1)
    if first >= size:
        return "unsatisfiable"
    if last < first:
        return None
    return (first, last)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "LatencyServer/1"
    timeout = 30  # an idle persistent connection is closed after this many seconds

    def setup(self):
        super().setup()
        self.server.record.connected(+1)

    def finish(self):
        try:
            super().finish()
        finally:
            self.server.record.connected(-1)

    def end_headers(self):
        # Said outright, as common servers do: some clients keep a connection
        # only when the answer names keep-alive.
        self.send_header("Connection", "close" if self.close_connection else "keep-alive")
        super().end_headers()

    def log_message(self, format, *args):  # noqa: A002 (the base class's name)
        if self.server.verbose:
            sys.stderr.write("%s %s\n" % (self.address_string(), format % args))

    def do_GET(self):
        self.answer(send_body=True)

    def do_HEAD(self):
        self.answer(send_body=False)

    def answer(self, send_body):
        target = self.path
        if "://" in target:  # absolute form, as sent to a proxy
            target = urlsplit(target).path or "/"
        path = unquote(target.split("?", 1)[0].split("#", 1)[0])
        if path == CONTROL_PATH:
            self.send_stats("reset=1" in target, send_body)
            return
        time.sleep(self.server.delay)
        file = self.server.resolve(path)
        if file is None:
            self.send_small(404, b"<html><body>not found</body></html>\n", send_body, path)
            return
        self.send_file(file, path, send_body)

    def send_stats(self, reset, send_body):
        body = (json.dumps(self.server.record.snapshot(reset)) + "\n").encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if send_body:
            self.wfile.write(body)

    def send_small(self, status, body, send_body, path):
        self.server.record.request(self.command, path, status, False)
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if send_body:
            self.wfile.write(body)

    def send_file(self, file, path, send_body):
        try:
            stream = open(file, "rb")
        except OSError:
            self.send_small(403, b"<html><body>forbidden</body></html>\n", send_body, path)
            return
        with stream:
            status_info = os.fstat(stream.fileno())
            size = status_info.st_size
            wanted = byte_range(self.headers.get("Range"), size)
            self.server.record.request(self.command, path,
                                       416 if wanted == "unsatisfiable" else
                                       206 if wanted else 200, wanted is not None)
            if wanted == "unsatisfiable":
                self.send_response(416)
                self.send_header("Content-Range", f"bytes */{size}")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            first, last = wanted if wanted else (0, size - 1)
            self.send_response(206 if wanted else 200)
            self.send_header("Content-Type", content_type(file))
            self.send_header("Content-Length", str(last - first + 1))
            self.send_header("Accept-Ranges", "bytes")
            self.send_header("Last-Modified",
                             email.utils.formatdate(status_info.st_mtime, usegmt=True))
            if wanted:
                self.send_header("Content-Range", f"bytes {first}-{last}/{size}")
            self.end_headers()
            if not send_body:
                return
            stream.seek(first)
            left = last - first + 1
            while left > 0:
                block = stream.read(min(CHUNK, left))
                if not block:  # the file shrank under us: the client sees a short body
                    self.close_connection = True
                    return
                self.wfile.write(block)
                left -= len(block)


class LatencyServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128

    def __init__(self, root, port, delay, max_connections, verbose):
        self.root = os.path.realpath(root)
        self.delay = delay
        self.verbose = verbose
        self.record = Record()
        self.slots = threading.BoundedSemaphore(max_connections)
        super().__init__(("127.0.0.1", port), Handler)

    def resolve(self, path):
        """The file under the root for a URL path, or None."""
        if not path.startswith("/") or "\0" in path:
            return None
        candidate = os.path.realpath(os.path.join(self.root, path.lstrip("/")))
        if os.path.commonpath([self.root, candidate]) != self.root:
            return None
        if os.path.isdir(candidate):
            candidate = os.path.join(candidate, "index.html")
        return candidate if os.path.isfile(candidate) else None

    # At most max_connections threads: further connections wait in the
    # listen queue until one ends.
    def process_request(self, request, client_address):
        self.slots.acquire()
        try:
            super().process_request(request, client_address)
        except BaseException:
            self.slots.release()
            raise

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.slots.release()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", required=True, help="folder to serve")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--port-file", help="write the port here once listening")
    parser.add_argument("--delay-ms", type=float, default=40.0, help="delay before each answer")
    parser.add_argument("--max-seconds", type=float, default=3600.0,
                        help="end by itself after this long")
    parser.add_argument("--max-connections", type=int, default=64)
    parser.add_argument("--verbose", action="store_true", help="one line per request on stderr")
    args = parser.parse_args()
    if not os.path.isdir(args.root):
        parser.error(f"--root {args.root} is not a folder")
    if args.delay_ms < 0 or args.max_seconds <= 0 or args.max_connections < 1:
        parser.error("--delay-ms must not be negative; --max-seconds and --max-connections "
                     "must be positive")
    server = LatencyServer(args.root, args.port, args.delay_ms / 1000.0, args.max_connections,
                           args.verbose)
    port = server.server_address[1]
    stop = threading.Event()
    for signal_number in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signal_number, lambda *_: stop.set())
    worker = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2},
                              daemon=True)
    worker.start()
    if args.port_file:
        temporary = args.port_file + ".tmp"
        with open(temporary, "w") as stream:
            stream.write(f"{port}\n")
        os.replace(temporary, args.port_file)  # readers never see a half-written port
    print(f"serving {server.root} on http://127.0.0.1:{port}/ "
          f"with {args.delay_ms:g} ms per answer", flush=True)
    stop.wait(args.max_seconds)
    server.shutdown()
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
