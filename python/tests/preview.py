# qorv.Texture.renderPreview: the whole texture, the first cell of a "_4x" sheet, and
# sizes the device cannot take. The pictures are checked against the source elsewhere.
import os

import harness
import qorv

ROOT = os.environ["TEST_ROOT"]
NOT_ALLOCATED = "could not allocate preview surface"


def sheet_pixel(x, y):
    # Blue, green, red, alpha: the top-left 2 x 2 cell red, a green column beside it,
    # every other pixel blue.
    if x < 2 and y < 2:
        return (0, 0, 255, 255)
    if x < 4 and y < 2:
        return (0, 255, 0, 255)
    return (255, 0, 0, 255)


def main(c):
    path = ROOT + "/sheet.tga"
    harness.write_tga(path, 8, 8, sheet_pixel)
    texture = qorv.Texture(path)
    texture.useFiltering = False
    whole = texture.renderPreview(8, 8)
    c.eq("whole format", whole.getPixelFormat(), "PIXEL_FORMAT_BGRA8")
    whole.writeOut(ROOT + "/whole.png")
    cell = texture.renderPreview(6, 4, "sheet_4x")
    cell.writeOut(ROOT + "/cell.png")
    for name, args in [("zero width", (0, 8)), ("negative height", (8, -1)), ("too wide", (100000, 8)),
                       ("too high", (8, 2 ** 20))]:
        c.raises(name, Exception, NOT_ALLOCATED, lambda: texture.renderPreview(*args))
    for name, args in [("no size", ()), ("one size", (8,)), ("text size", ("8", 8)), ("huge", (2 ** 70, 8))]:
        c.raises(name, Exception, "invalid arguments - width and height must be specified",
                 lambda: texture.renderPreview(*args))
    c.eq("doc", qorv.Texture.renderPreview.__doc__.split("\n")[0], "renderPreview(width: int, height: int, name = '')")

    sky_preview(c)


def sky_preview(c):
    path = ROOT + "/grey_sky.tga"
    harness.write_tga(path, 32, 16, lambda x, y: (200, 200, 200, 255))
    sky = qorv.SkyBoxObject()
    sky.importImage(path)
    image = sky.renderPreview(32, 16)
    c.eq("sky format", image.getPixelFormat(), "PIXEL_FORMAT_BGRA8")
    image.writeOut(ROOT + "/sky.png")
    # Four colours, one per quadrant of the latitude-longitude picture: the preview keeps
    # them where they are (no flip, no turn).
    quadrants = ROOT + "/quadrant_sky.tga"
    harness.write_tga(quadrants, 64, 32, lambda x, y: [[(255, 0, 0, 255), (0, 255, 0, 255)],
                                                       [(0, 0, 255, 255), (255, 255, 255, 255)]][y >= 16][x >= 32])
    sky.importImage(quadrants)
    sky.renderPreview(64, 32).writeOut(ROOT + "/quadrant_sky.png")
    # Wider than the device takes four times over: the supersampling is lowered.
    for width in (1200, 9000):
        wide = sky.renderPreview(width, 2)
        c.eq("sky %d wide" % width, wide.getPixelFormat(), "PIXEL_FORMAT_BGRA8")
    for name, args in [("zero", (0, 4)), ("negative", (4, -4)), ("too wide", (20000, 4))]:
        c.raises("sky " + name, Exception, NOT_ALLOCATED, lambda: sky.renderPreview(*args))
    c.raises("sky one size", TypeError, None, lambda: sky.renderPreview(4))
    c.eq("sky doc", qorv.SkyBoxObject.renderPreview.__doc__.split("\n")[0],
         "renderPreview(width: int, height: int) -> qorv.Image")


harness.run(main)
