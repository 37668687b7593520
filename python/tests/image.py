# qorv.Image, the image comparisons and the archive functions. Files the program's
# tests check with other tools afterwards are left in TEST_ROOT.
import os
import struct

import harness
import qorv

ROOT = os.environ["TEST_ROOT"]


def read_pfm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(b"\n", 3)
    width, height = (int(v) for v in parts[1].split())
    scale = float(parts[2])
    fmt = "<" if scale < 0 else ">"
    channels = 3 if parts[0] == b"PF" else 1
    values = struct.unpack(fmt + "f" * (width * height * channels), parts[3][: 4 * width * height * channels])
    return width, height, channels, values


def images(c):
    harness.write_tga(ROOT + "/black.tga", 4, 4, lambda x, y: (0, 0, 0, 255))
    harness.write_tga(ROOT + "/white.tga", 4, 4, lambda x, y: (255, 255, 255, 255))
    harness.write_tga(ROOT + "/wide.tga", 5, 4, lambda x, y: (255, 255, 255, 255))
    harness.write_tga(ROOT + "/gradient.tga", 4, 3, lambda x, y: (x * 60, y * 100, 30, 255))
    c.eq("no path", qorv.Image(), None)
    c.eq("missing file", qorv.Image(ROOT + "/nope.png"), None)
    black = qorv.Image(ROOT + "/black.tga")
    white = qorv.Image(path=ROOT + "/white.tga")
    wide = qorv.Image(ROOT + "/wide.tga")
    c.eq("format", black.getPixelFormat(), "PIXEL_FORMAT_BGRA8")
    c.eq("mae", qorv.compareImages(black, white, "mae"), 0.75)
    c.eq("mse", qorv.compareImages(black, white, "mse"), 0.75)
    c.eq("same image", qorv.compareImages(black, black, "mse"), 0.0)
    c.eq("widths differ", qorv.compareImages(black, wide, "mae"), float("inf"))
    c.raises("not an image", TypeError, "The attribute value must be an Image", lambda: qorv.compareImages(black, 1, "mae"))
    c.eq("no difference image", qorv.generateDifferenceImage(black, wide, 0.0), None)
    difference = qorv.generateDifferenceImage(black, white, 0.0)
    difference.convertPixelFormat("PIXEL_FORMAT_RGBA_FLOAT32")
    difference.writeOut(ROOT + "/difference.pfm")
    width, height, channels, values = read_pfm(ROOT + "/difference.pfm")
    got = [v * 255 for v in values[:3]]
    c.true("difference pixel", all(abs(g - w) <= 1 for g, w in zip(got, [194, 0, 24])), repr(got))

    gradient = qorv.Image(ROOT + "/gradient.tga")
    copy = gradient.duplicate()
    gradient.flipVertical()
    gradient.writeOut(ROOT + "/flipped.png")
    c.true("duplicate untouched", qorv.compareImages(copy, gradient, "mae") > 0, "")

    c.raises("format code 26", Exception, "invalid pixel format specified", lambda: copy.convertPixelFormat(26))
    c.raises("format name", Exception, "invalid pixel format specified", lambda: copy.convertPixelFormat("BGRA8"))
    same = copy.duplicate()
    same.convertPixelFormat(0)
    c.eq("code 0 is BGRA8", same.getPixelFormat(), "PIXEL_FORMAT_BGRA8")
    c.raises("bad block mode", Exception, "invalid or unsupported block encoding - supported values are 4, 5, 6 and 7",
             lambda: copy.compressBCn(3))
    c.raises("BC6 from BGRA8", Exception, None, lambda: copy.compressBCn(6))
    c.eq("format kept", copy.getPixelFormat(), "PIXEL_FORMAT_BGRA8")
    copy.compressBCn(7)
    c.eq("BC7", copy.getPixelFormat(), "PIXEL_FORMAT_BC7")
    copy.writeOut(ROOT + "/bc7.dds")
    with open(ROOT + "/bc7.dds", "rb") as f:
        header = f.read(148)
    c.eq("DDS magic", header[:4], b"DDS ")
    c.eq("DX10 header", header[84:88], b"DX10")
    c.true("BC7 DXGI format", struct.unpack("<I", header[128:132])[0] in (98, 99), header[128:132].hex())
    c.raises("empty path", FileNotFoundError, "invalid path", lambda: copy.writeOut(""))
    c.raises("path not a string", Exception, "invalid argument - specified path must be a string",
             lambda: copy.writeOut(5))
    c.raises("generateMipmaps needs a bool", TypeError, None, lambda: black.generateMipmaps("x"))


def archives(c):
    tree = ROOT + "/tree"
    os.makedirs(tree + "/sub/deeper")
    with open(tree + "/a.txt", "w") as f:
        f.write("alpha\n")
    with open(tree + "/sub/deeper/b.bin", "wb") as f:
        f.write(bytes(range(256)) * 40)
    c.eq("compressFolder", qorv.compressFolder(tree, ROOT + "/tree.tar.gz"), True)
    c.eq("compressFile", qorv.compressFile(tree + "/a.txt", ROOT + "/a.tar.gz"), True)
    c.eq("missing folder", qorv.compressFolder(ROOT + "/nothing", ROOT + "/nothing.tar.gz"), False)


def main(c):
    images(c)
    archives(c)


harness.run(main)
