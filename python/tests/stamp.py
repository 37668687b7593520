"""Stamp folders to brush presets: without a paint layer nothing is written; with one, the
stamp's maps and tip are copied beside a preset that names them; the preset then goes
into the user library as a brush asset."""
import json
import os

import harness
import qorv


def main(c):
    root = os.environ["TEST_ROOT"]
    stamp = os.path.join(root, "stamp")
    os.makedirs(stamp)
    harness.write_tga(os.path.join(stamp, "rock_ALBEDO.tga"), 4, 4, lambda x, y: (200, 100, 50, 255))
    harness.write_tga(os.path.join(stamp, "rock_Roughness.tga"), 4, 4, lambda x, y: (90, 90, 90, 255))
    harness.write_tga(os.path.join(stamp, "rock_BRUSH.tga"), 8, 8, lambda x, y: (255, 255, 255, 255 if x < 4 else 0))

    c.eq("no project, no paint layer", qorv.readAndExportStamp(stamp, root + "/none/Rock.lqtool", ""), False)
    c.eq("nothing written", os.path.exists(root + "/none"), False)
    c.raises("two strings", TypeError, None, lambda: qorv.readAndExportStamp(stamp, "x"))

    tp = qorv.TextureProjectObject("stamp")
    tp.addLayer("Paint")
    preset = os.path.join(root, "presets", "Rock.lqtool")
    c.eq("exported", qorv.readAndExportStamp(stamp, preset, "./"), True)
    folder = os.path.dirname(preset)
    c.eq("files", sorted(n for n in os.listdir(folder) if not n.startswith("preview")),
         ["Rock.lqtool", "rock_ALBEDO.tga", "rock_BRUSH.tga", "rock_Roughness.tga"])
    with open(preset, encoding="utf-8") as f:
        document = json.load(f)
    c.eq("parts in order", list(document), ["Brush", "Active Maps", "Material"])
    tip = document["Brush"].get("texture", {})
    c.eq("tip beside the preset", tip.get("relfile"), "./rock_BRUSH.tga")
    channels = {m["id"]: m["data"] for m in document["Material"]["channels"]}
    c.eq("albedo map", channels["Albedo"].get("texture", {}).get("relfile"), "./rock_ALBEDO.tga")
    c.eq("roughness map", channels["Roughness"].get("texture", {}).get("relfile"), "./rock_Roughness.tga")
    c.eq("no normal map", "texture" in channels["Normal"], False)

    # Into the user library from its own folder: the files it names come along.
    user = os.path.join(os.environ["XDG_DATA_HOME"], "Quorvane Lantrix 5", "userlibrary")
    qorv.getLibrary().addAsset({"name": "Rock", "author": "me", "tags": "stone", "type": "Brushes", "path": preset})
    contents = os.path.join(user, "Brushes", "Rock", "contents")
    c.eq("brush asset", sorted(os.listdir(contents)) if os.path.isdir(contents) else None,
         ["Rock.lqtool", "rock_ALBEDO.tga", "rock_BRUSH.tga", "rock_Roughness.tga"])
    with open(os.path.join(contents, "Rock.lqtool"), encoding="utf-8") as f:
        asset = json.load(f)
    c.eq("asset tip", asset["Brush"]["texture"]["relfile"], "./rock_BRUSH.tga")
    c.eq("no list of its own", os.path.exists(os.path.join(contents, "refs.txt")), False)
    with open(preset, "w", encoding="utf-8") as f:
        f.write("{ cut")
    qorv.getLibrary().addAsset({"name": "Cut", "author": "me", "tags": "", "type": "Brushes", "path": preset})
    c.eq("a damaged preset makes no asset", os.path.exists(os.path.join(user, "Brushes", "Cut")), False)


harness.run(main)
