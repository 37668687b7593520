#!/usr/bin/env python3
"""Writes small USD files that seed the USD fuzz targets (and serve as examples of
each form the USD layer reads): the committed USDA layers of tests/usd, small layers
with lights, environment markers and preview-surface materials, crate files of a
mesh and a light, and stored USDZ packages (members 64-byte aligned).

    tools/usd/make_usd_corpus.py OUTPUT_FOLDER

Run by hand; the fuzz targets' comments in fuzz/CMakeLists.txt say which to seed."""

import os
import shutil
import struct
import sys
import zipfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

LAYERS = {
    "lights_env.usda": """#usda 1.0
( upAxis = "Z" metersPerUnit = 1 )
def Xform "World" {
    def SphereLight "Key" ( prepend apiSchemas = ["ShapingAPI"] ) {
        float inputs:shaping:cone:angle = 45
        color3f inputs:color = (2, 1, 0.5)
        double3 xformOp:scale = (2, 2, 2)
        uniform token[] xformOpOrder = ["xformOp:scale"]
    }
    def DistantLight "Sun" { float inputs:angle = 0.53 }
    def RectLight "Panel" { bool treatAsPoint = 1 }
    def Xform "Sky" { custom bool qorvSkyGroup = 1
        def DomeLight "Dome" { asset inputs:texture:file = @./sky.hdr@
            float xformOp:rotateY = 30
            uniform token[] xformOpOrder = ["xformOp:rotateY"] }
        def DiskLight "Lamp" {}
    }
    def Xform "Catcher" { custom bool qorvShadowCatcher = 1 custom float qorvRoughness = 0.5 }
    def Xform "Spin" { custom bool qorvTurntable = 1 custom float qorvSpinRate = 90 }
    def Xform "Fog" { custom bool qorvFog = 1 custom float qorvFogDistance = 4 }
    def Xform "Back" { custom bool qorvBackdrop = 1 custom int qorvBackdropMode = 2 }
}
""",
    "materials.usda": """#usda 1.0
def Mesh "Quad" ( prepend apiSchemas = ["MaterialBindingAPI"] ) {
    point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
    int[] faceVertexCounts = [4]
    int[] faceVertexIndices = [0, 1, 2, 3]
    rel material:binding = </Looks/Mat>
}
def Scope "Looks" {
    def Material "Mat" {
        token outputs:surface.connect = </Looks/Mat/S.outputs:surface>
        def Shader "S" {
            uniform token info:id = "UsdPreviewSurface"
            color3f inputs:diffuseColor.connect = </Looks/Mat/NG.outputs:albedo>
            float inputs:roughness.connect = </Looks/Mat/T.outputs:g>
            float inputs:opacity = 0.5
            float inputs:opacityThreshold = 0.3
            color3f inputs:emissiveColor = (2, 1, 0.5)
            int inputs:useSpecularWorkflow = 0
            float inputs:metallic = 1
            float inputs:clearcoat = 1
        }
        def NodeGraph "NG" {
            color3f outputs:albedo.connect = </Looks/Mat/T.outputs:rgb>
        }
        def Shader "T" {
            asset inputs:file = @./albedo.png@
            float4 inputs:scale = (1, 0.5, 1, 1)
            float outputs:g
            float3 outputs:rgb
        }
    }
}
""",
}


def lz4_literals(data):
    """One LZ4 block holding `data` as literals only (valid: the last sequence has no match)."""
    n = len(data)
    out = bytearray([min(n, 15) << 4])
    if n >= 15:
        rest = n - 15
        while rest >= 255:
            out.append(255)
            rest -= 255
        out.append(rest)
    return bytes(out) + data


def crate_compressed(data):
    return b"\0" + lz4_literals(data)  # no chunk count: one block


def crate_ints(values):
    """The crate's integer coding with every delta 32 bits wide, compressed, sized."""
    deltas, prev = [], 0
    for v in values:
        deltas.append((v - prev + 2**31) % 2**32 - 2**31)
        prev = v
    codes = bytes([0xFF]) * ((len(values) * 2 + 7) // 8)
    raw = struct.pack("<i", 0) + codes + b"".join(struct.pack("<i", d) for d in deltas)
    packed = crate_compressed(raw)
    return struct.pack("<Q", len(packed)) + packed


class CrateFile:
    """A crate (version 0.8.0) of prims with typed attribute defaults."""

    SPECIFIER, TOKEN, TOKEN_VECTOR, FLOAT, INT, VEC3F = 42, 11, 41, 8, 3, 24

    def __init__(self):
        self.tokens = [""]  # index 0 stays unused: property elements are negated indices
        self.fields, self.fieldsets, self.specs, self.values = [], [], [], bytearray()
        self.paths = []  # (index, element, jump)

    def token(self, t):
        if t not in self.tokens:
            self.tokens.append(t)
        return self.tokens.index(t)

    @staticmethod
    def rep(kind, payload, inlined=False, array=False):
        return (array << 63) | (inlined << 62) | (kind << 48) | payload

    def value(self, data):
        at = 88 + len(self.values)
        self.values += data
        return at

    def spec(self, path, kind, fields):
        self.specs.append((path, len(self.fieldsets), kind))
        for name, rep in fields:
            self.fields.append((self.token(name), rep))
            self.fieldsets.append(len(self.fields) - 1)
        self.fieldsets.append(0xFFFFFFFF)

    def tokens_value(self, names):
        return self.value(struct.pack("<Q", len(names)) + b"".join(struct.pack("<I", self.token(n)) for n in names))

    def bytes(self):
        text = b"".join(t.encode() + b"\0" for t in self.tokens)
        packed = crate_compressed(text)
        sections = {
            "TOKENS": struct.pack("<QQQ", len(self.tokens), len(text), len(packed)) + packed,
            "STRINGS": struct.pack("<Q", 0),
        }
        reps = crate_compressed(b"".join(struct.pack("<Q", r) for _, r in self.fields))
        sections["FIELDS"] = (struct.pack("<Q", len(self.fields)) + crate_ints([t for t, _ in self.fields]) +
                              struct.pack("<Q", len(reps)) + reps)
        sections["FIELDSETS"] = struct.pack("<Q", len(self.fieldsets)) + crate_ints(self.fieldsets)
        sections["PATHS"] = (struct.pack("<QQ", len(self.paths), len(self.paths)) +
                             crate_ints([p[0] for p in self.paths]) + crate_ints([p[1] for p in self.paths]) +
                             crate_ints([p[2] for p in self.paths]))
        sections["SPECS"] = (struct.pack("<Q", len(self.specs)) + crate_ints([s[0] for s in self.specs]) +
                             crate_ints([s[1] for s in self.specs]) + crate_ints([s[2] for s in self.specs]))
        out = bytearray(b"PXR-USDC" + bytes([0, 8, 0]) + bytes(5) + bytes(72)) + self.values
        toc = bytearray(struct.pack("<Q", len(sections)))
        for name, body in sections.items():
            toc += name.encode().ljust(16, b"\0") + struct.pack("<QQ", len(out), len(body))
            out += body
        out[16:24] = struct.pack("<Q", len(out))
        return bytes(out + toc)


def cube_crate():
    c = CrateFile()
    t = c.token
    # Paths: 0 "/", 1 "/Cube", 2-4 its attributes, 5 "/Light", 6 its intensity.
    c.paths = [(0, 0, -1), (1, t("Cube"), 4), (2, -t("points"), 0), (3, -t("faceVertexCounts"), 0),
               (4, -t("faceVertexIndices"), -2), (5, t("Light"), -1), (6, -t("inputs:intensity"), -2)]
    c.spec(0, 7, [("upAxis", c.rep(c.TOKEN, t("Y"), inlined=True)),
                  ("primChildren", c.rep(c.TOKEN_VECTOR, c.tokens_value(["Cube", "Light"])))])
    c.spec(1, 6, [("specifier", c.rep(c.SPECIFIER, 0, inlined=True)), ("typeName", c.rep(c.TOKEN, t("Mesh"), inlined=True)),
                  ("properties", c.rep(c.TOKEN_VECTOR, c.tokens_value(["points", "faceVertexCounts", "faceVertexIndices"])))])
    corners = [(x, y, z) for z in (0, 1) for y in (0, 1) for x in (0, 1)]
    points = struct.pack("<Q", 8) + b"".join(struct.pack("<3f", *p) for p in corners)
    faces = [0, 1, 3, 2, 4, 6, 7, 5, 0, 4, 5, 1, 2, 3, 7, 6, 0, 2, 6, 4, 1, 5, 7, 3]
    c.spec(2, 1, [("typeName", c.rep(c.TOKEN, t("point3f[]"), inlined=True)),
                  ("default", c.rep(c.VEC3F, c.value(points), array=True))])
    c.spec(3, 1, [("typeName", c.rep(c.TOKEN, t("int[]"), inlined=True)),
                  ("default", c.rep(c.INT, c.value(struct.pack("<Q6i", 6, *[4] * 6)), array=True))])
    c.spec(4, 1, [("typeName", c.rep(c.TOKEN, t("int[]"), inlined=True)),
                  ("default", c.rep(c.INT, c.value(struct.pack("<Q", 24) + struct.pack("<24i", *faces)), array=True))])
    c.spec(5, 6, [("specifier", c.rep(c.SPECIFIER, 0, inlined=True)), ("typeName", c.rep(c.TOKEN, t("SphereLight"), inlined=True))])
    c.spec(6, 1, [("typeName", c.rep(c.TOKEN, t("float"), inlined=True)),
                  ("default", c.rep(c.FLOAT, struct.unpack("<I", struct.pack("<f", 2.0))[0], inlined=True))])
    return c.bytes()


def package(path, members):
    """A USDZ package: stored members, each one's data 64-byte aligned by padding the
    local header's extra field."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for name, data in members:
            info = zipfile.ZipInfo(name)
            offset = z.fp.tell() + 30 + len(name.encode())
            pad = (64 - (offset + 4) % 64) % 64
            info.extra = struct.pack("<HH", 0x1986, pad) + bytes(pad)
            z.writestr(info, data)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    layers = dict(LAYERS)
    for name in sorted(os.listdir(os.path.join(REPO, "tests", "usd"))):
        if name.endswith(".usda"):
            with open(os.path.join(REPO, "tests", "usd", name)) as f:
                layers[name] = f.read()
    for name, text in layers.items():
        with open(os.path.join(out, name), "w") as f:
            f.write(text)
    crate = cube_crate()
    with open(os.path.join(out, "cube.usdc"), "wb") as f:
        f.write(crate)
    package(os.path.join(out, "materials.usdz"), [("materials.usda", layers["materials.usda"].encode()),
                                                   ("albedo.png", b"\x89PNG\r\n\x1a\n")])
    package(os.path.join(out, "cube.usdz"), [("cube.usdc", crate)])
    print("wrote %d files into %s" % (len(layers) + 3, out))


if __name__ == "__main__":
    main()
