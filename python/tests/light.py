# The light object from a script: construction, every attribute stored as given, the
# type names and the gel path.
import os

import harness
import qorv


def attributes(c):
    before = len(qorv.getAllObjects())
    light = qorv.LightObject()
    again = qorv.LightObject()
    c.eq("each call adds a light", len(qorv.getAllObjects()), before + 2)
    c.eq("constructed type", type(light), qorv.LightObject)
    c.true("a transform object", isinstance(light, qorv.TransformObject))
    c.eq("both named Light", [light.name, again.name], ["Light", "Light"])
    c.true("two lights", light != again)
    c.eq("defaults",
         [light.lightType, light.color, light.useTemperature, light.temperature, light.brightness, light.lengthX,
          light.lengthY, light.width, light.spotAngle, light.spotSharpness, light.spotVignette, light.castShadows,
          light.visibleShape, light.gelPath, light.gelTile, light.castLensFlare, light.lensFlareStrength],
         ["omni", [1.0, 1.0, 1.0], False, 5000.0, 2.0, 0.0, 0.0, 0.0, 45.0, 4.0, 1.0, True, False, "", 1.0, False, 1.0])

    light.lightType = "Spot"
    c.eq("a name in another case changes nothing", light.lightType, "omni")
    light.lightType = "spot"
    c.eq("spot", light.lightType, "spot")
    light.lightType = "directional"
    c.eq("directional", light.lightType, "directional")

    light.temperature = 50000.0
    c.eq("temperature stored unclamped", light.temperature, 50000.0)
    light.color = [0.5, 0.25, 2.0]
    c.eq("colour", light.color, [0.5, 0.25, 2.0])
    c.raises("colour needs three floats", TypeError, None, lambda: setattr(light, "color", [1.0, 2.0]))
    c.raises("brightness needs a number", TypeError, None, lambda: setattr(light, "brightness", "bright"))
    for name, value in [("useTemperature", True), ("brightness", 1e9), ("lengthX", 3.0), ("lengthY", 4.0),
                        ("width", 5.0), ("spotAngle", 170.0), ("spotSharpness", 0.5), ("spotVignette", -1.0),
                        ("castShadows", False), ("visibleShape", True), ("gelTile", 8.0), ("castLensFlare", True),
                        ("lensFlareStrength", 3.0)]:
        setattr(light, name, value)
        c.eq(name + " stored as given", getattr(light, name), value)
    return light


def gel(c, light):
    root = os.environ.get("TEST_ROOT", "/tmp")
    path = os.path.join(root, "gel.tga")
    harness.write_tga(path, 4, 4, lambda x, y: (255, x * 60, y * 60, 255))
    light.gelPath = path
    c.eq("gel path", light.gelPath, path)
    light.gelPath = os.path.join(root, "missing.tga")
    c.eq("an unreadable gel removes it", light.gelPath, "")
    light.gelPath = ""
    c.eq("an empty path removes the gel", light.gelPath, "")


def gone(c):
    light = qorv.LightObject()
    qorv.newScene()
    c.raises("light gone", ReferenceError, "The Scene Object doesn't exist anymore", lambda: light.brightness)


def main(c):
    light = attributes(c)
    gel(c, light)
    gone(c)


harness.run(main)
