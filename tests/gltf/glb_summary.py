"""An independent GLB reader for the export tests, written from the glTF 2.0 container
rules: checks the header, chunk lengths and padding, and prints one JSON object with the
document ("json"), the problems found ("problems") and, per accessor, its first and last
elements decoded from the binary chunk ("first", "last").

Usage: python3 glb_summary.py file.glb"""
import json
import struct
import sys

SIZES = {5120: 1, 5121: 1, 5122: 2, 5123: 2, 5125: 4, 5126: 4}
FORMATS = {5120: "b", 5121: "B", 5122: "h", 5123: "H", 5125: "I", 5126: "f"}
COMPONENTS = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}


def main(path):
    data = open(path, "rb").read()
    problems = []
    magic, version, length = struct.unpack_from("<III", data, 0)
    if magic != 0x46546C67 or version != 2:
        problems.append("bad header")
    if length != len(data):
        problems.append(f"length {length} != file size {len(data)}")
    json_length, json_type = struct.unpack_from("<II", data, 12)
    if json_type != 0x4E4F534A or json_length % 4:
        problems.append("bad JSON chunk")
    text = data[20:20 + json_length]
    stripped = text.rstrip(b" ")
    if any(b != 0x20 for b in text[len(stripped):]):
        problems.append("JSON padding is not spaces")
    document = json.loads(stripped.decode("utf-8"))
    offset = 20 + json_length
    binary = b""
    if offset < len(data):
        bin_length, bin_type = struct.unpack_from("<II", data, offset)
        if bin_type != 0x004E4942 or bin_length % 4:
            problems.append("bad BIN chunk")
        binary = data[offset + 8:offset + 8 + bin_length]
    first, last = [], []
    for accessor in document.get("accessors", []):
        view = document["bufferViews"][accessor["bufferView"]]
        n = COMPONENTS[accessor["type"]]
        size = SIZES[accessor["componentType"]]
        start = view.get("byteOffset", 0) + accessor.get("byteOffset", 0)
        fmt = "<" + FORMATS[accessor["componentType"]] * n
        count = accessor["count"]
        if count == 0:
            first.append([])
            last.append([])
            continue
        if start + count * n * size > view.get("byteOffset", 0) + view["byteLength"]:
            problems.append(f"accessor past its view: {accessor}")
            first.append([])
            last.append([])
            continue
        first.append(list(struct.unpack_from(fmt, binary, start)))
        last.append(list(struct.unpack_from(fmt, binary, start + (count - 1) * n * size)))
    print(json.dumps({"json": document, "problems": problems, "first": first, "last": last,
                      "binLength": len(binary), "jsonText": stripped.decode("utf-8")}))


main(sys.argv[1])
