"""The bake project as a user drives it, in a virtual X server, the program started from
a folder of its own: a right click in the outline offers "Add Bake Project"; its panel
takes an output path and (in its Tiles drawer) a 2048 x 512 map size, "Quick Loader" ->
"Load" opens a model through the desktop's file panel (here a zenity on PATH answering
with the sphere fixture), and "Start" writes the normal map. The viewport's render-mode
list then offers the map under "Bake Project"; with the high mesh hidden (it still bakes)
the low one shows the baked normals (straight up: lavender). A second, long bake ended by
"Cancel" leaves the first map as it was and no partial file. Then the baker's paint tool
on the low side opens the painter: a stroke across its canvas and one on the mesh in the
viewport paint the offset mask, and the scene saved at the quit stores that mask.

    baker_ui_e2e_test.py LANTRIX [SCREENSHOT_FOLDER] [--failures FOLDER]

A failed check leaves a screenshot of the whole screen in the failures folder (CI's
build keeps it under testhome/bake_ui_e2e), with the panel's report and the program's
log beside it; the log's end is printed with the test's output as well.

Every step waits for what the user would see (a file, a log line, the screen), bounded
by PATIENCE. The bake panel's controls are clicked by name: the program reports where
they show (LANTRIX_BAKER_PANEL_REPORT), so a rebuilt drawer moves nothing clicked here;
so are the outline's rows, the menus' items, the render-mode list, the painter's
sliders and canvas, and the viewport whose centre the strokes and reads start from
(LANTRIX_WINDOW_REPORT)."""
import atexit
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "viewport", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
import e2e_app  # noqa: E402
import gen_bake_fixtures  # noqa: E402
import window_report  # noqa: E402

PATIENCE = int(os.environ.get("BAKER_E2E_PATIENCE", "180"))
failures = []
STARTED = time.time()
# Called with the failed check's number when one fails (set once the window shows).
on_failure = None


def check(condition, what):
    print("%5.1f s " % (time.time() - STARTED) + ("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
        if on_failure:
            on_failure(len(failures))
    return condition


def xdo(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True, timeout=30)


def wait_for(predicate, seconds=PATIENCE):
    end = time.time() + seconds
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.3)
    return None


def png_size(path):
    # Width and height from the PNG header, or None.
    try:
        with open(path, "rb") as f:
            head = f.read(24)
    except OSError:
        return None
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def log_text(root):
    try:
        with open(os.path.join(root, "data", "Quorvane Lantrix 5", "log.txt"), encoding="utf-8",
                  errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def main():
    args = sys.argv[1:]
    failed_into = None
    if "--failures" in args:
        at = args.index("--failures")
        failed_into = args[at + 1]
        del args[at:at + 2]
    program = os.path.abspath(args[0])
    keep = args[1] if len(args) > 1 else None
    root = tempfile.mkdtemp(prefix="baker-ui-e2e-")
    atexit.register(shutil.rmtree, root, True)
    model = gen_bake_fixtures.write(root, "sphere")
    maps = os.path.join(root, "maps")
    cwd = os.path.join(root, "elsewhere")
    panel_bin = os.path.join(root, "bin")
    for folder in (maps, cwd, panel_bin, os.path.join(root, "data")):
        os.makedirs(folder)
    # The desktop's file panel: every open answers the fixture. The quit's question
    # ("save before quitting?") is answered "Yes" and its save panel with the scene's
    # path, so SIGTERM writes the scene (its stored masks are read below) and ends.
    scene_path = os.path.join(root, "scene.lqscene")
    with open(os.path.join(panel_bin, "zenity"), "w") as f:
        f.write('#!/bin/sh\nfor a in "$@"; do\n'
                '  [ "$a" = --question ] && { echo Yes; exit 0; }\n'
                '  [ "$a" = --save ] && { echo "%s"; exit 0; }\n'
                'done\necho "%s"\n' % (scene_path, model))
    os.chmod(os.path.join(panel_bin, "zenity"), 0o755)
    env = dict(os.environ, HOME=root, XDG_DATA_HOME=os.path.join(root, "data"),
               PATH=panel_bin + os.pathsep + os.environ.get("PATH", ""),
               LANTRIX_BAKER_PANEL_REPORT=os.path.join(root, "panel.txt"),
               LANTRIX_WINDOW_REPORT=os.path.join(root, "window.json"))
    proc = subprocess.Popen([program], cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    app = e2e_app.App.__new__(e2e_app.App)
    app.proc = proc
    strokes = None
    if failed_into:
        # What an earlier run left there would read as this run's.
        shutil.rmtree(failed_into, True)

    def leave_evidence(number):
        os.makedirs(failed_into, exist_ok=True)
        subprocess.run(["/usr/bin/import", "-window", "root", os.path.join(failed_into, "failed_%d.png" % number)],
                       timeout=60)
        for report in ("panel.txt", "window.json"):
            if os.path.exists(os.path.join(root, report)):
                shutil.copy(os.path.join(root, report), os.path.join(failed_into, "failed_%d_%s" % (number, report)))

    global on_failure
    if failed_into:
        on_failure = leave_evidence
    try:
        strokes = run(app, root, maps, keep)
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            proc.kill()
        # The program's own account of the run goes beside its screenshots.
        if keep:
            os.makedirs(keep, exist_ok=True)
            with open(os.path.join(keep, "baker_ui_log.txt"), "w", encoding="utf-8") as f:
                f.write(log_text(root))
        if sys.exc_info()[0] is not None:
            failures.append("the run stopped early")
            report_failures(root, failed_into)
    if strokes:
        check_stored_mask(scene_path, *strokes)
    report_failures(root, failed_into)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


def report_failures(root, failed_into):
    # The program's account of a failed run, where CI shows it: its end in the test's
    # output, the whole log beside the screenshots.
    if not failures:
        return
    if failed_into:
        os.makedirs(failed_into, exist_ok=True)
        with open(os.path.join(failed_into, "log.txt"), "w", encoding="utf-8") as f:
            f.write(log_text(root))
        print("screenshots of the failed checks, the panel's report and the program's log: " + failed_into)
    print("the program's log, its last 60 lines:\n" + "\n".join(log_text(root).splitlines()[-60:]), flush=True)


def stored_masks(path):
    # The DDS streams of the destinations' stored offset masks ("BDSOom<i>" raw blocks)
    # in a scene file: (width, height, rows of 16-bit values, first row first).
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return []
    masks = []
    at = data.find(b"BDSOom0")
    while at >= 0:
        dds = data.find(b"DDS ", at, at + 64)
        if dds >= 0:
            height, width = struct.unpack("<II", data[dds + 12:dds + 20])
            start = dds + 128 + (20 if data[dds + 84:dds + 88] == b"DX10" else 0)
            texels = struct.unpack("<%dH" % (width * height), data[start:start + width * height * 2])
            masks.append((width, height, [texels[r * width:(r + 1) * width] for r in range(height)]))
        at = data.find(b"BDSOom0", at + 7)
    return masks


def check_stored_mask(scene_path, canvas_points, surface_points):
    # The scene written at the quit holds the offset mask behind the strokes: texels
    # under the canvas stroke and under the viewport stroke (points as fractions of the
    # canvas, from its top left; the stored image's first row is the canvas's top) are
    # darker than the untouched grey (0.5), a texel far from both is not.
    masks = stored_masks(scene_path)
    if not check(len(masks) == 1, "the saved scene stores one offset mask (%d)" % len(masks)):
        return
    width, height, rows = masks[0]
    check((width, height) == (512, 512), "the stored mask is 512 x 512 (%d x %d)" % (width, height))

    def value(x, y):
        return rows[min(height - 1, int(y * height))][min(width - 1, int(x * width))] / 65535.0

    # Points at a dab's soft rim may show darker on the screen than the 0.4 asked here.
    for what, points, share in (("canvas", canvas_points, 0.8), ("viewport", surface_points, 0.6)):
        dark = sum(1 for x, y in points if value(x, y) < 0.4)
        check(points and dark >= share * len(points),
              "the stored mask is dark under the %s stroke (%d of %d points)" % (what, dark, len(points)))
    check(abs(value(0.02, 0.98) - 0.5) < 0.02, "the stored mask keeps its grey away from the strokes (%.3f)"
          % value(0.02, 0.98))


def run(app, root, maps, keep):
    origin = None
    main_window = None
    end = time.time() + PATIENCE
    while time.time() < end and origin is None:
        window = app.window_id(5)
        main_window = window
        if window:
            out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True,
                                 timeout=30).stdout
            v = dict(line.split("=", 1) for line in out.split() if "=" in line)
            if int(v.get("WIDTH", 0)) >= 1280 and int(v.get("HEIGHT", 0)) >= 800:
                origin = (int(v["X"]), int(v["Y"]))
        time.sleep(0.5)
    if not check(origin is not None, "the main window shows at 1280 x 800"):
        return
    ox, oy = origin

    def at(x, y):
        return ox + x, oy + y

    def pointer_window():
        out = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True, text=True,
                             timeout=30).stdout
        v = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return v.get("WINDOW")

    def point_at(x, y):
        # The pointer over the main window itself. On a busy machine the tooltip of the
        # control the pointer left can show late, under the pointer's new spot: the X
        # server then hands a click or a wheel there to the tooltip's window, where it
        # is lost, and the main window sees no more motion to take the tooltip down. A
        # move over the viewport (no tooltips there) and back takes it down.
        xdo("mousemove", *at(x, y))
        if wait_for(lambda: pointer_window() == main_window, 3):
            return
        covering = pointer_window()
        for _ in range(6):
            xdo("mousemove", *at(640, 430), "sleep", "0.5", "mousemove", *at(x, y))
            if wait_for(lambda: pointer_window() == main_window, 3):
                break
        print("        note: at %d, %d a window of the program (%s) lay over the main window (%s): %s"
              % (x, y, covering, main_window, "gone after a move over the viewport"
                 if pointer_window() == main_window else "still there"), flush=True)

    def click(x, y, button=1, over_main=True):
        # over_main: the spot is the main window's (not a menu's or the painter's).
        if over_main:
            point_at(x, y)
        xdo("mousemove", *at(x, y), "sleep", "0.2", "click", button)

    def pixel(x, y):
        rows = e2e_app.capture(ox + x, oy + y, 1, 1)
        return rows[0][0] if rows else None

    def shot(name, whole_screen=False):
        if keep:
            os.makedirs(keep, exist_ok=True)
            crop = [] if whole_screen else ["-crop", "1280x800+%d+%d" % (ox, oy)]
            subprocess.run(["/usr/bin/import", "-window", "root"] + crop + [os.path.join(keep, name)], timeout=60)

    def bright(x, y, w, h):
        rows = e2e_app.capture(ox + x, oy + y, w, h)
        return rows is not None and any(max(p) > 170 for row in rows for p in row)

    def panel_controls():
        # name -> (x, y, width, height shown, enabled, top and height of the whole control)
        try:
            with open(os.path.join(root, "panel.txt"), encoding="utf-8") as f:
                lines = f.read().splitlines()
        except OSError:
            return {}
        found = {}
        for line in lines:
            parts = line.split("\t")
            if len(parts) == 8:
                found[parts[0]] = tuple(int(v) for v in parts[1:])
        return found

    def fits(c, title=False):
        # The whole control shows; for a drawer's title, its top strip (an open drawer
        # may be taller than the panel).
        if not c or c[3] <= 0:
            return False
        return c[1] == c[5] and c[3] >= min(c[6], 18) if title else c[3] >= c[6] - 1

    def shown(name):
        c = panel_controls().get(name)
        return c if fits(c) else None

    def reveal(name, title=False):
        # The panel scrolls (its wheel) until the control shows where it stays.
        end = time.time() + 60
        while time.time() < end:
            c = panel_controls().get(name)
            if fits(c, title):
                # Where it stays: a scrolled panel may still be moving.
                time.sleep(0.3)
                if panel_controls().get(name) == c:
                    return c
                continue
            if c:
                before = panel_controls()
                # Below the panel's shown part: scroll down (5); above it: up (4).
                bottom = max([v[1] + v[3] for v in before.values() if v[3] > 0] or [0])
                button = 5 if c[5] + (18 if title else c[6]) > bottom else 4
                point_at(150, 700)
                xdo("mousemove", *at(150, 700), *sum((["click", button] for _ in range(3)), []))
                wait_for(lambda: panel_controls() != before, 5)
            else:
                time.sleep(0.3)
        return None

    def click_named(name, title=False):
        # The middle of the control; a drawer by its title strip at its top.
        c = reveal(name, title)
        if not check(c is not None, "the panel shows %s" % name):
            if keep:
                shot("baker_ui_missing.png")
                shutil.copy(os.path.join(root, "panel.txt"), os.path.join(keep, "baker_ui_panel.txt"))
            raise RuntimeError("no control " + name)
        x, y, w, h = c[:4]
        if os.environ.get("BAKER_E2E_VERBOSE"):
            print("        %s at %s" % (name, c), flush=True)
        click(x + (40 if title else w // 2), y + (9 if title else h // 2))
        return c

    def open_drawer(name, opened, what):
        # A click on the drawer's title until opened() holds. When it does not, the
        # output says where the click went, where the drawer lies now and what lay under
        # the pointer. A drawer that moved since (the panel laid out again after the
        # click was aimed: a typed map size rebuilds the Tiles drawer's rows a tick or
        # more after its Return, and a loaded machine's tick outlasts the settling
        # wait) is clicked again where it is now; one that stayed where it was clicked
        # and did not open is a failure.
        for attempt in range(3):
            aimed = click_named(name, title=True)
            if wait_for(opened, 30):
                return check(True, what)
            now = panel_controls().get(name)
            print("        note: %s clicked at %s (press %d) did not open; it lies at %s now; the pointer at %s over "
                  "window %s (the main window %s)" % (
                      name, aimed[:4], attempt + 1, now[:4] if now else None,
                      subprocess.run(["xdotool", "getmouselocation"], capture_output=True, text=True,
                                     timeout=30).stdout.strip(), pointer_window(), main_window), flush=True)
            if now == aimed:
                break
        return check(False, what)

    def type_into(name, text):
        click_named(name)
        xdo("key", "ctrl+a")
        xdo("type", "--delay", "20", text)
        xdo("key", "Return")

    def windows():
        return window_report.read(os.path.join(root, "window.json"))

    def rows():
        # The outline's rows top down, as the program reports them: (name, rect in root
        # pixels).
        return sorted(((k[4:], r) for k, r in windows().items() if k.startswith("row:")), key=lambda n: n[1][1])

    def row_rect(prefix):
        return next((r for name, r in rows() if name.startswith(prefix)), None)

    def row_shows(prefix):
        # The row is reported and its name shows (light text) on the screen.
        r = row_rect(prefix)
        return r and bright(r[0] - ox, r[1] - oy, min(r[2], 110), r[3])

    def in_view(dx, dy):
        # A point of the main window from the viewport's centre, where the meshes show
        # (as the program reports the viewport).
        cx, cy = window_report.centre(windows()["viewport"])
        return cx + dx - ox, cy + dy - oy

    def click_rect(rect, dx=0.5, over_main=True):
        x, y = window_report.centre(rect, dx)
        click(x - ox, y - oy, over_main=over_main)

    # The outline lists the new scene's sky once the window takes input.
    check(wait_for(lambda: row_shows("")), "the outline lists the scene")
    if not check(windows().get("viewport") is not None, "the program reports the viewport"):
        return
    if os.environ.get("BAKER_E2E_VERBOSE"):
        print("        the viewport at %s" % (windows()["viewport"],), flush=True)
    # The outline's empty rows hold no object: its menu offers the scene's additions.
    outline, last = windows().get("outline"), rows()[-1][1] if rows() else None
    if not check(outline is not None and last is not None, "the program reports the outline and its rows"):
        return
    empty = (outline[0] + min(outline[2] // 2, 100), (last[1] + last[3] + outline[1] + outline[3]) // 2)
    xdo("mousemove", *empty, "sleep", "0.3", "click", 3)
    item = wait_for(lambda: windows().get("menu:Add Bake Project"), 60)
    check(item is not None, "a right click opens the outline's menu with Add Bake Project")
    if item:
        click_rect(item, over_main=False)
    check(wait_for(lambda: row_shows("Bake Project")), "Add Bake Project lists a project in the outline")

    # Output: an absolute path, typed into the output drawer's path box.
    check(wait_for(lambda: shown("Output>1"), 60), "the project's panel shows its output path box")
    type_into("Output>1", os.path.join(maps, "rock.png"))
    # One sample a texel: the first bake is quick; the cancelled one below asks for more.
    type_into("Samples:>1", "1")
    shot("baker_ui_output.png")
    # The map size, in the Tiles drawer inside the output drawer (the master size's width
    # and height boxes): 2048 x 512, 1 M texels, quick to bake at one sample and long at
    # 32 (below).
    type_into("Master>1", "2048")
    type_into("x>1", "512")
    if not open_drawer("Geometry", lambda: "Load" in panel_controls(), "the Geometry drawer opens"):
        shot("baker_ui_geometry.png")
        if keep:
            shutil.copy(os.path.join(root, "panel.txt"), os.path.join(keep, "baker_ui_panel.txt"))
    click_named("Load")
    check(wait_for(lambda: "opening model " + os.path.join(root, "bake_sphere.obj") in log_text(root)),
          "Quick Loader's Load opens the model the file panel answers")

    normal = os.path.join(maps, "rock_normal.png")
    wait_for(lambda: "Replaced Default material" in log_text(root), 30)
    click_named("Start")
    check(wait_for(lambda: os.path.exists(normal) and "writing image " + normal in log_text(root)),
          "Start writes rock_normal.png")
    if not os.path.exists(normal):
        return
    wait_for(lambda: os.listdir(maps) == ["rock_normal.png"], 30)
    check(png_size(normal) == (2048, 512), "the map has the size typed in the Tiles drawer (%s)" % (png_size(normal),))

    def writes():
        return log_text(root).count("writing image " + normal)

    # The render-mode list offers the project's map; the low mesh shows it once the high
    # one, which encloses it, is hidden.
    # The list, its Bake Project entry and that submenu's map are pressed where the
    # program reports them, each once it is reported (the list by the mode it shows: a
    # chosen map names the map). On a busy machine the click on the map's entry can be
    # lost (the menu closes, the mode stays): the lavender below then does not come, and
    # the map is chosen again, which the output says.
    chosen = []

    def mode_list():
        report = windows()
        return next((report[k] for k in report if k.startswith("list:") and k[5:] in ["Full Quality"] + chosen
                     and window_report.inside(report[k], report.get("viewport", (0, 0, 0, 0)))), None)

    def choose_the_map():
        modes = wait_for(mode_list, 30)
        if not check(modes is not None, "the program reports the viewport's render-mode list"):
            print("        the report: %s" % sorted(windows()), flush=True)
            return
        click_rect(modes)
        entry = wait_for(lambda: windows().get("menu:Bake Project"), 30)
        if not check(entry is not None, "the render-mode list opens with a Bake Project entry"):
            return
        listed = set(windows())
        x, y = window_report.centre(entry)
        xdo("mousemove", x - 10, y, "sleep", "0.3", "mousemove", x, y)

        def submenu_item():
            # The submenu's items are the ones reported since the hover, right of it.
            report = windows()
            return next(((k[5:], r) for k, r in report.items() if k.startswith("menu:") and k not in listed
                         and r[0] >= entry[0] + entry[2] // 2), None)

        item = wait_for(submenu_item, 30)
        if not check(item is not None, "the Bake Project entry opens a submenu with the project's map"):
            return
        if item[0] not in chosen:
            chosen.append(item[0])
        x, y = window_report.centre(item[1])
        xdo("mousemove", x - 5, y, "sleep", "0.3", "mousemove", x, y, "sleep", "0.3", "click", 1)
        if not wait_for(lambda: windows().get("list:" + item[0]), 30):
            print("        note: the render-mode list does not show %s after its click at %d, %d" % (item[0], x, y),
                  flush=True)

    choose_the_map()
    # The project, selected again, shows its panel (it may be showing already: the
    # row's highlight is what to wait for).
    project_row = row_rect("Bake Project")
    click_rect(project_row, 0.3)

    def project_row_selected():
        r = row_rect("Bake Project")
        p = r and pixel(r[0] + int(r[2] * 0.8) - ox, r[1] + r[3] // 2 - oy)
        return p is not None and p and p[2] > p[0] + 80

    check(wait_for(project_row_selected, 30), "the project's row in the outline is selected")
    time.sleep(0.3)
    written = writes()
    click_named("Hide High")
    # The button names what it does next: "Show High" once the high mesh is hidden. The
    # panel's report is rewritten only by the panel shown, so the new name also says the
    # click reached the project's own panel.
    if not check(wait_for(lambda: "Show High" in panel_controls(), 30), "Hide High hides the high mesh"):
        print("        the pointer at %s, the panel's controls: %s" % (
            subprocess.run(["xdotool", "getmouselocation"], capture_output=True, text=True, timeout=30).stdout.strip(),
            sorted(panel_controls().items())), flush=True)

    def lavender():
        p = pixel(*in_view(-2, -2))
        return p is not None and p[2] > 225 and 140 < p[0] < 220 and 140 < p[1] < 220 and abs(p[0] - p[1]) < 20

    shown = wait_for(lavender, 45)
    for _ in range(2):
        if shown:
            break
        print("        note: no baked normals in the viewport (centre %s): the render mode chosen again"
              % (pixel(*in_view(-2, -2)),), flush=True)
        choose_the_map()
        shown = wait_for(lavender, PATIENCE // 2)
    check(bool(shown), "the viewport shows the baked tangent normals (centre %s)" % (pixel(*in_view(-2, -2)),))
    shot("baker_ui_normals.png")

    # A second bake, ended by Cancel while its progress shows.
    def baking():
        # While a bake is queued the status bar's progress field reads "Baking 1
        # maps..." over its bar (blue as it fills); after a Cancel it reads "(Paused)",
        # narrower: light text at the start of the longer line, or the bar's blue.
        rows = e2e_app.capture(ox + 670, oy + 775, 250, 16)
        return rows is not None and any(p[2] > p[0] + 60 or (745 <= 670 + i <= 758 and max(p) > 170)
                                        for row in rows for i, p in enumerate(row))

    # Hiding the high mesh re-bakes the map from it ("Use Hidden Meshes" is on): the first
    # map below is the one that bake writes.
    check(wait_for(lambda: writes() > written, 60), "hiding the high mesh bakes the map again from it")
    # The second bake is long by its work, whatever the machine: the most samples the
    # panel takes (32) on the 2048 x 512 map, each sample tracing the map twice and
    # drawing it once, a tick doing at most one map's worth (1 M texels): at least 96
    # ticks. One edit starts it (the Geometry drawer closed shows the Samples box again),
    # made once the hiding's bake has ended: no other bake can write the map from here.
    if not check(wait_for(lambda: not baking(), 60), "the bake after the hiding ends"):
        shot("baker_ui_rebaked.png")
    click_named("Geometry", title=True)
    wait_for(lambda: "Load" not in panel_controls(), 30)
    first = os.stat(normal)
    written = writes()
    type_into("Samples:>1", "32")
    click_named("Start")
    check(wait_for(baking, 60), "a second Start shows the bake's progress")
    click_named("Cancel")
    check(wait_for(lambda: not baking(), 60), "Cancel ends the bake")
    after = os.stat(normal)
    check((after.st_mtime_ns, after.st_size, writes()) == (first.st_mtime_ns, first.st_size, written),
          "the first map is left as it was (%d writes logged)" % writes())
    check(sorted(os.listdir(maps)) == ["rock_normal.png"], "no partial file: %s" % sorted(os.listdir(maps)))

    # A mask stroke: the project's group opened in the outline, its low side selected,
    # the baker's paint tool ("K") opens the painter on the offset mask.
    # The loaded model's group ("sphere") lies under the project, its low side ("Low")
    # under that.
    def low_row():
        return next((r for name, r in rows() if name == "Low"), None)

    if not low_row() and check(windows().get("expander:sphere") is not None,
                               "the outline shows the loaded model's group under the project"):
        click_rect(windows()["expander:sphere"])
    low = wait_for(low_row, 30)
    if not check(low is not None, "the model's group opens in the outline with its low side"):
        print("        the outline's rows: %s" % rows(), flush=True)
        return
    click_rect(low, 0.3)
    time.sleep(0.5)
    xdo("mousemove", *at(*in_view(-4, -2)), "sleep", "0.3", "key", "k")

    def painter_rect(name):
        # The named control of the painter's window: inside the smallest reported frame
        # holding the canvas (the painter floats over the main window).
        report = windows()
        canvas = report.get("canvas")
        if not canvas:
            return None
        frames = sorted((r[2] * r[3], k) for k, r in report.items()
                        if k.startswith("frame:") and window_report.inside(canvas, r))
        return window_report.find(report, name, frames[0][1]) if frames else None

    def canvas_rect():
        # The canvas as (x, y, width, height) in the main window's pixels.
        r = painter_rect("canvas")
        return r and (r[0] - ox, r[1] - oy, r[2], r[3])

    def canvas_shown(canvas, dy=59):
        # The canvas draws the low mesh's UV wireframe in orange over the grey mask.
        rows = e2e_app.capture(ox + canvas[0] + 7, oy + canvas[1] + dy, 500, 1)
        return rows is not None and sum(1 for p in rows[0] if p[0] > 200 and 80 < p[1] < 190 and p[2] < 90) >= 5

    canvas = wait_for(lambda: (c := canvas_rect()) and canvas_shown(c) and c, 60)
    if not check(bool(canvas), "the paint tool opens the painter's canvas with the UV wireframe"):
        return
    # The Value slider's low end: black paints on the grey mask; the Flow slider's high
    # end: each dab paints its whole value.
    sliders = [painter_rect("slider:" + name) for name in ("Value", "Flow")]
    if not check(all(sliders), "the painter reports its Value and Flow sliders (%s)" % sliders):
        return
    if os.environ.get("BAKER_E2E_VERBOSE"):
        print("        the canvas at %s, the sliders at %s" % (canvas, sliders), flush=True)
    for rect, dx in zip(sliders, (0.0, 1.0)):
        x, y = rect[0] + min(int(rect[2] * dx), rect[2] - 1), rect[1] + rect[3] // 2
        click(x - ox, y - oy, over_main=False)
    time.sleep(0.5)
    # A strip across the canvas's upper part, and a stroke along it.
    strip = (canvas[0] + 137, canvas[1] + 99, 240, 16)

    def strip_pixels():
        return e2e_app.capture(ox + strip[0], oy + strip[1], strip[2], strip[3])

    def darkened(after):
        # Dabs of the mask's value blend over the grey: texels under the stroke darken.
        if not before or not after:
            return 0.0
        count = sum(1 for ra, rb in zip(before, after) for a, b in zip(ra, rb) if sum(a) - sum(b) > 3 * 20)
        return count / (strip[2] * strip[3])

    before = strip_pixels()
    stroke_y = canvas[1] + 109
    xdo("mousemove", *at(canvas[0] + 167, stroke_y), "mousedown", 1, "sleep", "0.2")
    for x in range(canvas[0] + 187, canvas[0] + 348, 20):
        xdo("mousemove", *at(x, stroke_y), "sleep", "0.05")
    xdo("mouseup", 1)
    xdo("mousemove", *at(*in_view(-4, 168)))
    darker = wait_for(lambda: darkened(strip_pixels()) > 0.1, 30)
    shot("baker_ui_mask.png")
    check(bool(darker), "a stroke on the canvas paints the mask (%.2f of the strip darker)" % darkened(strip_pixels()))
    # The canvas shows the mask over its reported rectangle: the strip's points that show
    # darker, as fractions of the canvas.
    after = strip_pixels() or []
    canvas_points = [((strip[0] + i - canvas[0]) / canvas[2], (strip[1] + j - canvas[1]) / canvas[3])
                     for j in range(0, len(after), 4) for i in range(0, len(after[j]), 8)
                     if before and sum(before[j][i]) - sum(after[j][i]) > 3 * 20]

    # A stroke with the paint tool on the low mesh in the viewport ("3D Paint"): the
    # painter, moved off the viewport, shows the mask darken where the stroke met it.
    painter = None
    ids = subprocess.run(["xdotool", "search", "--pid", str(app.proc.pid)], capture_output=True, text=True,
                         timeout=30).stdout.split()
    for window in ids:
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True,
                             timeout=30).stdout
        v = dict(line.split("=", 1) for line in out.split() if "=" in line)
        if 400 <= int(v.get("WIDTH", 0)) < 1000 and int(v.get("HEIGHT", 0)) >= 500:
            painter = (window, int(v["X"]) - ox, int(v["Y"]) - oy, int(v["WIDTH"]))
    if not check(painter is not None, "the painter is a window of its own"):
        return None
    shift = 1595 - (ox + painter[1] + painter[3])  # its right edge to the screen's
    xdo("windowmove", painter[0], ox + painter[1] + shift, oy + painter[2])
    # Where the moved canvas is reported (the old spot may still be reported a tick).
    canvas_moved = wait_for(lambda: (c := canvas_rect()) and c[0] != canvas[0] and canvas_shown(c) and c, 30)
    if not check(bool(canvas_moved), "the painter moves off the viewport"):
        return None

    def settled_canvas():
        # The canvas before the stroke, once two captures agree: on a busy machine the
        # moved window may still be drawing its first frames there, and a stale picture
        # would make the comparison below find "darker" texels away from the stroke.
        first = e2e_app.capture(ox + canvas_moved[0], oy + canvas_moved[1], canvas[2], canvas[3])
        time.sleep(0.3)
        second = e2e_app.capture(ox + canvas_moved[0], oy + canvas_moved[1], canvas[2], canvas[3])
        return second if first and second == first else None

    before_3d = wait_for(settled_canvas, 20)
    # A quick drag: the press, one jump of 90 pixels and the release, as a slow frame
    # hands the tool a fast drag. The tool paints the way between the two events.
    xdo("mousemove", *at(*in_view(-44, -2)), "mousedown", 1, "sleep", "0.4")
    xdo("mousemove", *at(*in_view(46, -2)), "sleep", "0.4")
    xdo("mouseup", 1)
    xdo("windowraise", painter[0])  # the click in the viewport raised the main window

    def canvas_redrawn():
        # Raised again, the painter shows its whole canvas once it has drawn a frame.
        return all(canvas_shown(canvas_moved, dy) for dy in (159, 259, 359))

    def canvas_darker():
        after = e2e_app.capture(ox + canvas_moved[0], oy + canvas_moved[1], canvas[2], canvas[3])
        if not before_3d or not after:
            return []
        return [(i, j) for j in range(0, canvas[3], 2) for i in range(0, canvas[2], 2)
                if sum(before_3d[j][i]) - sum(after[j][i]) > 3 * 20]

    samples = ((canvas[2] + 1) // 2) * ((canvas[3] + 1) // 2)

    def stroke_seen():
        # On a busy machine the program may raise the main window after the raise above
        # (the click's own raise comes late), and a canvas partly covered by it reads as
        # darkened nearly everywhere: the stroke is a band of the canvas, the same in two
        # captures, with the painter raised again before each look.
        xdo("windowraise", painter[0])
        if not canvas_redrawn():
            return None
        first = canvas_darker()
        if not 50 <= len(first) <= samples // 6:
            return None
        time.sleep(0.3)
        second = canvas_darker()
        return second if second == first else None

    painted = wait_for(stroke_seen, 30)
    shot("baker_ui_mask3d.png", True)
    check(bool(painted), "a stroke on the mesh in the viewport paints the mask (%d canvas points darker)"
          % len(painted or []))
    surface_points = [(i / canvas[2], j / canvas[3]) for i, j in (painted or [])[::max(1, len(painted or []) // 12)]]
    return canvas_points, surface_points


if __name__ == "__main__":
    sys.exit(main())
