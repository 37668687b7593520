# Turntable, fog and shadow catcher objects from a script.
import os

import harness
import qorv


def turntable(c):
    t = qorv.PyTurntableObject()
    c.eq("constructed name", t.name, "Turntable")
    c.eq("constructed type", type(t), qorv.PyTurntableObject)
    c.true("is a transform object", isinstance(t, qorv.TransformObject))
    c.eq("defaults", [t.enabled, t.spinRate], [True, 36.0])
    t.enabled = False
    t.spinRate = -12.5
    c.eq("stored", [t.enabled, t.spinRate], [False, -12.5])
    c.raises("wrong kind", TypeError, None, lambda: setattr(t, "spinRate", "fast"))


def fog(c):
    f = qorv.FogObject()
    c.eq("constructed name", f.name, "Fog")
    c.eq("constructed type", type(f), qorv.FogObject)
    c.true("not a transform object", not isinstance(f, qorv.TransformObject))
    c.eq("defaults", [f.color, round(f.density, 6), f.opacity], [[1.0, 1.0, 1.0], 0.002, 1.0])
    f.color = [1, 0.5, 0]
    c.eq("colour", f.color, [1.0, 0.5, 0.0])
    c.raises("four numbers", TypeError, "The attribute value must be a list of 3 floats",
             lambda: setattr(f, "color", [1, 2, 3, 4]))
    c.eq("colour kept", f.color, [1.0, 0.5, 0.0])
    f.density = -1
    f.opacity = 0.25
    c.eq("stored without range tests", [f.density, f.opacity], [-1.0, 0.25])


def shadow_catcher(c):
    s = qorv.ShadowCatcherObject()
    c.eq("constructed name", s.name, "Shadow Catcher")
    c.eq("constructed type", type(s), qorv.ShadowCatcherObject)
    c.eq("defaults",
         [s.skyShadow, s.indirectShadow, s.edgeFade, s.fadeRadius, s.fadeFalloff, s.textureChannel, s.opacity,
          round(s.roughness, 6), s.roughnessTextureChannel, s.invertRoughness, round(s.specularIntensity, 6),
          s.specularFresnel, s.specularTextureChannel, s.fadeTexturePath],
         [True, False, True, 1.0, 1.0, "A", 1.0, 0.3, "R", 0.0, 0.04, 1.0, "R", ""])
    for text, stored in [("green", "G"), ("x", "R"), ("", "R"), ("b", "B"), ("alpha", "A"), ("", "A")]:
        s.textureChannel = text
        c.eq("channel " + repr(text), s.textureChannel, stored)
    s.invertRoughness = True
    c.eq("invert from True", s.invertRoughness, 1.0)
    s.invertRoughness = 0.0
    c.eq("invert from 0", s.invertRoughness, 0.0)
    s.invertRoughness = 0.25
    c.eq("invert from 0.25", s.invertRoughness, 1.0)
    s.opacity = 5.0
    s.skyShadow = False
    s.specularIntensity = 0.5
    c.eq("stored unchanged", [s.opacity, s.skyShadow, s.specularIntensity], [5.0, False, 0.5])
    s.fadeTexturePath = os.path.join(os.environ.get("TEST_ROOT", "/nonexistent"), "no-such-file.png")
    c.eq("unloadable fade texture keeps the path", s.fadeTexturePath, "")
    c.raises("wrong kind", TypeError, None, lambda: setattr(s, "opacity", "opaque"))
    found = qorv.findObjectByName("Shadow Catcher") if hasattr(qorv, "findObjectByName") else None
    if found is not None:
        c.eq("found as its own type", type(found), qorv.ShadowCatcherObject)


def main(c):
    turntable(c)
    fog(c)
    shadow_catcher(c)


harness.run(main)
