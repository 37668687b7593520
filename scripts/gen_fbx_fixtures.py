#!/usr/bin/env python3
"""Writes the FBX test fixtures into a folder: binary 7400 and 7500 and ASCII 7.x scenes.

Usage: gen_fbx_fixtures.py OUTPUT_FOLDER

The files are built from the format's documented structure with the standard library
only (zlib for compressed arrays), so tests need no 3D application. Each scene is one
tree of (name, properties, children) written in every encoding asked for it.
"""

import base64
import os
import struct
import sys
import zlib


# ---- typed values -------------------------------------------------------------------

class V:
    """A typed property value: code is the binary type letter."""

    def __init__(self, code, value):
        self.code = code
        self.value = value


def I(v): return V('I', v)
def L(v): return V('L', v)
def D(v): return V('D', v)
def F(v): return V('F', v)
def C(v): return V('C', v)
def Y(v): return V('Y', v)
def S(v): return V('S', v)
def R(v): return V('R', v)
def Ad(values): return V('d', list(values))
def Af(values): return V('f', list(values))
def Ai(values): return V('i', list(values))
def Al(values): return V('l', list(values))


class Name:
    """An object name: "Name\\x00\\x01Class" in binary files, "Class::Name" in ASCII."""

    def __init__(self, cls, name):
        self.cls = cls
        self.name = name


def node(name, *props, children=None):
    return (name, list(props), list(children or []))


# ---- binary -------------------------------------------------------------------------

MAGIC = b"Kaydara FBX Binary  \x00\x1a\x00"
FOOTER_ID = bytes([0xfa, 0xbc, 0xab, 0x09, 0xd0, 0xc8, 0xd4, 0x66, 0xb1, 0x76, 0xfb, 0x83, 0x1c, 0xf7, 0x26, 0x7e])
FOOTER_MAGIC = bytes([0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e, 0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b])
ARRAY_FORMATS = {'d': '<%dd', 'f': '<%df', 'i': '<%di', 'l': '<%dq', 'b': '<%dB', 'c': '<%dB'}


def binary_property(v, compress):
    if isinstance(v, Name):
        data = v.name.encode() + b"\x00\x01" + v.cls.encode()
        return b'S' + struct.pack('<I', len(data)) + data
    if isinstance(v, str):
        v = S(v)
    elif isinstance(v, bool):
        v = C(v)
    elif isinstance(v, int):
        v = L(v)
    elif isinstance(v, float):
        v = D(v)
    c = v.code
    if c == 'Y':
        return b'Y' + struct.pack('<h', v.value)
    if c == 'C':
        return b'C' + struct.pack('<B', 1 if v.value else 0)
    if c == 'I':
        return b'I' + struct.pack('<i', v.value)
    if c == 'F':
        return b'F' + struct.pack('<f', v.value)
    if c == 'D':
        return b'D' + struct.pack('<d', v.value)
    if c == 'L':
        return b'L' + struct.pack('<q', v.value)
    if c in 'SR':
        data = v.value.encode() if isinstance(v.value, str) else bytes(v.value)
        return c.encode() + struct.pack('<I', len(data)) + data
    raw = struct.pack(ARRAY_FORMATS[c] % len(v.value), *v.value)
    if compress and len(v.value) > 4:
        packed = zlib.compress(raw)
        return c.encode() + struct.pack('<III', len(v.value), 1, len(packed)) + packed
    return c.encode() + struct.pack('<III', len(v.value), 0, len(raw)) + raw


def binary_record(out, n, wide, nulls, compress):
    name, props, children = n
    head = len(out)
    field = '<Q' if wide else '<I'
    width = 8 if wide else 4
    out += b'\x00' * (3 * width)
    out += struct.pack('<B', len(name)) + name.encode()
    body = b''.join(binary_property(p, compress) for p in props)
    struct.pack_into(field, out, head + width, len(props))
    struct.pack_into(field, out, head + 2 * width, len(body))
    out += body
    for c in children:
        binary_record(out, c, wide, nulls, compress)
    if nulls and (children or not props):
        out += b'\x00' * (3 * width + 1)
    struct.pack_into(field, out, head, len(out))


def write_binary(path, tree, version, nulls=True, compress=True):
    wide = version >= 7500
    out = bytearray(MAGIC + struct.pack('<I', version))
    for n in tree:
        binary_record(out, n, wide, nulls, compress)
    if nulls:
        out += b'\x00' * (25 if wide else 13)
    out += FOOTER_ID + b'\x00' * 4
    out += b'\x00' * ((16 - len(out) % 16) % 16)
    out += struct.pack('<I', version) + b'\x00' * 120 + FOOTER_MAGIC
    with open(path, 'wb') as f:
        f.write(out)


# ---- ASCII --------------------------------------------------------------------------

def number_text(x):
    if isinstance(x, bool):
        return '1' if x else '0'
    if isinstance(x, int):
        return str(x)
    return repr(float(x))


def ascii_value(v):
    if isinstance(v, Name):
        return '"%s::%s"' % (v.cls, v.name)
    if isinstance(v, str):
        return '"%s"' % v.replace('"', '&quot;')
    if isinstance(v, V):
        if v.code in 'SR':
            return ascii_value(v.value if isinstance(v.value, str) else v.value.decode())
        if v.code == 'C':
            return 'T' if v.value else 'F'
        return number_text(v.value)
    return number_text(v)


def ascii_node(lines, n, depth):
    name, props, children = n
    pad = '\t' * depth
    raw = [p for p in props if isinstance(p, V) and p.code == 'R' and isinstance(p.value, bytes)]
    if raw:
        # Bytes as base64 strings after an empty first value, one part a line.
        text = base64.b64encode(raw[0].value).decode()
        parts = [text[i:i + 40] for i in range(0, len(text), 40)]
        lines.append('%s%s: , ' % (pad, name))
        lines.append(',\n'.join('%s\t"%s"' % (pad, part) for part in parts))
        return
    arrays = [p for p in props if isinstance(p, V) and p.code in 'dfilbc']
    if arrays:
        values = arrays[0].value
        lines.append('%s%s: *%d {' % (pad, name, len(values)))
        text = ','.join(number_text(x) for x in values)
        lines.append('%s\ta: %s' % (pad, text))
        lines.append('%s}' % pad)
        return
    head = '%s%s: %s' % (pad, name, ', '.join(ascii_value(p) for p in props))
    if children:
        lines.append(head.rstrip() + ' {')
        for c in children:
            ascii_node(lines, c, depth + 1)
        lines.append('%s}' % pad)
    else:
        lines.append(head.rstrip())


def write_ascii(path, tree, version):
    lines = ['; FBX %d.%d.%d project file' % (version // 1000, version // 100 % 10, version // 10 % 10),
             '; ----------------------------------------------------', '']
    for n in tree:
        ascii_node(lines, n, 0)
        lines.append('')
    with open(path, 'w') as f:
        f.write('\n'.join(lines))


# ---- scene building -----------------------------------------------------------------

def P(name, type_name, label, flags, *values):
    return node('P', name, type_name, label, flags, *values)


def header(version):
    return [
        node('FBXHeaderExtension', children=[
            node('FBXHeaderVersion', I(1003)),
            node('FBXVersion', I(version)),
            node('Creator', 'lantrix fixture generator'),
        ]),
    ]


def global_settings(up_axis=1, up_sign=1, front_axis=2, front_sign=1, coord_axis=0, coord_sign=1,
                    unit=1.0, time_mode=None, custom_rate=None, span=None):
    props = [
        P('UpAxis', 'int', 'Integer', '', I(up_axis)),
        P('UpAxisSign', 'int', 'Integer', '', I(up_sign)),
        P('FrontAxis', 'int', 'Integer', '', I(front_axis)),
        P('FrontAxisSign', 'int', 'Integer', '', I(front_sign)),
        P('CoordAxis', 'int', 'Integer', '', I(coord_axis)),
        P('CoordAxisSign', 'int', 'Integer', '', I(coord_sign)),
        P('UnitScaleFactor', 'double', 'Number', '', D(unit)),
    ]
    if time_mode is not None:
        props.append(P('TimeMode', 'enum', '', '', I(time_mode)))
    if custom_rate is not None:
        props.append(P('CustomFrameRate', 'double', 'Number', '', D(custom_rate)))
    if span is not None:
        props.append(P('TimeSpanStart', 'KTime', 'Time', '', L(span[0])))
        props.append(P('TimeSpanStop', 'KTime', 'Time', '', L(span[1])))
    return node('GlobalSettings', children=[node('Version', I(1000)), node('Properties70', children=props)])


def model_template():
    # RotationOrder 4 differs from the format's default, so tests see which level answered.
    return node('ObjectType', 'Model', children=[
        node('Count', I(1)),
        node('PropertyTemplate', 'FbxNode', children=[node('Properties70', children=[
            P('Lcl Scaling', 'Lcl Scaling', '', 'A', D(1.0), D(1.0), D(1.0)),
            P('RotationOrder', 'enum', '', '', I(4)),
            P('Visibility', 'Visibility', '', 'A', D(1.0)),
        ])]),
    ])


def attribute_templates():
    # Two templates for one class: each attribute must get the one of its subclass.
    return node('ObjectType', 'NodeAttribute', children=[
        node('Count', I(2)),
        node('PropertyTemplate', 'FbxCamera', children=[node('Properties70', children=[
            P('FilmWidth', 'double', 'Number', '', D(1.5)),
        ])]),
        node('PropertyTemplate', 'FbxLight', children=[node('Properties70', children=[
            P('DecayStart', 'Number', '', 'A', D(7.0)),
        ])]),
    ])


CUBE_POINTS = [-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1]
CUBE_QUADS = [(0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7)]
CUBE_NORMALS = [(0, 0, -1), (0, 0, 1), (0, -1, 0), (1, 0, 0), (0, 1, 0), (-1, 0, 0)]


def polygon_vertex_index(polys):
    out = []
    for poly in polys:
        out += list(poly[:-1]) + [-poly[-1] - 1]
    return out


def cube_geometry(uid):
    normals = []
    for k, _ in enumerate(CUBE_QUADS):
        normals += list(CUBE_NORMALS[k]) * 4
    return node('Geometry', L(uid), Name('Geometry', 'Cube'), 'Mesh', children=[
        node('Vertices', Ad(float(x) for x in CUBE_POINTS)),
        node('PolygonVertexIndex', Ai(polygon_vertex_index(CUBE_QUADS))),
        node('GeometryVersion', I(124)),
        node('LayerElementNormal', I(0), children=[
            node('Version', I(102)),
            node('Name', ''),
            node('MappingInformationType', 'ByPolygonVertex'),
            node('ReferenceInformationType', 'Direct'),
            node('Normals', Ad(float(x) for x in normals)),
        ]),
        node('Layer', I(0), children=[
            node('Version', I(100)),
            node('LayerElement', children=[node('Type', 'LayerElementNormal'), node('TypedIndex', I(0))]),
        ]),
    ])


def placement(translation, scale, z_up, metres):
    """Node properties that put a node at a Y-up centimetre translation and scale.

    Z-up files hold their nodes turned by +90 degrees about X (the axis conversion turns
    them back) and translations as (x, -z, y); metre files hold translations / 100 and the
    cube's scale / 100 (the unit conversion scales them back)."""
    x, y, z = translation
    if z_up:
        x, y, z = x, -z, y
    k = 0.01 if metres else 1.0
    props = [P('Lcl Translation', 'Lcl Translation', '', 'A', D(x * k), D(y * k), D(z * k))]
    if z_up:
        props.append(P('Lcl Rotation', 'Lcl Rotation', '', 'A', D(90.0), D(0.0), D(0.0)))
    # Only the cube's scale stands for units (its 2-unit mesh is 200 cm); lights and
    # cameras keep scale 1 whatever the unit.
    if scale != 1.0:
        s = scale * k
        props.append(P('Lcl Scaling', 'Lcl Scaling', '', 'A', D(s), D(s), D(s)))
    return props


def cube_scene(version, z_up=False, metres=False):
    geometry, model, light, camera = 1000, 2000, 3000, 4000
    axes = dict(up_axis=2, front_axis=1, front_sign=-1) if z_up else {}
    return header(version) + [
        global_settings(unit=100.0 if metres else 1.0, **axes),
        node('Definitions', children=[node('Version', I(100)), node('Count', I(3)), model_template(),
                                      attribute_templates()]),
        node('Objects', children=[
            cube_geometry(geometry),
            node('Model', L(model), Name('Model', 'Cube'), 'Mesh', children=[
                node('Version', I(232)),
                node('Properties70', children=placement((0.0, 0.0, 0.0), 100.0, z_up, metres)),
            ]),
            node('NodeAttribute', L(light + 1), Name('NodeAttribute', 'Light'), 'Light', children=[
                node('Properties70', children=[P('Intensity', 'Number', '', 'A', D(100.0))]),
            ]),
            node('Model', L(light), Name('Model', 'Light'), 'Light', children=[
                node('Properties70', children=placement((407.6, 100.5, -590.4), 1.0, z_up, metres)),
            ]),
            node('NodeAttribute', L(camera + 1), Name('NodeAttribute', 'Camera'), 'Camera', children=[
                node('Properties70', children=[P('FocalLength', 'Number', '', 'A', D(50.0))]),
            ]),
            node('Model', L(camera), Name('Model', 'Camera'), 'Camera', children=[
                node('Properties70', children=placement((735.9, -685.8, 495.8), 1.0, z_up, metres) + [
                    P('Visibility', 'Visibility', '', 'A', D(0.0)),
                ]),
            ]),
        ]),
        node('Connections', children=[
            node('C', 'OO', L(geometry), L(model)),
            node('C', 'OO', L(model), L(0)),
            node('C', 'OO', L(light + 1), L(light)),
            node('C', 'OO', L(light), L(0)),
            node('C', 'OO', L(camera + 1), L(camera)),
            node('C', 'OO', L(camera), L(0)),
        ]),
    ]


def png_bytes(width, height, rgb):
    """A small RGB PNG of one colour, from the standard library only."""
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    rows = b''.join(b'\x00' + bytes(rgb) * width for _ in range(height))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


EMBEDDED_PNG = png_bytes(2, 2, (200, 40, 10))


def embedded_scene(version):
    """The cube with a material whose diffuse texture names a file that is not beside
    the model ("painted.png") and embeds its image in a clip."""
    geometry, model, material, texture, clip = 1000, 2000, 5000, 5100, 5200
    return header(version) + [
        global_settings(),
        node('Objects', children=[
            cube_geometry(geometry),
            node('Model', L(model), Name('Model', 'Cube'), 'Mesh', children=[node('Version', I(232))]),
            node('Material', L(material), Name('Material', 'Painted'), '', children=[
                node('ShadingModel', 'phong'),
                node('Properties70', children=[P('DiffuseColor', 'Color', '', 'A', D(1.0), D(1.0), D(1.0))]),
            ]),
            node('Texture', L(texture), Name('Texture', 'PaintedTexture'), '', children=[
                node('FileName', 'C:\\textures\\painted.png'),
                node('RelativeFilename', 'textures\\painted.png'),
            ]),
            node('Video', L(clip), Name('Video', 'PaintedClip'), 'Clip', children=[
                node('Type', 'Clip'),
                node('Filename', 'C:\\textures\\painted.png'),
                node('RelativeFilename', 'textures\\painted.png'),
                node('Content', R(EMBEDDED_PNG)),
            ]),
        ]),
        node('Connections', children=[
            node('C', 'OO', L(geometry), L(model)),
            node('C', 'OO', L(material), L(model)),
            node('C', 'OP', L(texture), L(material), 'DiffuseColor'),
            node('C', 'OO', L(clip), L(texture)),
            node('C', 'OO', L(model), L(0)),
        ]),
    ]


def cycle_scene(version):
    # Two models parented to each other, a third hung below them, a fourth parented to
    # itself and a link from an unknown id: the graph must break both loops and still
    # list every model once.
    return header(version) + [
        global_settings(),
        node('Objects', children=[
            node('Model', L(10), Name('Model', 'A'), 'Null'),
            node('Model', L(11), Name('Model', 'B'), 'Null'),
            node('Model', L(12), Name('Model', 'C'), 'Null'),
            node('Model', L(13), Name('Model', 'D'), 'Null'),
        ]),
        node('Connections', children=[
            node('C', 'OO', L(10), L(11)),
            node('C', 'OO', L(11), L(10)),
            node('C', 'OO', L(12), L(11)),
            node('C', 'OO', L(13), L(13)),
            node('C', 'OO', L(99), L(10)),
        ]),
    ]


SECOND = 46186158000


def mesh_geometry(uid, name, points, polys):
    return node('Geometry', L(uid), Name('Geometry', name), 'Mesh', children=[
        node('Vertices', Ad(float(x) for x in points)),
        node('PolygonVertexIndex', Ai(polygon_vertex_index(polys))),
    ])


def stack_nodes(stack, layer, name, seconds):
    return [
        node('AnimationStack', L(stack), Name('AnimStack', name), '', children=[node('Properties70', children=[
            P('LocalStart', 'KTime', 'Time', '', L(0)),
            P('LocalStop', 'KTime', 'Time', '', L(int(seconds * SECOND))),
        ])]),
        node('AnimationLayer', L(layer), Name('AnimLayer', 'BaseLayer'), ''),
    ]


def linear_curve(uid, times, values):
    return node('AnimationCurve', L(uid), Name('AnimCurve', ''), '', children=[
        node('Default', D(0.0)),
        node('KeyTime', Al(int(t * SECOND) for t in times)),
        node('KeyValueFloat', Af(values)),
        node('KeyAttrFlags', Ai([0x4])),
        node('KeyAttrDataFloat', Af([0.0, 0.0, 0.0, 0.0])),
        node('KeyAttrRefCount', Ai([len(times)])),
    ])


def rig_scene(version):
    # A strip of four quads (10 control points, y from 0 to 4) bound to two bones, the lower
    # six points to "Bone1" and the upper four to "Bone2", each with weight 1 (a rigid skin);
    # Bone2 turns from 0 to 90 degrees about Z over 2 s at 30 fps (61 frames).
    points = []
    for y in range(5):
        points += [-1, y, 0, 1, y, 0]
    polys = [(2 * k, 2 * k + 1, 2 * k + 3, 2 * k + 2) for k in range(4)]
    return header(version) + [
        global_settings(time_mode=6),
        node('Objects', children=[
            mesh_geometry(100, 'Body', points, polys),
            node('Model', L(101), Name('Model', 'Body'), 'Mesh'),
            node('Model', L(199), Name('Model', 'Rig'), 'Null'),
            node('Model', L(200), Name('Model', 'Bone1'), 'LimbNode'),
            node('Model', L(201), Name('Model', 'Bone2'), 'LimbNode', children=[node('Properties70', children=[
                P('Lcl Translation', 'Lcl Translation', '', 'A', D(0.0), D(2.0), D(0.0)),
            ])]),
            node('Deformer', L(300), Name('Deformer', 'Skin'), 'Skin'),
            node('Deformer', L(301), Name('SubDeformer', 'Bone1'), 'Cluster', children=[
                node('Indexes', Ai(range(6))), node('Weights', Ad([1.0] * 6)),
                node('Transform', Ad([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1])),
                node('TransformLink', Ad([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1])),
            ]),
            node('Deformer', L(302), Name('SubDeformer', 'Bone2'), 'Cluster', children=[
                node('Indexes', Ai(range(6, 10))), node('Weights', Ad([1.0] * 4)),
                node('Transform', Ad([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1])),
                node('TransformLink', Ad([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1])),
            ]),
        ] + stack_nodes(400, 401, 'Rig|RigAction', 2.0) + [
            node('AnimationCurveNode', L(402), Name('AnimCurveNode', 'R'), '', children=[node('Properties70', children=[
                P('d|X', 'Number', '', 'A', D(0.0)), P('d|Y', 'Number', '', 'A', D(0.0)), P('d|Z', 'Number', '', 'A', D(0.0)),
            ])]),
            linear_curve(403, [0.0, 2.0], [0.0, 90.0]),
        ]),
        node('Connections', children=[
            node('C', 'OO', L(100), L(101)), node('C', 'OO', L(101), L(0)),
            node('C', 'OO', L(199), L(0)), node('C', 'OO', L(200), L(199)), node('C', 'OO', L(201), L(200)),
            node('C', 'OO', L(300), L(100)), node('C', 'OO', L(301), L(300)), node('C', 'OO', L(302), L(300)),
            node('C', 'OO', L(200), L(301)), node('C', 'OO', L(201), L(302)),
            node('C', 'OO', L(401), L(400)), node('C', 'OO', L(402), L(401)),
            node('C', 'OP', L(402), L(201), 'Lcl Rotation'), node('C', 'OP', L(403), L(402), 'd|Z'),
        ]),
    ]


def shape_scene(version):
    # A 10 x 10 grid of control points (81 quads) with one shape key moving 10 of the 100
    # points up by 1; its weight goes from 0 to 100 over 2 s at 30 fps.
    points = []
    for y in range(10):
        for x in range(10):
            points += [x, y, 0]
    polys = [(y * 10 + x, y * 10 + x + 1, y * 10 + x + 11, y * 10 + x + 10) for y in range(9) for x in range(9)]
    moved = list(range(0, 100, 10))
    return header(version) + [
        global_settings(time_mode=6),
        node('Objects', children=[
            mesh_geometry(100, 'Face', points, polys),
            node('Model', L(101), Name('Model', 'Face'), 'Mesh'),
            node('Deformer', L(500), Name('Deformer', 'Shapes'), 'BlendShape'),
            node('Deformer', L(501), Name('SubDeformer', 'Smile'), 'BlendShapeChannel', children=[
                node('DeformPercent', D(0.0)), node('FullWeights', Ad([100.0])),
            ]),
            node('Geometry', L(502), Name('Geometry', 'Smile'), 'Shape', children=[
                node('Indexes', Ai(moved)), node('Vertices', Ad([0.0, 0.0, 1.0] * len(moved))),
            ]),
        ] + stack_nodes(600, 601, 'Face|Smile', 2.0) + [
            node('AnimationCurveNode', L(602), Name('AnimCurveNode', 'DeformPercent'), '', children=[
                node('Properties70', children=[P('d|DeformPercent', 'Number', '', 'A', D(0.0))])]),
            linear_curve(603, [0.0, 2.0], [0.0, 100.0]),
        ]),
        node('Connections', children=[
            node('C', 'OO', L(100), L(101)), node('C', 'OO', L(101), L(0)),
            node('C', 'OO', L(500), L(100)), node('C', 'OO', L(501), L(500)), node('C', 'OO', L(502), L(501)),
            node('C', 'OO', L(601), L(600)), node('C', 'OO', L(602), L(601)),
            node('C', 'OP', L(602), L(501), 'DeformPercent'), node('C', 'OP', L(603), L(602), 'd|DeformPercent'),
        ]),
    ]


# The skinned rig: Z-up, a "Rig" null holding "Bone1" and its child "Bone2", a strip of
# quads skinned to both with blended weights in the middle row. Bone1 moves and turns about
# Z, Bone2 turns about X; both linearly over 2 s at 30 fps (61 frames).
SKIN_RIG_TRANSLATION = (1.0, 0.0, 0.5)
SKIN_BODY_TRANSLATION = (1.0, 0.0, 0.5)
SKIN_BONE2_TRANSLATION = (0.0, 2.0, 0.0)
SKIN_BONE1_MOVE = ((0.0, 0.0, 0.0), (0.0, 0.0, 1.0))  # Lcl Translation at 0 s and at 2 s
SKIN_BONE1_TURN = (0.0, 30.0)                           # Lcl Rotation Z
SKIN_BONE2_TURN = (0.0, 90.0)                           # Lcl Rotation X
SKIN_REFERENCE_FRAME = 30


def skin_points():
    points = []
    for y in range(5):
        points += [-1.0, float(y), 0.0, 1.0, float(y), 0.0]
    return points


def skin_weights(rigid):
    """(Bone1 weights, Bone2 weights) per control point: rows 0-1 on Bone1, row 2 shared,
    rows 3-4 on Bone2; a rigid skin puts every point fully on Bone1."""
    if rigid:
        return [1.0] * 10, [0.0] * 10
    w1 = [1.0, 1.0, 1.0, 1.0, 0.25, 0.25, 0.0, 0.0, 0.0, 0.0]
    return w1, [1.0 - w for w in w1]


def numpy_trs(t, r_degrees, s=(1.0, 1.0, 1.0)):
    import numpy as np
    rx, ry, rz = np.radians(r_degrees)
    x = np.array([[1, 0, 0], [0, np.cos(rx), -np.sin(rx)], [0, np.sin(rx), np.cos(rx)]])
    y = np.array([[np.cos(ry), 0, np.sin(ry)], [0, 1, 0], [-np.sin(ry), 0, np.cos(ry)]])
    z = np.array([[np.cos(rz), -np.sin(rz), 0], [np.sin(rz), np.cos(rz), 0], [0, 0, 1]])
    m = np.eye(4)
    m[:3, :3] = z @ y @ x @ np.diag(s)
    m[:3, 3] = t
    return m


def skin_bone_globals(seconds):
    """Rig, Bone1 and Bone2 globals (file axes) at a time, the curves being linear."""
    import numpy as np
    k = seconds / 2.0
    move = np.array(SKIN_BONE1_MOVE[0]) * (1 - k) + np.array(SKIN_BONE1_MOVE[1]) * k
    rig = numpy_trs(SKIN_RIG_TRANSLATION, (0, 0, 0))
    bone1 = rig @ numpy_trs(move, (0, 0, SKIN_BONE1_TURN[0] * (1 - k) + SKIN_BONE1_TURN[1] * k))
    bone2 = bone1 @ numpy_trs(SKIN_BONE2_TRANSLATION, (SKIN_BONE2_TURN[0] * (1 - k) + SKIN_BONE2_TURN[1] * k, 0, 0))
    return rig, bone1, bone2


def column_major(m):
    return [float(m[r, c]) for c in range(4) for r in range(4)]


def skin_scene(version, rigid=False, shaped=False):
    # shaped: a shape key on the body as well, moving the top row (points 8 and 9) out by
    # half a unit along file Y; its weight goes from 0 to 100 over the same 2 s.
    _, bind1, bind2 = skin_bone_globals(0.0)
    body = numpy_trs(SKIN_BODY_TRANSLATION, (0, 0, 0))
    w1, w2 = skin_weights(rigid)
    polys = [(2 * k, 2 * k + 1, 2 * k + 3, 2 * k + 2) for k in range(4)]

    def cluster(uid, name, weights, bind):
        used = [i for i, w in enumerate(weights) if w > 0]
        return node('Deformer', L(uid), Name('SubDeformer', name), 'Cluster', children=[
            node('Indexes', Ai(used)), node('Weights', Ad([weights[i] for i in used])),
            node('Transform', Ad(column_major(body))), node('TransformLink', Ad(column_major(bind))),
        ])

    def curve_node(uid, name, values):
        return node('AnimationCurveNode', L(uid), Name('AnimCurveNode', name), '', children=[
            node('Properties70', children=[P('d|' + a, 'Number', '', 'A', D(v)) for a, v in zip('XYZ', values)])])

    if rigid:
        # Bound half a unit below where Bone1 stands at the first frame (file Z is up).
        bind1 = bind1.copy()
        bind1[2, 3] -= 0.5
    clusters = [cluster(301, 'Bone1', w1, bind1)]
    links = [node('C', 'OO', L(301), L(300)), node('C', 'OO', L(200), L(301))]
    if not rigid:
        clusters.append(cluster(302, 'Bone2', w2, bind2))
        links += [node('C', 'OO', L(302), L(300)), node('C', 'OO', L(201), L(302))]
    shape_objects, shape_links = [], []
    if shaped:
        shape_objects = [
            node('Deformer', L(500), Name('Deformer', 'Shapes'), 'BlendShape'),
            node('Deformer', L(501), Name('SubDeformer', 'Flare'), 'BlendShapeChannel', children=[
                node('DeformPercent', D(0.0)), node('FullWeights', Ad([100.0])),
            ]),
            node('Geometry', L(502), Name('Geometry', 'Flare'), 'Shape', children=[
                node('Indexes', Ai([8, 9])), node('Vertices', Ad([0.0, 0.5, 0.0] * 2)),
            ]),
            node('AnimationCurveNode', L(602), Name('AnimCurveNode', 'DeformPercent'), '', children=[
                node('Properties70', children=[P('d|DeformPercent', 'Number', '', 'A', D(0.0))])]),
            linear_curve(603, [0.0, 2.0], [0.0, 100.0]),
        ]
        shape_links = [
            node('C', 'OO', L(500), L(100)), node('C', 'OO', L(501), L(500)), node('C', 'OO', L(502), L(501)),
            node('C', 'OO', L(602), L(401)),
            node('C', 'OP', L(602), L(501), 'DeformPercent'), node('C', 'OP', L(603), L(602), 'd|DeformPercent'),
        ]
    m0, m1 = SKIN_BONE1_MOVE
    return header(version) + [
        global_settings(up_axis=2, front_axis=1, front_sign=-1, time_mode=6),
        node('Objects', children=[
            mesh_geometry(100, 'Body', skin_points(), polys),
            node('Model', L(101), Name('Model', 'Body'), 'Mesh', children=[node('Properties70', children=[
                P('Lcl Translation', 'Lcl Translation', '', 'A', *[D(v) for v in SKIN_BODY_TRANSLATION])])]),
            node('Model', L(199), Name('Model', 'Rig'), 'Null', children=[node('Properties70', children=[
                P('Lcl Translation', 'Lcl Translation', '', 'A', *[D(v) for v in SKIN_RIG_TRANSLATION])])]),
            node('Model', L(200), Name('Model', 'Bone1'), 'LimbNode'),
            node('Model', L(201), Name('Model', 'Bone2'), 'LimbNode', children=[node('Properties70', children=[
                P('Lcl Translation', 'Lcl Translation', '', 'A', *[D(v) for v in SKIN_BONE2_TRANSLATION])])]),
            node('Deformer', L(300), Name('Deformer', 'Skin'), 'Skin'),
            # Attributes, so a full-scene import makes objects for the rig and the bones too.
            node('NodeAttribute', L(210), Name('NodeAttribute', 'Rig'), 'Null'),
            node('NodeAttribute', L(211), Name('NodeAttribute', 'Bone1'), 'LimbNode'),
            node('NodeAttribute', L(212), Name('NodeAttribute', 'Bone2'), 'LimbNode'),
        ] + clusters + stack_nodes(400, 401, 'Rig|RigAction', 2.0) + [
            curve_node(402, 'T', m0), linear_curve(403, [0.0, 2.0], [m0[2], m1[2]]),
            curve_node(404, 'R', (0.0, 0.0, 0.0)), linear_curve(405, [0.0, 2.0], list(SKIN_BONE1_TURN)),
            curve_node(406, 'R', (0.0, 0.0, 0.0)), linear_curve(407, [0.0, 2.0], list(SKIN_BONE2_TURN)),
        ] + shape_objects),
        node('Connections', children=[
            node('C', 'OO', L(100), L(101)), node('C', 'OO', L(101), L(0)),
            node('C', 'OO', L(199), L(0)), node('C', 'OO', L(200), L(199)), node('C', 'OO', L(201), L(200)),
            node('C', 'OO', L(300), L(100)),
            node('C', 'OO', L(210), L(199)), node('C', 'OO', L(211), L(200)), node('C', 'OO', L(212), L(201)),
        ] + links + [
            node('C', 'OO', L(401), L(400)),
            node('C', 'OO', L(402), L(401)), node('C', 'OP', L(402), L(200), 'Lcl Translation'),
            node('C', 'OP', L(403), L(402), 'd|Z'),
            node('C', 'OO', L(404), L(401)), node('C', 'OP', L(404), L(200), 'Lcl Rotation'),
            node('C', 'OP', L(405), L(404), 'd|Z'),
            node('C', 'OO', L(406), L(401)), node('C', 'OP', L(406), L(201), 'Lcl Rotation'),
            node('C', 'OP', L(407), L(406), 'd|X'),
        ] + shape_links),
    ]


def write_skin_reference(path):
    """The skinned rig's control points at the reference frame, in file axes, one "x y z"
    line per control point: each point carried by its bones' motion since bind time
    (global now . bind global^-1 . mesh bind), blended by its weights."""
    import numpy as np
    _, bind1, bind2 = skin_bone_globals(0.0)
    _, now1, now2 = skin_bone_globals(SKIN_REFERENCE_FRAME / 30.0)
    body = numpy_trs(SKIN_BODY_TRANSLATION, (0, 0, 0))
    w1, w2 = skin_weights(False)
    move1 = now1 @ np.linalg.inv(bind1) @ body
    move2 = now2 @ np.linalg.inv(bind2) @ body
    points = np.array(skin_points()).reshape(-1, 3)
    with open(path, 'w') as out:
        for i, p in enumerate(points):
            h = np.append(p, 1.0)
            q = w1[i] * (move1 @ h) + w2[i] * (move2 @ h)
            out.write('%.9f %.9f %.9f\n' % tuple(q[:3]))


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_binary(os.path.join(out, 'cube7400.fbx'), cube_scene(7400), 7400)
    write_binary(os.path.join(out, 'cube7400raw.fbx'), cube_scene(7400), 7400, compress=False)
    write_binary(os.path.join(out, 'cube7500.fbx'), cube_scene(7500), 7500)
    write_binary(os.path.join(out, 'cube7500nonull.fbx'), cube_scene(7500), 7500, nulls=False)
    write_ascii(os.path.join(out, 'cube7400ascii.fbx'), cube_scene(7400), 7400)
    write_ascii(os.path.join(out, 'cube6100ascii.fbx'), cube_scene(6100), 6100)
    write_binary(os.path.join(out, 'cube7400zup.fbx'), cube_scene(7400, z_up=True), 7400)
    write_binary(os.path.join(out, 'cube7400metres.fbx'), cube_scene(7400, metres=True), 7400)
    write_ascii(os.path.join(out, 'cube7500zupmetres.fbx'), cube_scene(7500, z_up=True, metres=True), 7500)
    write_binary(os.path.join(out, 'cycle7400.fbx'), cycle_scene(7400), 7400)
    write_binary(os.path.join(out, 'rig7400.fbx'), rig_scene(7400), 7400)
    write_ascii(os.path.join(out, 'rig7400ascii.fbx'), rig_scene(7400), 7400)
    write_binary(os.path.join(out, 'shape7400.fbx'), shape_scene(7400), 7400)
    write_ascii(os.path.join(out, 'cycle7400ascii.fbx'), cycle_scene(7400), 7400)
    write_binary(os.path.join(out, 'skin7400.fbx'), skin_scene(7400), 7400)
    write_binary(os.path.join(out, 'skinrigid7400.fbx'), skin_scene(7400, rigid=True), 7400)
    write_binary(os.path.join(out, 'skinshape7400.fbx'), skin_scene(7400, shaped=True), 7400)
    write_skin_reference(os.path.join(out, 'skin7400_frame30.txt'))
    write_binary(os.path.join(out, 'embedded7400.fbx'), embedded_scene(7400), 7400)
    write_ascii(os.path.join(out, 'embedded7400ascii.fbx'), embedded_scene(7400), 7400)
    with open(os.path.join(out, 'embedded.png'), 'wb') as f:
        f.write(EMBEDDED_PNG)
    return 0


if __name__ == '__main__':
    sys.exit(main())
