# qorv.Texture: loading by path and sharing, its sampling attributes, and the textures
# qorv.Image.createTexture makes.
import os
import warnings

import harness
import qorv

ROOT = os.environ["TEST_ROOT"]
PATH_TEXT = ("You cannot set the path of a qorv.Texture. Instead of setting the path, you should create a new "
             "`qorv.Texture(path='your/path/')` and use that.")


def main(c):
    path = ROOT + "/checker.tga"
    # Bytes counting up by 10 in file order (blue, green, red, alpha per pixel).
    harness.write_tga(path, 8, 8, lambda x, y: tuple((((y * 8 + x) * 4 + k) * 10) % 256 for k in (2, 1, 0, 3)))
    c.eq("no path", qorv.Texture(), None)
    c.eq("missing file", qorv.Texture(path=ROOT + "/nope.png"), None)
    texture = qorv.Texture(path)
    other = qorv.Texture(path=path)
    c.eq("type", type(texture), qorv.Texture)
    c.eq("path", texture.path, path)
    c.eq("defaults", (texture.sRGB, texture.useMipmaps, texture.useFiltering, texture.anisotropicFiltering,
                      texture.wrapping), (False, False, True, 1, "repeat"))

    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        texture.path = ROOT + "/other.tga"
    c.eq("path unchanged", texture.path, path)
    c.eq("path warning", [(w.category, str(w.message)) for w in caught], [(ResourceWarning, PATH_TEXT)])

    texture.sRGB = True
    c.eq("sRGB shared by path", other.sRGB, True)
    texture.useMipmaps = True
    c.eq("mipmaps on", (texture.useMipmaps, other.useMipmaps), (True, True))
    texture.useMipmaps = False
    c.eq("mipmaps off", texture.useMipmaps, False)
    texture.useFiltering = False
    c.eq("nearest", texture.useFiltering, False)
    texture.useFiltering = True
    c.eq("linear", texture.useFiltering, True)
    for value, want in [(8, 8), (3, 8), (0, 8), (32, 8), (16, 16), (2, 2)]:
        texture.anisotropicFiltering = value
        c.eq("anisotropy after %d" % value, texture.anisotropicFiltering, want)
    for value, want in [("clamp", "clamp"), ("Repeat", "clamp"), ("mirror", "mirror"), ("", "mirror"),
                        ("repeat", "repeat")]:
        texture.wrapping = value
        c.eq("wrapping after %r" % value, texture.wrapping, want)
    c.eq("sRGB kept through reloads", texture.sRGB, True)
    c.raises("sRGB needs a bool", TypeError, "The attribute value must be a boolean", lambda: setattr(texture, "sRGB", 1))
    c.raises("wrapping needs a str", TypeError, "The attribute value must be a string",
             lambda: setattr(texture, "wrapping", 1))

    image = qorv.Image(path)
    made = image.createTexture()
    c.eq("createTexture type", type(made), qorv.Texture)
    c.eq("createTexture sRGB by default", made.sRGB, True)
    c.eq("no file", made.path, "")
    c.eq("createTexture(False)", image.createTexture(False).sRGB, False)
    c.raises("createTexture bad argument", Exception, "invalid argument", lambda: image.createTexture("x"))
    made.wrapping = "clamp"
    made.anisotropicFiltering = 4
    c.eq("sampler of a texture without a file", (made.wrapping, made.anisotropicFiltering), ("clamp", 4))

    # A saved scene keeps a texture by its file: one made in memory is named to the script.
    lost = ("saveScene: 1 texture(s) made from an image in memory have no file and were not kept; write the "
            "image out (Image.writeOut) and use qorv.Texture(path=...) to keep them.")
    material = qorv.Material(name="Saved Map")
    for label, map_texture, said in [("made in memory", made, [lost]), ("from a file", texture, [])]:
        material.albedo.setField("Albedo Map", map_texture)
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            qorv.saveScene(ROOT + "/maps.lqscene")
        c.eq("save with a map %s" % label, [str(w.message) for w in caught if w.category is UserWarning], said)
    image.writeOut(ROOT + "/written.tga")
    material.albedo.setField("Albedo Map", qorv.Texture(path=ROOT + "/written.tga"))
    qorv.saveScene(ROOT + "/maps.lqscene")
    qorv.loadScene(ROOT + "/maps.lqscene")
    c.true("the written image comes back", qorv.findMaterial("Saved Map").albedo.getField("Albedo Map") is not None, "")

    class Sub(qorv.Texture):
        pass

    sub = Sub(path)
    c.eq("subclass shares the resource", (type(sub), sub.sRGB), (Sub, True))
    c.eq("docstring", qorv.Texture.__doc__, "GPU Texture")
    c.eq("attribute docstring", qorv.Texture.wrapping.__doc__.split("\n")[0], "wrapping: str")
    c.eq("createTexture docstring", qorv.Image.createTexture.__doc__.split("\n")[0], "createTexture(sRGB: bool = True)")


harness.run(main)
