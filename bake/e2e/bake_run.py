"""Bakes model files in the program, headless, as a user's script would:

    lantrix -headless bake_run.py RESULT.json JOBS.json

JOBS.json lists bakes: {"model", "output" (path of the maps' base name), "size", "bits",
"samples", "maps": {map name: {setting: value}}, "target": {setting: value},
"project": {setting: value}, "sky": a panoramic image the scene's sky imports first,
"skyBrightness", "albedo": the grey of the default material the meshes take}. Each job
gets a fresh project; RESULT.json says per job
"ok" or the error its bake raised, and how long the bake took."""
import json
import sys
import time

import qorv


def bake(job):
    if job.get("sky"):
        sky = qorv.findObject("Sky")
        if sky is None:
            return {"status": "the scene has no sky to light the bake"}
        sky.importImage(job["sky"])
        # Only the panorama lights the bake: no lights of its own (the default sky's
        # child lights would stand in for a sun).
        sky.clearLightChildren()
        sky.brightness = job.get("skyBrightness", sky.brightness)
    b = qorv.BakerObject()
    try:
        b.importModel(job["model"])
        if job.get("albedo") is not None:
            # The surfaces' colour: the model's meshes take the scene's default material,
            # the high ones the copy the import made of it.
            for name in ("Default", "Default_high"):
                try:
                    qorv.findMaterial(name).getSubroutine("albedo").setField("Color", [job["albedo"]] * 3)
                except ReferenceError:
                    pass
        b.outputWidth = job.get("size", 256)
        b.outputHeight = job.get("size", 256)
        b.outputBits = job.get("bits", 16)
        b.outputSamples = job.get("samples", 1)
        for key, value in job.get("project", {}).items():
            setattr(b, key, value)
        for m in b.getAllMaps():
            m.enabled = False
        for name, settings in job["maps"].items():
            m = b.getMap(name)
            m.enabled = True
            for key, value in settings.items():
                setattr(m, key, value)
        for group in b.getChildren():
            for target in group.getChildren()[1:]:
                for key, value in job.get("target", {}).items():
                    setattr(target, key, value)
        b.outputPath = job["output"]
        start = time.monotonic()
        b.bake()
        return {"status": "ok", "seconds": time.monotonic() - start}
    except Exception as e:
        return {"status": "%s: %s" % (type(e).__name__, e)}
    finally:
        b.destroy()
        qorv.freeUnusedResources()


def main():
    results = {}
    try:
        qorv.getPreferences().importModelsAsReferences = False
        with open(sys.argv[2], encoding="utf-8") as f:
            jobs = json.load(f)
        for name, job in jobs.items():
            results[name] = bake(job)
            print("baked %s: %s" % (name, results[name]), flush=True)
    finally:
        with open(sys.argv[1], "w", encoding="utf-8") as out:
            json.dump(results, out)
        qorv.quit()


main()
