"""Times one of Blender's exporters on the model export benchmark's scene, for
bench/model_export_bench.cpp. Blender reads the OBJ file our writer made (not timed),
gives every material the benchmark's albedo picture, then writes the format; it prints
one line "LANTRIX_EXPORT " + JSON with the seconds and the peak memory the export added.

Usage: blender -b --factory-startup --python-exit-code 1 --python blender_export.py -- \
           SCENE.obj ALBEDO.png FORMAT OUT"""
import json
import sys
import time

import bpy
import numpy

# Blender 3.4's glTF exporter still names numpy.bool, which numpy 1.24 removed.
if not hasattr(numpy, "bool"):
    numpy.bool = bool


def status_kib(key):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(key):
                return int(line.split()[1])
    return 0


def main(scene, albedo, form, out):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.ops.wm.obj_import(filepath=scene)
    picture = bpy.data.images.load(albedo)
    for material in bpy.data.materials:
        material.use_nodes = True
        nodes = material.node_tree.nodes
        shader = nodes.get("Principled BSDF")
        node = nodes.new("ShaderNodeTexImage")
        node.image = picture
        if shader:
            material.node_tree.links.new(node.outputs["Color"], shader.inputs["Base Color"])
    # Counts only what the export adds: the peak starts again from here.
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")
    before = status_kib("VmRSS:")
    start = time.perf_counter()
    if form == "glb":
        bpy.ops.export_scene.gltf(filepath=out, export_format="GLB")
    elif form == "fbx":
        bpy.ops.export_scene.fbx(filepath=out)
    elif form == "obj":
        bpy.ops.wm.obj_export(filepath=out)
    else:
        raise SystemExit(f"no exporter for {form}")
    seconds = time.perf_counter() - start
    added = status_kib("VmHWM:") - before
    print("LANTRIX_EXPORT " + json.dumps({"seconds": seconds, "added_peak_kib": added}), flush=True)


main(*sys.argv[sys.argv.index("--") + 1:][:4])
