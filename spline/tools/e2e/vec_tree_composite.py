"""The vector layer of a scene composited by the program, headless:
lantrix -headless vec_tree_composite.py SCENE OUT_FOLDER

SCENE (the vector layer scene test's vec_tree.lqscene) holds a blue fill under a "3D"
vector layer of red strokes on a grid mesh whose UVs cover the tile. Its Albedo is
exported with the vector layer shown and hidden: shown, red strokes lie over the blue;
hidden, the blue alone. Raises on a failed check, which ends the run with status 1."""
import os
import struct
import sys
import zlib

import qorv

SIDE = 128


def png_rgb(path):
    """Every pixel of an 8-bit RGB or RGBA PNG as (r, g, b), row by row, first row first."""
    with open(path, "rb") as f:
        data = f.read()
    pos, chunks, ihdr = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks += body
        pos += 12 + length
    width, height, colour = ihdr[0], ihdr[1], ihdr[3]
    n = {2: 3, 6: 4}[colour]
    stride = width * n
    raw = zlib.decompress(chunks)
    pixels, prev = [], bytearray(stride)
    for r in range(height):
        kind, line = raw[r * (stride + 1)], bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - n] if i >= n else 0
            b = prev[i]
            c = prev[i - n] if i >= n else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        pixels.extend(tuple(line[x * n:x * n + 3]) for x in range(width))
        prev = line
    return pixels


def export(tp, index, folder):
    tp.outputPath = folder
    tp.recomposite()
    tp.exportOutputMap(index)
    files = sorted(f for f in os.listdir(folder) if f.endswith(".png")) if os.path.isdir(folder) else []
    if len(files) != 1:
        raise RuntimeError("the export wrote %d files into %s" % (len(files), folder))
    path = os.path.join(folder, files[0])
    return png_rgb(path)


def main():
    scene, out = sys.argv[1], sys.argv[2]
    qorv.loadScene(scene)
    projects = [o for o in qorv.getAllObjects() if isinstance(o, qorv.TextureProjectObject)]
    if len(projects) != 1:
        raise RuntimeError("expected one texture project, found %d" % len(projects))
    tp = projects[0]
    tp.projectWidth = SIDE
    tp.projectHeight = SIDE
    index = tp.getOutputMapCount()
    tp.addOutputMap("vec", type="RGB", format="PNG", bitrate=8, rgb="Albedo")
    vectors = [l for l in tp.getAllLayers() if type(l).__name__ == "TextureProjectLayerVector"]
    if len(vectors) != 1:
        raise RuntimeError("expected one vector layer, found %d" % len(vectors))

    shown = export(tp, index, os.path.join(out, "shown"))
    vectors[0].visible = False
    hidden = export(tp, index, os.path.join(out, "hidden"))

    red = sum(1 for r, g, b in shown if r > 240 and g < 16 and b < 16)
    blue = sum(1 for r, g, b in hidden if r < 16 and g < 16 and b > 240)
    # Three strokes of width 0.1 across about 0.8 of the tile each cover about a fifth.
    if not 0.12 * SIDE * SIDE < red < 0.35 * SIDE * SIDE:
        raise RuntimeError("shown, %d of %d texels are red" % (red, SIDE * SIDE))
    if blue != SIDE * SIDE:
        raise RuntimeError("hidden, %d of %d texels are blue" % (blue, SIDE * SIDE))
    # The strokes run across the middle row of the tile, and none lies on its corners.
    middle = shown[(SIDE // 2) * SIDE:(SIDE // 2 + 1) * SIDE]
    if not any(r > 240 for r, g, b in middle):
        raise RuntimeError("no stroke crosses the middle row")
    for x, y in ((0, 0), (SIDE - 1, 0), (0, SIDE - 1), (SIDE - 1, SIDE - 1)):
        if shown[y * SIDE + x] != hidden[y * SIDE + x]:
            raise RuntimeError("a stroke reaches the corner texel (%d, %d)" % (x, y))
    print("vector layer composited: %d red texels of %d" % (red, SIDE * SIDE))
    qorv.quit()


main()
