"""Reads a binary FBX file with Blender's FBX parser, which runs without Blender, and
prints the axis and unit settings and how many objects of each kind the file holds, for
the FBX export tests. Plain python3: the parser's package is loaded without its
Blender-only __init__.

Usage: python3 fbx_values.py FILE"""
import sys
import types

FOLDER = "/usr/share/blender/scripts/addons/io_scene_fbx"
package = types.ModuleType("io_scene_fbx")
package.__path__ = [FOLDER]
sys.modules["io_scene_fbx"] = package
from io_scene_fbx import parse_fbx  # noqa: E402


def text(value):
    return value.decode("utf-8", "replace") if isinstance(value, bytes) else value


def main(path):
    root, version = parse_fbx.parse(path)
    print("version", version)
    settings = next(e for e in root.elems if e.id == b"GlobalSettings")
    properties = next(e for e in settings.elems if e.id == b"Properties70")
    for p in properties.elems:
        print(*[text(v) for v in p.props])
    objects = next(e for e in root.elems if e.id == b"Objects")
    kinds = {}
    for e in objects.elems:
        kinds[text(e.id)] = kinds.get(text(e.id), 0) + 1
    print("objects", *sorted(f"{k}={n}" for k, n in kinds.items()))


main(sys.argv[1])
