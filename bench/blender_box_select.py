"""Times Blender's box select on the area-selection benchmark's scene, for
bench/area_select_bench.cpp: a 100 x 100 grid of unit quads, COUNT of them objects of
their own (all sharing one mesh, as our sub-meshes share the grid's), seen from the top
in an orthographic view that frames them all; a box over the whole 3D view selects
every object. It prints one line "LANTRIX_BOX_SELECT " + JSON per count with the median
seconds of five selections and how many objects the last one selected, then quits.

Box select draws its selection buffer through the window's GPU context, so Blender runs
with a window (under a virtual X server when there is no screen):
    LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1600x1000x24" \\
        blender --factory-startup --python-exit-code 1 --python blender_box_select.py -- 100 1000 10000"""
import json
import statistics
import sys
import time

import bpy


def view3d():
    """The window, area and region of the first 3D view."""
    for window in bpy.context.window_manager.windows:
        for area in window.screen.areas:
            if area.type == "VIEW_3D":
                for region in area.regions:
                    if region.type == "WINDOW":
                        return window, area, region
    raise RuntimeError("no 3D view")


def build(count):
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj, do_unlink=True)
    mesh = bpy.data.meshes.get("quad") or bpy.data.meshes.new("quad")
    if not mesh.vertices:
        mesh.from_pydata([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)], [], [(0, 1, 2, 3)])
    collection = bpy.context.scene.collection
    for i in range(count):
        obj = bpy.data.objects.new("quad%d" % i, mesh)
        obj.location = (float(i % 100) - 50.0, float(i // 100) - 50.0, 0.0)
        collection.objects.link(obj)


def measure(count):
    build(count)
    window, area, region = view3d()
    with bpy.context.temp_override(window=window, area=area, region=region):
        space = area.spaces.active
        space.region_3d.view_perspective = "ORTHO"
        bpy.ops.view3d.view_axis(type="TOP")
        bpy.ops.view3d.view_all()
        # A first draw, so the selection times no first-frame set-up.
        bpy.ops.wm.redraw_timer(type="DRAW", iterations=1)
        times = []
        for _ in range(5):
            bpy.ops.object.select_all(action="DESELECT")
            start = time.perf_counter()
            bpy.ops.view3d.select_box(xmin=0, xmax=region.width, ymin=0, ymax=region.height, mode="SET")
            times.append(time.perf_counter() - start)
    selected = sum(1 for obj in bpy.data.objects if obj.select_get())
    print("LANTRIX_BOX_SELECT " + json.dumps({"count": count, "seconds": statistics.median(times),
                                               "selected": selected, "view": [region.width, region.height]}),
          flush=True)


def run():
    counts = [int(a) for a in sys.argv[sys.argv.index("--") + 1:]] if "--" in sys.argv else [100, 1000, 10000]
    try:
        for count in counts:
            measure(count)
    finally:
        bpy.ops.wm.quit_blender()
    return None


# The window exists once the event loop runs: start from its first timer tick.
bpy.app.timers.register(run, first_interval=0.5)
