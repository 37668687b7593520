"""Builds the reference tube for the animation import tests in Blender and writes, into
the folder given after "--", tube.fbx (binary FBX as Blender exports it) and
tube_frames.txt (the evaluated vertices in Blender's world at frames 0, 5, 10 and 15).

The tube: 12 segments around, 9 rings along z from 0 to 4, its radius tapering from 1.0
to 0.4, skinned to two bones (Root from z 0 to 2, Tip from 2 to 4) with weights blending
over the middle rings, and a shape key "Bulge" that pushes the middle rings out. The Tip
bone turns 60 degrees about x from frame 0 to frame 10 and back by frame 15; the shape
key rises from 0 at frame 0 to 1 at frame 5 and stays, so frame 5 shows the shape before
the bend.

Usage: blender -b --factory-startup --python make_tube.py -- OUTDIR
Run by hand; the outputs are committed (CI has no Blender)."""
import math
import os
import sys

import bpy

SEGMENTS = 12
RINGS = 9
LENGTH = 4.0


def radius(z):
    return 1.0 - 0.6 * z / LENGTH


def build(out):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.fps = 24
    scene.frame_start = 0
    scene.frame_end = 15

    vertices, faces = [], []
    for r in range(RINGS):
        z = LENGTH * r / (RINGS - 1)
        for s in range(SEGMENTS):
            a = 2.0 * math.pi * s / SEGMENTS
            vertices.append((radius(z) * math.cos(a), radius(z) * math.sin(a), z))
    for r in range(RINGS - 1):
        for s in range(SEGMENTS):
            a, b = r * SEGMENTS + s, r * SEGMENTS + (s + 1) % SEGMENTS
            faces.append((a, b, b + SEGMENTS, a + SEGMENTS))
    mesh = bpy.data.meshes.new("TubeMesh")
    mesh.from_pydata(vertices, [], faces)
    mesh.update()
    tube = bpy.data.objects.new("Tube", mesh)
    scene.collection.objects.link(tube)

    armature = bpy.data.armatures.new("Rig")
    rig = bpy.data.objects.new("Rig", armature)
    scene.collection.objects.link(rig)
    bpy.context.view_layer.objects.active = rig
    bpy.ops.object.mode_set(mode="EDIT")
    root = armature.edit_bones.new("Root")
    root.head, root.tail = (0, 0, 0), (0, 0, LENGTH / 2)
    tip = armature.edit_bones.new("Tip")
    tip.head, tip.tail = (0, 0, LENGTH / 2), (0, 0, LENGTH)
    tip.parent = root
    tip.use_connect = True
    bpy.ops.object.mode_set(mode="OBJECT")

    low = tube.vertex_groups.new(name="Root")
    high = tube.vertex_groups.new(name="Tip")
    for i, v in enumerate(vertices):
        t = min(max((v[2] - 1.5) / 1.0, 0.0), 1.0)  # blended from z 1.5 to 2.5
        if t < 1.0:
            low.add([i], 1.0 - t, "REPLACE")
        if t > 0.0:
            high.add([i], t, "REPLACE")
    modifier = tube.modifiers.new("Armature", "ARMATURE")
    modifier.object = rig
    tube.parent = rig

    tube.shape_key_add(name="Basis")
    bulge = tube.shape_key_add(name="Bulge")
    for i, v in enumerate(vertices):
        lift = math.exp(-((v[2] - 2.0) ** 2) / 0.5)
        r = math.hypot(v[0], v[1])
        bulge.data[i].co = (v[0] * (1 + 0.5 * lift), v[1] * (1 + 0.5 * lift), v[2])
    bulge.value = 0.0
    bulge.keyframe_insert("value", frame=0)
    bulge.value = 1.0
    bulge.keyframe_insert("value", frame=5)

    bone = rig.pose.bones["Tip"]
    bone.rotation_mode = "XYZ"
    for frame, angle in ((0, 0.0), (10, 60.0), (15, 0.0)):
        bone.rotation_euler = (math.radians(angle), 0.0, 0.0)
        bone.keyframe_insert("rotation_euler", frame=frame)
    for action in bpy.data.actions:
        for curve in action.fcurves:
            for key in curve.keyframe_points:
                key.interpolation = "LINEAR"

    with open(os.path.join(out, "tube_frames.txt"), "w") as f:
        f.write("# Blender %s: the tube's evaluated vertices in Blender's world (z up, metres)\n"
                % bpy.app.version_string)
        for frame in (0, 5, 10, 15):
            scene.frame_set(frame)
            depsgraph = bpy.context.evaluated_depsgraph_get()
            evaluated = tube.evaluated_get(depsgraph)
            data = evaluated.to_mesh()
            world = evaluated.matrix_world
            f.write("frame %d %d\n" % (frame, len(data.vertices)))
            for v in data.vertices:
                p = world @ v.co
                f.write("%.7f %.7f %.7f\n" % (p.x, p.y, p.z))
            evaluated.to_mesh_clear()
    scene.frame_set(0)
    bpy.ops.export_scene.fbx(filepath=os.path.join(out, "tube.fbx"), use_selection=False,
                             bake_anim=True, add_leaf_bones=False, bake_anim_use_all_actions=False,
                             bake_anim_use_nla_strips=False)


build(sys.argv[sys.argv.index("--") + 1])
