"""Reads one model file with Blender's own importer and prints what it found, for the
export tests: one line "LANTRIX_SUMMARY " + JSON with the mesh objects, their triangles,
the material names, the lights, the cameras, the world bounds of every mesh vertex and, for each camera,
the angle between its view and the middle of those bounds.
Blender turns Y-up files into its Z-up world; the bounds are turned back to Y up.

Usage: blender -b --factory-startup --python-exit-code 1 --python summary.py -- FILE"""
import json
import math
import sys

import bpy
import mathutils
import numpy

# Blender 3.4's glTF importer still names numpy.bool, which numpy 1.24 removed.
if not hasattr(numpy, "bool"):
    numpy.bool = bool


def main(path):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    lower = path.lower()
    if lower.endswith(".obj"):
        bpy.ops.wm.obj_import(filepath=path)
    elif lower.endswith(".fbx"):
        bpy.ops.import_scene.fbx(filepath=path)
    elif lower.endswith(".dae"):
        bpy.ops.wm.collada_import(filepath=path)
    elif lower.endswith(".glb"):
        bpy.ops.import_scene.gltf(filepath=path)
    else:
        raise SystemExit(f"no importer for {path}")
    depsgraph = bpy.context.evaluated_depsgraph_get()
    meshes, triangles, low, high = 0, 0, [float("inf")] * 3, [float("-inf")] * 3
    materials = set()
    for obj in bpy.context.scene.objects:
        if obj.type != "MESH":
            continue
        meshes += 1
        mesh = obj.evaluated_get(depsgraph).to_mesh()
        mesh.calc_loop_triangles()
        triangles += len(mesh.loop_triangles)
        for slot in obj.material_slots:
            if slot.material:
                materials.add(slot.material.name)
        for v in mesh.vertices:
            w = obj.matrix_world @ v.co
            yup = (w.x, w.z, -w.y)
            for k in range(3):
                low[k] = min(low[k], yup[k])
                high[k] = max(high[k], yup[k])
        obj.evaluated_get(depsgraph).to_mesh_clear()
    # How far each camera looks past the middle of the meshes, in degrees (Blender's
    # cameras look along their -Z axis).
    aims = []
    if meshes:
        middle = mathutils.Vector([(low[0] + high[0]) / 2, -(low[2] + high[2]) / 2, (low[1] + high[1]) / 2])
        for o in bpy.context.scene.objects:
            if o.type == "CAMERA":
                forward = o.matrix_world.to_3x3() @ mathutils.Vector((0, 0, -1))
                aims.append(round(math.degrees(forward.angle(middle - o.matrix_world.translation)), 1))
    summary = {
        "meshes": meshes,
        "triangles": triangles,
        "materials": sorted(materials),
        "lights": sorted(o.data.type for o in bpy.context.scene.objects if o.type == "LIGHT"),
        "cameras": sum(1 for o in bpy.context.scene.objects if o.type == "CAMERA"),
        "bounds": [round(x, 4) for x in low + high] if meshes else [],
    }
    if aims:
        summary["aims"] = aims
    print("LANTRIX_SUMMARY " + json.dumps(summary), flush=True)


main(sys.argv[sys.argv.index("--") + 1])
