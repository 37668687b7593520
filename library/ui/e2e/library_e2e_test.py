#!/usr/bin/python3
"""End-to-end test of the library browser inside a virtual X server:
library_e2e_test.py PROGRAM SERVICE SHOT.png

A loopback https library service (SERVICE, tests/net/loopback_service.py) lists one
asset, "Brick" in Materials/Stone, with a small preview and a payload; the user library
holds "Oak" in Materials/Wood. The browser, opened at "Materials":
- shows both tiles: Oak local, Brick remote;
- fetches Brick's preview from the service and draws it in the tile (the colour read
  back from the screen);
- a double click on Brick downloads it: its state turns local and its file lands in the
  local library folder;
- a search for "oak" rebuilds the tiles, and the new Oak tile shows the picture loaded
  before;
- a picture dropped from the desktop (an SDL_DROPFILE event the program pushes) opens
  "Import Assets", and "Import All" makes it a user texture asset;
and logs no error from its start to its end. Every wait ends as soon as the expected
report arrives (the software renderer may tick slowly)."""

import json
import os
import queue
import shutil
import signal
import struct
import subprocess
import sys
import tarfile
import threading
import time
import zlib

PROGRAM, SERVICE, SHOT = sys.argv[1], sys.argv[2], sys.argv[3]
HOME = os.environ['XDG_DATA_HOME']
APP = os.path.join(HOME, 'Quorvane Lantrix 5')
SERVED = os.path.join(HOME, 'served')
DROPPED = os.path.join(HOME, 'in', 'Pebble.png')
BRICK = (40, 160, 220)
OAK = (200, 90, 40)
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what, flush=True)
    return condition


def png(path, rgb, size=32):
    row = b'\x00' + bytes(rgb) * size
    body = zlib.compress(row * size)
    chunk = lambda kind, data: struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 2, 0, 0, 0)) +
                chunk(b'IDAT', body) + chunk(b'IEND', b''))


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write(text)


def serve():
    """The service's files and its process; returns (process, port, CA file)."""
    brick = os.path.join(SERVED, 'Materials', 'Stone', 'Brick')
    write(os.path.join(SERVED, 'index.json'), json.dumps({'Materials': {'Stone': {'b': {'_info': {
        'name': 'Brick', 'type': 'material', 'tags': ['stone'], 'contents': {'main': 'Brick.tgz'},
        'preview': {'small': 's.png'}, 'extension': '.lqmat'}}}}}))
    png(os.path.join(brick, 's.png'), BRICK)
    write(os.path.join(HOME, 'payload', 'Brick.lqmat'), 'brick material')
    with tarfile.open(os.path.join(brick, 'Brick.tgz'), 'w:gz') as tar:
        tar.add(os.path.join(HOME, 'payload', 'Brick.lqmat'), arcname='Brick.lqmat')
    os.makedirs(os.path.join(HOME, 'tls'), exist_ok=True)
    proc = subprocess.Popen([sys.executable, SERVICE, '--root', SERVED, '--tls-dir', os.path.join(HOME, 'tls'),
                             '--log', os.path.join(HOME, 'service.log'), '--max-seconds', '250'],
                            stdout=subprocess.PIPE, text=True)
    ca = port = None
    while port is None:
        line = proc.stdout.readline()
        if not line:
            raise RuntimeError('the loopback service did not start')
        if line.startswith('CA '):
            ca = line[3:].strip()
        elif line.startswith('PORT '):
            port = int(line[5:])
    return proc, port, ca


class App:
    def __init__(self):
        self.proc = subprocess.Popen([PROGRAM, '--drop', DROPPED, 'Materials'], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.reports = queue.Queue()
        self.errors = []
        threading.Thread(target=self._read, args=(self.proc.stdout, True), daemon=True).start()
        threading.Thread(target=self._read, args=(self.proc.stderr, False), daemon=True).start()
        self.controls = {}
        self.values = {}

    def _read(self, stream, reports):
        for line in stream:
            line = line.strip()
            if reports and line.startswith('{'):
                self.reports.put(json.loads(line))
            elif 'error' in line.lower():
                self.errors.append(line)

    def wait_for(self, test, what, seconds=90):
        if self.poll_until(test, seconds):
            return True
        return check(False, 'timed out waiting for ' + what)

    def poll_until(self, test, seconds):
        """Reads reports until test() holds (True) or the time is up (False)."""
        end = time.time() + seconds
        while not test():
            left = end - time.time()
            if left <= 0 or self.proc.poll() is not None:
                return False
            try:
                report = self.reports.get(timeout=min(left, 1.0))
            except queue.Empty:
                continue
            if 'controls' in report:
                self.controls = report['controls']
            if 'ctl' in report:
                self.values[report['ctl']] = report['value']
            if 'dropped' in report:
                self.values['dropped'] = report['dropped']
        return True

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def pixel(path, x, y):
    out = subprocess.run(['convert', path, '-crop', '1x1+%d+%d' % (x, y), '-format',
                          '%[fx:int(255*r+.5)],%[fx:int(255*g+.5)],%[fx:int(255*b+.5)]', 'info:'],
                         capture_output=True, text=True, timeout=30)
    return tuple(int(v) for v in out.stdout.strip().split(','))


def near(a, b, tolerance=12):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def main():
    # Each run starts from empty folders (the test's home outlives it).
    for folder in (APP, SERVED, os.path.join(HOME, 'payload'), os.path.join(HOME, 'tls'), os.path.join(HOME, 'in')):
        shutil.rmtree(folder, ignore_errors=True)
    service, port, ca = serve()
    oak = os.path.join(APP, 'userlibrary', 'Materials', 'Wood', 'Oak')
    write(os.path.join(oak, 'info.json'), json.dumps({'name': 'Oak', 'type': 'material', 'extension': '.lqmat',
                                                      'preview': {'small': 'preview256.png'}}))
    write(os.path.join(oak, 'contents', 'Oak.lqmat'), 'oak material')
    png(os.path.join(oak, 'preview256.png'), OAK)
    write(os.path.join(APP, 'prefs.txt'), 'libraryHost 127.0.0.1:%d\nnetworkCABundle %s\n' % (port, ca))
    app = App()
    try:
        app.wait_for(lambda: 'tile:Brick' in app.controls and 'tile:Oak' in app.controls, 'both tiles')
        app.wait_for(lambda: app.values.get('state:Oak') == 'local', 'Oak local')
        check(app.values.get('state:Brick') == 'remote', 'Brick starts remote: %r' % app.values.get('state:Brick'))
        # The preview arrives from the service; the tiles show both pictures.
        deadline = time.time() + 60
        brick = oak_seen = None
        while time.time() < deadline:
            app.wait_for(lambda: True, 'a tick', 1)
            subprocess.run(['import', '-window', 'root', SHOT], check=True, timeout=60)
            bx, by, bw, bh = app.controls['tile:Brick']
            ox, oy, ow, oh = app.controls['tile:Oak']
            brick = pixel(SHOT, bx + 6, by + 6)
            oak_seen = pixel(SHOT, ox + 6, oy + 6)
            if near(brick, BRICK) and near(oak_seen, OAK):
                break
            time.sleep(0.5)
        check(near(brick, BRICK), 'Brick tile shows the served preview: %r' % (brick,))
        check(near(oak_seen, OAK), 'Oak tile shows its preview: %r' % (oak_seen,))

        # A double click downloads Brick.
        bx, by, bw, bh = app.controls['tile:Brick']
        subprocess.run(['xdotool', 'mousemove', str(bx + bw // 2), str(by + bh // 2)], check=True, timeout=30)
        # On a loaded machine the program may take the two clicks in ticks further apart
        # than a double click allows: the pair is sent again until the download starts.
        started = lambda: app.values.get('state:Brick') in ('queued', 'local')
        for _ in range(5):
            subprocess.run(['xdotool', 'click', '--repeat', '2', '--delay', '120', '1'], check=True, timeout=30)
            if app.poll_until(started, 10):
                break
        app.wait_for(lambda: app.values.get('state:Brick') == 'local', 'Brick downloaded')
        payload = os.path.join(APP, 'library', 'Materials', 'Stone', 'Brick', 'contents', 'Brick.lqmat')
        check(os.path.isfile(payload), 'the payload is in the library folder')

        # A search rebuilds the tiles; the new Oak tile shows the picture loaded before.
        sx, sy, sw, sh = app.controls['search']
        searched = lambda: 'tile:Oak' in app.controls and 'tile:Brick' not in app.controls
        # Keys typed before the box has the keyboard are lost on a loaded machine: the
        # search is typed again, over whatever reached the box, until it has its effect.
        for _ in range(5):
            subprocess.run(['xdotool', 'mousemove', str(sx + sw // 2), str(sy + sh // 2), 'click', '1'], check=True,
                           timeout=30)
            app.poll_until(lambda: False, 1)
            subprocess.run(['xdotool', 'key', '--delay', '100'] + ['BackSpace'] * 8, check=True, timeout=30)
            subprocess.run(['xdotool', 'type', '--delay', '150', 'oak'], check=True, timeout=30)
            subprocess.run(['xdotool', 'key', 'Return'], check=True, timeout=30)
            if app.poll_until(searched, 15):
                break
        app.wait_for(searched, 'the search for oak', 30)
        deadline = time.time() + 30
        while time.time() < deadline:
            app.wait_for(lambda: True, 'a tick', 1)
            subprocess.run(['import', '-window', 'root', SHOT], check=True, timeout=60)
            # The middle of the preview: a closed pop-up may leave its place unpainted on
            # a server without backing store.
            ox, oy, ow, oh = app.controls['tile:Oak']
            oak_seen = pixel(SHOT, ox + ow // 2, oy + ow // 2)
            if near(oak_seen, OAK):
                break
            time.sleep(0.5)
        check(near(oak_seen, OAK), 'the rebuilt Oak tile shows its preview: %r' % (oak_seen,))

        # A picture dropped from the desktop opens "Import Assets"; Import All makes it a
        # user texture asset.
        png(DROPPED, (90, 200, 90))
        wx, wy, ww, wh = app.controls['window']
        subprocess.run(['xdotool', 'mousemove', str(wx + ww - 60), str(wy + wh - 60)], check=True, timeout=30)
        app.wait_for(lambda: 'dropped' in app.values, 'the drop')
        app.wait_for(lambda: 'import:all' in app.controls, 'the import window')
        # The screen with the import window over the browser, kept beside SHOT to look at:
        # taken again, a report apart, until the window's first drawn frame shows its
        # button apart from the panel around it.
        drop_shot = os.path.splitext(SHOT)[0] + '-drop.png'
        for _ in range(20):
            subprocess.run(['import', '-window', 'root', drop_shot], check=True, timeout=60)
            ix, iy, iw, ih = app.controls['import:all']
            if pixel(drop_shot, ix + iw // 2, iy + ih // 2) != pixel(drop_shot, ix - 4, iy + ih // 2):
                break
            app.poll_until(lambda: False, 1)
        imported = os.path.join(APP, 'userlibrary', 'Textures', 'Pebble', 'contents', 'Pebble.png')
        # A click that reaches the window while it is still being placed is lost on a
        # loaded machine: it is sent again (to where the button now is) until the import
        # has happened.
        for _ in range(5):
            if 'import:all' not in app.controls:
                break
            ix, iy, iw, ih = app.controls['import:all']
            subprocess.run(['xdotool', 'mousemove', str(ix + iw // 2), str(iy + ih // 2), 'click', '1'], check=True,
                           timeout=30)
            if app.poll_until(lambda: os.path.isfile(imported), 12):
                break
        app.poll_until(lambda: os.path.isfile(imported), 30)
        check(os.path.isfile(imported), 'the dropped picture became a user texture asset')
    finally:
        app.stop()
        service.terminate()
    check(not app.errors, 'no errors logged: %r' % app.errors[:5])
    if failures:
        print('%d failure(s)' % len(failures))
        return 1
    print('ok')
    return 0


if __name__ == '__main__':
    sys.exit(main())
