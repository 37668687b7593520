#!/usr/bin/python3
"""Runs a command inside a virtual X server of its own: xvfb_run.py SCREEN [OPTION... --] COMMAND...

SCREEN is the screen as Xvfb takes it ("1600x1000x24"); the options before "--" go to the
server as they stand ("-wr"). The server chooses a free display
itself and names it on a pipe (-displayfd), so runs started side by side never meet on one
display: choosing by the lock files, as `xvfb-run -a` does, lets two runs pick the same
number at once, and the later one's program then meets the other's server, which refuses
it. The server listens on its local socket only and takes no cookie, so the program needs
no authority file, and it keeps running when its last client leaves. Ends with the
command's status, or 1 (and a line) when the server does not start."""

import os
import subprocess
import sys
import threading


def main():
    if len(sys.argv) < 3:
        print('usage: xvfb_run.py SCREEN [OPTION... --] COMMAND...', file=sys.stderr)
        return 2
    screen, command = sys.argv[1], sys.argv[2:]
    options = []
    if command[0].startswith('-') and '--' in command:
        split = command.index('--')
        options, command = command[:split], command[split + 1:]
    if not command:
        print('xvfb_run.py: no command to run', file=sys.stderr)
        return 2
    read_end, write_end = os.pipe()
    # -noreset: by default the server starts over each time its last client leaves, and
    # drops a client that connects meanwhile (a short-lived query ending just as a window
    # manager or the program connects: about one connection in 300 on a loaded machine).
    server = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-screen', '0', screen, '-nolisten', 'tcp',
                               '-noreset'] + options,
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    try:
        if not number.isdigit():
            server.kill()
            _, said = server.communicate(timeout=30)
            print('xvfb_run.py: the X server did not start: %s' % said.decode(errors='replace').strip(),
                  file=sys.stderr)
            return 1
        # The server's later complaints are read and dropped: a full pipe would stop it.
        threading.Thread(target=server.stderr.read, daemon=True).start()
        env = dict(os.environ, DISPLAY=':' + number)
        # No sound server either: SDL's audio, if the program opens it, goes to the dummy
        # driver (a server client leaves a runtime folder in /tmp per private HOME).
        env.setdefault('SDL_AUDIODRIVER', 'dummy')
        env.pop('XAUTHORITY', None)
        # Descriptors the caller left open for the command (a test's lifeline) stay open;
        # this script's own are not inheritable.
        return subprocess.call(command, env=env, close_fds=False)
    finally:
        if server.poll() is None:
            server.terminate()
            try:
                server.wait(30)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()


if __name__ == '__main__':
    sys.exit(main())
