"""Runs inside Blender (blender -b --factory-startup --python bake_blender_side.py --
JOBS.json RESULT.json) and bakes the same fixtures the program bakes, with Cycles, for
bench/bake_blender_compare.py. Each job: "model" (an OBJ holding <case>_low and
<case>_high), "output" (a 16-bit PNG), "size", "kind" ("NORMAL" tangent, "AO",
"DIFFUSE" or "GLOSSY": the light the surface scatters diffusely or reflects glossily,
direct and indirect, without its colour),
"samples", "extrusion" and "distance" (the cage push and the ray length), "world"
(a uniform background colour lighting the scene), "albedo" (a matte grey for the high
meshes) and "roughness" (a dielectric of that roughness for the high meshes, as the
program's default material: specular 0.5, no metal)."""
import json
import sys
import time

import bpy


def bake(job):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.samples = job.get("samples", 1)
    scene.cycles.use_denoising = False
    # Every texel takes all its samples: adaptive sampling stops at Cycles' noise
    # threshold, so more samples asked for gave the same noise.
    scene.cycles.use_adaptive_sampling = False
    if scene.world is None:
        scene.world = bpy.data.worlds.new("World")
    scene.world.light_settings.distance = job.get("aoDistance", 1000.0)
    if job.get("world"):
        scene.world.use_nodes = True
        background = scene.world.node_tree.nodes["Background"]
        background.inputs["Color"].default_value = list(job["world"]) + [1.0]
        background.inputs["Strength"].default_value = 1.0
    bpy.ops.wm.obj_import(filepath=job["model"], forward_axis="Y", up_axis="Z")
    case = job["case"]
    # The fixtures' normals are the smooth ones of their welded surfaces. Shaded flat, or
    # with the file's normals as custom normals, Blender's normal bake tilts by up to half
    # a face of the low sphere (8 degrees where the answer is straight up); smooth shading
    # with its own vertex normals gives the answer.
    for o in bpy.data.objects:
        if o.type == "MESH":
            o.data.polygons.foreach_set("use_smooth", [True] * len(o.data.polygons))
            if o.data.has_custom_normals:
                bpy.context.view_layer.objects.active = o
                bpy.ops.mesh.customdata_custom_splitnormals_clear()
    low = bpy.data.objects[case + "_low"]
    highs = [o for o in bpy.data.objects if o.name.startswith(case) and o.name.endswith("_high")]
    size = job.get("size", 256)
    image = bpy.data.images.new("bake", size, size, alpha=False, float_buffer=True)
    # Maps are data: no view transform between the bake and the file.
    image.colorspace_settings.name = "Non-Color"
    scene.view_settings.view_transform = "Standard"
    scene.view_settings.look = "None"
    scene.view_settings.exposure = 0.0
    scene.view_settings.gamma = 1.0
    material = bpy.data.materials.new("bake_target")
    material.use_nodes = True
    node = material.node_tree.nodes.new("ShaderNodeTexImage")
    node.image = image
    material.node_tree.nodes.active = node
    low.data.materials.clear()
    low.data.materials.append(material)
    if job.get("albedo") is not None:
        # The surfaces' own colour, matte, for the lighting bakes (Blender's default
        # surface is 0.8 grey with specular).
        surface = bpy.data.materials.new("surface")
        surface.use_nodes = True
        bsdf = surface.node_tree.nodes["Principled BSDF"]
        bsdf.inputs["Base Color"].default_value = [job["albedo"]] * 3 + [1.0]
        bsdf.inputs["Specular"].default_value = 0.0
        bsdf.inputs["Roughness"].default_value = 1.0
        for h in highs:
            h.data.materials.clear()
            h.data.materials.append(surface)
    if job.get("roughness") is not None:
        surface = bpy.data.materials.new("glossy")
        surface.use_nodes = True
        bsdf = surface.node_tree.nodes["Principled BSDF"]
        if job.get("base") is not None:
            bsdf.inputs["Base Color"].default_value = [job["base"]] * 3 + [1.0]
        bsdf.inputs["Specular"].default_value = 0.5
        bsdf.inputs["Metallic"].default_value = 0.0
        bsdf.inputs["Roughness"].default_value = job["roughness"]
        for h in highs:
            h.data.materials.clear()
            h.data.materials.append(surface)
    bpy.ops.object.select_all(action="DESELECT")
    for h in highs:
        h.select_set(True)
    low.select_set(True)
    bpy.context.view_layer.objects.active = low
    scene.render.bake.margin = job.get("margin", 4)
    start = time.monotonic()
    if job["kind"] in ("DIFFUSE", "GLOSSY"):
        scene.render.bake.use_pass_direct = True
        scene.render.bake.use_pass_indirect = True
        # The program's lighting maps shade the surface: with "color" its colour is in.
        scene.render.bake.use_pass_color = bool(job.get("color", False))
    bpy.ops.object.bake(type=job["kind"], normal_space="TANGENT", use_selected_to_active=True,
                        cage_extrusion=job.get("extrusion", 0.1), max_ray_distance=job.get("distance", 0.0),
                        margin=job.get("margin", 4))
    seconds = time.monotonic() - start
    settings = scene.render.image_settings
    settings.file_format = "PNG"
    settings.color_mode = "RGB"
    settings.color_depth = "16"
    settings.color_management = "OVERRIDE"
    settings.view_settings.view_transform = "Standard"
    settings.linear_colorspace_settings.name = "Non-Color"
    image.save_render(job["output"], scene=scene)
    return {"status": "ok", "seconds": seconds}


def main():
    args = sys.argv[sys.argv.index("--") + 1:]
    with open(args[0]) as f:
        jobs = json.load(f)
    results = {}
    for name, job in jobs.items():
        try:
            results[name] = bake(job)
        except Exception as e:  # a failed job is a figure too; the others still run
            results[name] = {"status": "%s: %s" % (type(e).__name__, e)}
        print("blender baked %s: %s" % (name, results[name]), flush=True)
    with open(args[1], "w") as f:
        json.dump(results, f)


main()
