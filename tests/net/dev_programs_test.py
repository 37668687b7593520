#!/usr/bin/python3
"""brevel-fetch and httpserve against loopback only: the fetch line's fields, progress,
errors, and the server's bytes and refusals as curl sees them.

usage: dev_programs_test.py BREVEL_FETCH HTTPSERVE LOOPBACK_SERVICE
"""

import hashlib
import os
import re
import subprocess
import sys
import tempfile


def pattern(n):
    return bytes((i % 251) for i in range(n))


def start_service(script, folder, tls):
    args = ["/usr/bin/python3", script, "--log", os.path.join(folder, "log.jsonl"), "--max-seconds", "60"]
    if tls:
        args += ["--tls-dir", folder]
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
    ca = None
    while True:
        line = proc.stdout.readline()
        if not line:
            raise SystemExit("the loopback service did not start")
        if line.startswith("CA "):
            ca = line[3:].strip()
        if line.startswith("PORT "):
            return proc, int(line[5:]), ca


def fetch(tool, *args):
    done = subprocess.run([tool, *args], capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout, done.stderr


def check(condition, message):
    if not condition:
        print("FAILED: " + message)
        sys.exit(1)


def main():
    tool, serve, service_script = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as folder:
        plain, plain_port, _ = start_service(service_script, os.path.join(folder), False)
        secure_folder = os.path.join(folder, "tls")
        os.mkdir(secure_folder)
        secure, secure_port, ca = start_service(service_script, secure_folder, True)
        try:
            body = pattern(1000)
            want = 'status 200 size 1001 contentLength 1000 lastModified "Wed, 21 Oct 2026 07:28:00 GMT" ' \
                   'data 1 nul 1 sha256 %s\n' % hashlib.sha256(body).hexdigest()
            cases = [
                ("http by port", ["-p", "80", "127.0.0.1:%d" % plain_port, "/bytes/1000"], 0, want),
                ("https with its authority", ["--ca", ca, "127.0.0.1:%d" % secure_port, "/bytes/1000"], 0, want),
                ("https without it", ["127.0.0.1:%d" % secure_port, "/bytes/1000"], 1, None),
                ("over the cap", ["-p", "80", "--max", "999", "127.0.0.1:%d" % plain_port, "/bytes/1000"], 1,
                 None),
                ("404 keeps its body", ["-p", "80", "127.0.0.1:%d" % plain_port, "/status/404"], 0, None),
                ("bad port", ["-p", "x", "h", "/"], 2, None),
                ("missing path", ["h"], 2, None),
                ("bad header", ["-H", "novalue", "h", "/"], 2, None),
            ]
            for name, args, code, text in cases:
                rc, out, err = fetch(tool, *args)
                check(rc == code, "%s: exit %d, wanted %d (%s%s)" % (name, rc, code, out, err))
                if text:
                    check(out == text, "%s: %r" % (name, out))
            rc, out, _ = fetch(tool, "-p", "80", "-X", "HEAD", "127.0.0.1:%d" % plain_port, "/bytes/10")
            check(out.startswith("status 200 size 1 contentLength 10"), "HEAD: %r" % out)
            rc, out, _ = fetch(tool, "-p", "80", "-q", "v=3", "-H", "X-A: b", "127.0.0.1:%d" % plain_port, "/echo")
            check(rc == 0, "echo")
            rc, out, _ = fetch(tool, "-p", "80", "--progress", "127.0.0.1:%d" % plain_port, "/trickle/3")
            lines = out.splitlines()
            check(any(re.fullmatch(r"progress [12] 3", line) for line in lines), "progress lines: %r" % out)
            check(lines[-1].startswith("status 200 size 4 "), "after progress: %r" % out)
        finally:
            plain.terminate()
            secure.terminate()
            plain.wait()
            secure.wait()

        served = os.path.join(folder, "served")
        os.mkdir(served)
        page = b"<html>page</html>" * 1000
        with open(os.path.join(served, "page.html"), "wb") as f:
            f.write(page)
        with open(os.path.join(served, "a b.html"), "wb") as f:
            f.write(b"space")
        server = subprocess.Popen([serve, served, "0"], stdout=subprocess.PIPE, text=True)
        try:
            # The log's lines come first on the same output.
            match = None
            seen = ""
            while match is None:
                line = server.stdout.readline()
                if not line:
                    break
                seen += line
                match = re.fullmatch(r"listening on port (\d+)\n", line)
            check(match is not None, "httpserve: %r" % seen)
            port = int(match.group(1))
            rc, out, _ = fetch(tool, "-p", "80", "localhost:%d" % port, "/page.html")
            check(out.endswith("sha256 %s\n" % hashlib.sha256(page).hexdigest()) and out.startswith("status 200"),
                  "httpserve bytes: %r" % out)
            for name, extra, path, want_code in [
                ("GET", [], "/page.html", "200"),
                ("HEAD", ["-I"], "/page.html", "200"),
                ("POST", ["-X", "POST"], "/page.html", "501"),
                ("dot-dot", ["--path-as-is"], "/../x", "404"),
                ("encoded space", [], "/a%20b.html", "404"),
                ("foreign Host", ["-H", "Host: evil.example"], "/page.html", "404"),
            ]:
                done = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", *extra,
                                       "http://localhost:%d%s" % (port, path)],
                                      capture_output=True, text=True, timeout=60)
                check(done.stdout == want_code, "curl %s: %r" % (name, done.stdout))
        finally:
            server.terminate()
            server.wait()
    print("dev programs: all cases passed")


if __name__ == "__main__":
    main()
