# Sky objects from a script.
import os

import harness
import qorv


def attributes(c):
    s = qorv.SkyBoxObject()
    c.eq("constructed name", s.name, "Sky")
    c.eq("constructed type", type(s), qorv.SkyBoxObject)
    c.true("not a transform object", not isinstance(s, qorv.TransformObject))
    c.eq("shown", s.visible, True)
    s.mode = "Blurred Sky"
    c.eq("mode read back in lower case", s.mode, "blurred sky")
    for text in ["blurry", "", "skies"]:
        s.mode = text
        c.eq("unknown mode " + repr(text) + " kept", s.mode, "blurred sky")
    s.mode = "COLOR"
    c.eq("mode in any case", s.mode, "color")
    s.backgroundBrightness = -2
    s.blur = -2
    c.eq("negative values become 0", [s.backgroundBrightness, s.blur], [0.0, 0.0])
    s.backgroundBrightness = 3
    s.blur = 0.25
    c.eq("positive values stored", [s.backgroundBrightness, s.blur], [3.0, 0.25])
    s.brightness = 2.5
    s.rotation = 45
    s.childLightBrightness = 0.5
    c.eq("brightness, rotation, child lights", [s.brightness, s.rotation, s.childLightBrightness], [2.5, 45.0, 0.5])
    s.backgroundColor = [0.5, 0.25, 1]
    c.eq("background colour", s.backgroundColor, [0.5, 0.25, 1.0])
    c.raises("four numbers", TypeError, "The attribute value must be a list of 3 floats",
             lambda: setattr(s, "backgroundColor", [1, 2, 3, 4]))
    s.time = 6.5
    s.day = 200
    s.timeZone = 2
    s.latitude = -33
    s.longitude = 151
    s.turbidity = 0.75
    s.sunBrightness = 4
    s.sunScale = 2
    s.saturation = 0
    s.whiteBalance = -1
    s.tint = 0.5
    s.groundColorNear = [0.25, 0.5, 0.75]
    s.groundColorFar = [1, 0, 0]
    c.eq("procedural settings stored",
         [s.time, s.day, s.timeZone, s.latitude, s.longitude, s.turbidity, s.sunBrightness, s.sunScale,
          s.saturation, s.whiteBalance, s.tint, s.groundColorNear, s.groundColorFar],
         [6.5, 200, 2, -33.0, 151.0, 0.75, 4.0, 2.0, 0.0, -1.0, 0.5, [0.25, 0.5, 0.75], [1.0, 0.0, 0.0]])
    c.raises("wrong kind", TypeError, None, lambda: setattr(s, "brightness", "bright"))
    c.raises("wrong kind of mode", TypeError, None, lambda: setattr(s, "mode", 2))
    c.eq("docstring", qorv.SkyBoxObject.mode.__doc__.splitlines()[0], "mode: str")
    c.eq("method docstring", qorv.SkyBoxObject.saveSky.__doc__.splitlines()[0], "saveSky(path: str)")


def files(c):
    folder = harness.scratch_folder()
    first = qorv.SkyBoxObject()
    path = os.path.join(folder, "saved.lqsky")
    first.saveSky(path)
    c.true("saved", os.path.getsize(path) > 0 if os.path.exists(path) else False, path)
    first.saveSky(os.path.join(folder, "no-such-folder", "x.lqsky"))
    first.loadSky(path)
    first.loadSky(os.path.join(folder, "missing.lqsky"))
    first.clearLightChildren()
    second = qorv.SkyBoxObject()
    c.eq("second sky named", second.name, "Sky")
    second.saveSky(os.path.join(folder, "second.lqsky"))
    c.true("second sky shares a sky it can save", os.path.exists(os.path.join(folder, "second.lqsky")))


def procedural(c):
    s = qorv.SkyBoxObject()
    s.clearLightChildren()
    s.time = 10.5
    c.eq("settings alone make no sun", [o.name for o in s.getChildren()], [])
    s.computeProcedural()
    suns = [o for o in s.getChildren() if o.name == "Sun"]
    c.eq("one sun light", len(suns), 1)
    c.true("the sun is a light", isinstance(suns[0], qorv.LightObject), type(suns[0]))
    s.time = 16
    s.computeProcedural()
    c.eq("regenerating keeps one sun", len([o for o in s.getChildren() if o.name == "Sun"]), 1)
    c.eq("method docstring", qorv.SkyBoxObject.computeProcedural.__doc__.splitlines()[0], "computeProcedural()")


def gone(c):
    sky = qorv.SkyBoxObject()
    qorv.newScene()
    c.raises("attribute of a gone sky", ReferenceError, "The Scene Object doesn't exist anymore",
             lambda: sky.brightness)
    for name, call in [("loadSky", lambda: sky.loadSky("x.lqsky")), ("saveSky", lambda: sky.saveSky("x.lqsky")),
                       ("importImage", lambda: sky.importImage("x.png")),
                       ("clearLightChildren", lambda: sky.clearLightChildren())]:
        c.raises(name + " of a gone sky", ReferenceError, "Unable to find SkyBox", call)


def main(c):
    attributes(c)
    files(c)
    procedural(c)
    gone(c)


harness.run(main)
