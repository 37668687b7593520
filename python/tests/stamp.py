"""Stamp folders to brush presets: without a paint layer nothing is written; with one, the
stamp's maps and tip are copied beside a preset that names them."""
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


harness.run(main)
