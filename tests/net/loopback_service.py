#!/usr/bin/python3
"""A loopback HTTP(S) service for the network tests, with fault modes chosen by path.

Started by a test on port 0; it prints "PORT <n>" once it listens (and "CA <file>"
first when it serves https with a certificate made by openssl for 127.0.0.1 and
127.0.0.2). Every request is appended to the log file as one JSON line. It stops by
itself after --max-seconds or --max-requests, so a test that dies leaves nothing behind.

Paths (a file below --root, when given and present, is served first):
  /bytes/N            N bytes (byte i is i % 251), Content-Length, Last-Modified
  /files/...          the same as /bytes/1000 below any name (URL checks)
  /empty              200 with no body
  /status/N           status N with the body "status N"
  /silent             reads the request and never answers
  /trickle/N          N bytes with Content-Length, one byte a second
  /nolength/N         N bytes, no Content-Length, ended by closing
  /lying/N            Content-Length N, then N/2 bytes and a close
  /endless            bytes without end and without Content-Length
  /redirect?to=U[&code=C]   status C (302) with Location U
  /loop               302 to itself, forever
  /echo               the request (method, path, headers, body) as JSON
"""

import argparse
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

LAST_MODIFIED = "Wed, 21 Oct 2026 07:28:00 GMT"


def pattern(n, start=0):
    return bytes((i % 251) for i in range(start, start + n))


class Service(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False
    request_queue_size = 128


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, body):
        entry = {
            "method": self.command,
            "path": self.path,
            "headers": {k: v for k, v in self.headers.items()},
            "bodyLength": len(body),
            "host": self.server.server_address[0],
        }
        with self.server.log_lock:
            with open(self.server.log_path, "a") as log:
                log.write(json.dumps(entry) + "\n")
            self.server.requests += 1
            if self.server.requests >= self.server.max_requests:
                threading.Thread(target=self.server.shutdown, daemon=True).start()

    def body(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def reply(self, status, data, length=None, extra=()):
        self.send_response(status)
        self.send_header("Content-Length", str(len(data) if length is None else length))
        self.send_header("Connection", "close")
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)
        self.close_connection = True

    def raw_head(self, status, headers):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.flush()
        self.close_connection = True

    def served_file(self, path):
        root = self.server.root
        if not root or ".." in path.split("/"):
            return None
        candidate = os.path.join(root, path.lstrip("/"))
        return candidate if os.path.isfile(candidate) else None

    def handle_any(self):
        body = self.body()
        self.record(body)
        url = urlsplit(self.path)
        parts = [p for p in url.path.split("/") if p]
        query = parse_qs(url.query)
        head = parts[0] if parts else ""
        number = int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else 0
        try:
            served = self.served_file(url.path)
            if served is not None:
                with open(served, "rb") as f:
                    self.reply(200, f.read(), extra=[("Last-Modified", LAST_MODIFIED)])
            elif head == "bytes":
                self.reply(200, pattern(number), extra=[("Last-Modified", LAST_MODIFIED)])
            elif head == "files":
                self.reply(200, pattern(1000), extra=[("Last-Modified", LAST_MODIFIED)])
            elif head == "empty":
                self.reply(200, b"")
            elif head == "status":
                self.reply(number, ("status %d" % number).encode())
            elif head == "silent":
                deadline = time.monotonic() + self.server.max_seconds
                while time.monotonic() < deadline and not self.server.stopping:
                    time.sleep(0.1)
            elif head == "trickle":
                self.raw_head(200, [("Content-Length", str(number))])
                data = pattern(number)
                for i in range(number):
                    time.sleep(1.0)
                    self.wfile.write(data[i:i + 1])
                    self.wfile.flush()
            elif head == "nolength":
                self.raw_head(200, [])
                self.wfile.write(pattern(number))
            elif head == "lying":
                self.raw_head(200, [("Content-Length", str(number))])
                self.wfile.write(pattern(number // 2))
            elif head == "endless":
                self.raw_head(200, [])
                chunk = pattern(65536)
                deadline = time.monotonic() + self.server.max_seconds
                while time.monotonic() < deadline and not self.server.stopping:
                    self.wfile.write(chunk)
            elif head == "redirect":
                code = int(query.get("code", ["302"])[0])
                self.reply(code, b"moved", extra=[("Location", query.get("to", ["/"])[0])])
            elif head == "loop":
                self.reply(302, b"again", extra=[("Location", "/loop")])
            elif head == "echo":
                text = json.dumps({"method": self.command, "path": self.path,
                                   "headers": {k: v for k, v in self.headers.items()},
                                   "body": body.decode("latin-1")})
                self.reply(200, text.encode())
            else:
                self.reply(404, b"not found")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            pass

    do_GET = do_HEAD = do_POST = do_PUT = do_DELETE = handle_any


def make_certificate(folder):
    key = os.path.join(folder, "loopback-key.pem")
    cert = os.path.join(folder, "loopback-cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                    "/CN=loopback", "-addext", "subjectAltName=IP:127.0.0.1,IP:127.0.0.2",
                    "-keyout", key, "-out", cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--tls-dir")
    parser.add_argument("--root")
    parser.add_argument("--log", required=True)
    parser.add_argument("--max-seconds", type=float, default=120)
    parser.add_argument("--max-requests", type=int, default=5000)
    args = parser.parse_args()
    if not args.bind.startswith("127."):
        sys.exit("loopback addresses only")

    server = Service((args.bind, 0), Handler)
    server.log_path = args.log
    server.log_lock = threading.Lock()
    server.requests = 0
    server.max_requests = args.max_requests
    server.max_seconds = args.max_seconds
    server.stopping = False
    server.root = args.root
    if args.tls_dir:
        cert, key = make_certificate(args.tls_dir)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        print("CA " + cert, flush=True)
    print("PORT %d" % server.server_address[1], flush=True)

    def stop_later():
        time.sleep(args.max_seconds)
        server.stopping = True
        server.shutdown()

    threading.Thread(target=stop_later, daemon=True).start()
    try:
        server.serve_forever(poll_interval=0.1)
    finally:
        server.stopping = True
        server.server_close()


if __name__ == "__main__":
    main()
