#!/usr/bin/env python3
"""Independent reader of web viewer archives (".qvpak"), written from the format's
description alone: it walks the entry records, decodes LZW entries, parses "scene.json"
strictly and checks its signature with the public halves of a key file.

Usage: python3 qvpak_reader.py ARCHIVE [KEYFILE]
Prints one JSON summary: "entries" (name, mime, flags, stored, raw, offset), "errors"
(every format fault found), "scene" (the document, objects as lists of [key, value]
pairs so order and duplicates survive), "signature" ("valid", "unsigned", "invalid" or
"missing")."""

import json
import struct
import sys


def lzw_decode(data, expected):
    codes = []
    i = 0
    while i + 3 <= len(data):
        v = data[i] | (data[i + 1] << 8) | (data[i + 2] << 16)
        codes += [v & 0xFFF, v >> 12]
        i += 3
    if len(data) - i == 2:
        codes.append(data[i] | (data[i + 1] << 8))
    elif len(data) - i != 0:
        raise ValueError("LZW data ends inside a code")
    table = [bytes([b]) for b in range(256)]
    out = bytearray()
    prev = None
    for code in codes:
        if prev is None:
            if code >= 256:
                raise ValueError("LZW starts with a string code")
            entry = table[code]
        elif code < len(table):
            entry = table[code]
        elif code == len(table):
            entry = prev + prev[:1]
        else:
            raise ValueError("LZW code %d not yet defined" % code)
        out += entry
        if prev is not None:
            table.append(prev + entry[:1])
            if len(table) == 4096:
                # The dictionary starts over once code 4095 has been given.
                table = table[:256]
        prev = entry
        if len(out) > expected:
            raise ValueError("LZW output longer than the raw size")
    return bytes(out)


def read_records(blob, errors):
    entries = []
    pos = 0
    while pos < len(blob):
        start = pos
        try:
            name_end = blob.index(b"\0", pos)
            name = blob[pos:name_end].decode("ascii")
            mime_end = blob.index(b"\0", name_end + 1)
            mime = blob[name_end + 1:mime_end].decode("ascii")
        except ValueError:
            errors.append("record at %d: unterminated or non-ASCII name or MIME" % start)
            break
        if mime_end + 13 > len(blob):
            errors.append("record %s: header truncated" % name)
            break
        flags, stored, raw = struct.unpack_from("<III", blob, mime_end + 1)
        data_start = mime_end + 13
        if data_start + stored > len(blob):
            errors.append("record %s: data truncated" % name)
            break
        data = blob[data_start:data_start + stored]
        if flags & ~3:
            errors.append("record %s: unknown flag bits %#x" % (name, flags))
        if flags & 1:
            try:
                data = lzw_decode(data, raw)
            except ValueError as e:
                errors.append("record %s: %s" % (name, e))
            if len(data) != raw:
                errors.append("record %s: decodes to %d bytes, raw size %d" % (name, len(data), raw))
        elif stored != raw:
            errors.append("record %s: raw entry with stored %d != raw %d" % (name, stored, raw))
        entries.append({"name": name, "mime": mime, "flags": flags, "stored": stored, "raw": raw,
                        "offset": start, "data": data})
        pos = data_start + stored
    return entries


def strict_json(text):
    def refuse(constant):
        raise ValueError("non-finite number %s" % constant)
    return json.loads(text, object_pairs_hook=lambda pairs: [[k, v] for k, v in pairs], parse_constant=refuse)


def djb2(data):
    h = 5381
    for b in data:
        h = (h * 33 + b) & 0xFFFFFFFF
    return h


def check_signature(sig_text, data, keyfile):
    sig = json.loads(sig_text)
    if not (isinstance(sig, list) and len(sig) == 2 and all(isinstance(s, list) for s in sig)):
        return "invalid"
    if sig == [[], []]:
        return "unsigned"
    if not keyfile:
        return "unchecked"
    keys = json.load(open(keyfile))["pairs"]
    h = djb2(data)
    nonces = []
    for numbers, key in zip(sig, keys):
        if any(not isinstance(b, int) or b < 0 or b > 255 for b in numbers):
            return "invalid"
        s = int.from_bytes(bytes(numbers), "little")
        n = int(key["modulus"], 16)
        m = pow(s, int(key["publicExponent"]), n)
        shift = int(key["shift"])
        if m >> 64 or (m & 0xFFFFFFFF) != h or (m >> 32) & ((1 << (shift - 32)) - 1):
            return "invalid"
        nonces.append((m >> shift, 64 - shift))
    (n1, bits1), (n2, bits2) = nonces
    if n1 & ((1 << bits2) - 1) != n2:
        return "invalid"
    return "valid"


def decode_mesh(meta, data):
    """One "mesh%i.dat" entry by its "meshes" element (a dict): indices, wire indices
    and vertex records (position, uv, uv2, tangent, bitangent, normal as word pairs,
    colour bytes). Raises ValueError when the sizes do not add up."""
    width = meta["indexTypeSize"]
    count, wires, vertices = meta["indexCount"], meta["wireCount"], meta["vertexCount"]
    uv2 = meta.get("secondaryTexCoord") == 1
    color = meta.get("vertexColor") == 1
    stride = 32 + (8 if uv2 else 0) + (4 if color else 0)
    if len(data) != (count + wires) * width + vertices * stride:
        raise ValueError("mesh %s: %d bytes, expected %d" % (meta["name"], len(data),
                                                             (count + wires) * width + vertices * stride))
    fmt = "<%d%s" % (count + wires, "H" if width == 2 else "I")
    all_indices = struct.unpack_from(fmt, data, 0)
    pos = (count + wires) * width
    records = []
    for _ in range(vertices):
        v = {"position": list(struct.unpack_from("<3f", data, pos)), "uv": list(struct.unpack_from("<2f", data, pos + 12))}
        pos += 20
        if uv2:
            v["uv2"] = list(struct.unpack_from("<2f", data, pos))
            pos += 8
        v["tangent"], v["bitangent"], v["normal"] = [list(struct.unpack_from("<2H", data, pos + 4 * k)) for k in range(3)]
        pos += 12
        if color:
            v["color"] = list(data[pos:pos + 4])
            pos += 4
        records.append(v)
    return {"indices": list(all_indices[:count]), "wires": list(all_indices[count:]), "vertices": records}


def unpack_direction(words):
    x = (words[0] & 0x7FFF) / 32767.4 * 2 - 1
    y = (words[1] & 0x7FFF) / 32767.4 * 2 - 1
    z = max(0.0, 1 - x * x - y * y) ** 0.5
    return [x, y, -z if words[1] & 0x8000 else z]


def meshes(summary, entries):
    """The decoded mesh entries by file name, each with its document element."""
    by_name = {e["name"]: e for e in entries}
    out = {}
    for element in dict(summary["scene"]).get("meshes", []):
        meta = dict(element)
        meta["subMeshes"] = [dict(s) for s in meta["subMeshes"]]
        decoded = decode_mesh(meta, by_name[meta["file"]]["data"])
        decoded["meta"] = meta
        out[meta["file"]] = decoded
    return out


def image_info(data):
    """Size, format and RGBA bytes of an image entry, through ImageMagick (not our codecs)."""
    import subprocess
    ident = subprocess.run(["/usr/bin/identify", "-format", "%w %h %m", "-"], input=data,
                           capture_output=True, check=True).stdout.decode().split()
    rgba = subprocess.run(["/usr/bin/convert", "-", "-depth", "8", "rgba:-"], input=data,
                          capture_output=True, check=True).stdout
    return {"width": int(ident[0]), "height": int(ident[1]), "format": ident[2], "rgba": list(rgba)}


def textures(entries):
    """Every image entry by name: its MIME type and what image_info reads."""
    out = {}
    for e in entries:
        if e["mime"] in ("image/jpeg", "image/png") and e["name"] != "thumbnail.jpg":
            info = image_info(e["data"])
            info["mime"] = e["mime"]
            out[e["name"]] = info
    return out


def decode_keyframes(data):
    """One "Anim%iObj%.dat" entry: the property count, a 4-byte header per property
    (value count u16, packing type u8, interpolation u8), then the value blocks of the
    properties with values. Type 2: one float per frame; 1: (value, frame u16, style
    u16); 0: (value, in, out, frame u16, style u16). Raises ValueError on a size mismatch."""
    if len(data) < 4:
        raise ValueError("key-frame entry shorter than its count")
    (n,) = struct.unpack_from("<I", data, 0)
    if len(data) < 4 + 4 * n:
        raise ValueError("key-frame entry shorter than its %d headers" % n)
    pos = 4 + 4 * n
    props = []
    for k in range(n):
        count, packing, style = struct.unpack_from("<HBB", data, 4 + 4 * k)
        size = {2: 4, 1: 8, 0: 16}.get(packing)
        if size is None:
            raise ValueError("property %d: unknown packing type %d" % (k, packing))
        if pos + size * count > len(data):
            raise ValueError("property %d: values run past the entry" % k)
        if packing == 2:
            values = list(struct.unpack_from("<%df" % count, data, pos))
        elif packing == 1:
            values = [struct.unpack_from("<fHH", data, pos + 8 * i) for i in range(count)]
        else:
            values = [struct.unpack_from("<fffHH", data, pos + 16 * i) for i in range(count)]
        pos += size * count
        props.append({"count": count, "type": packing, "style": style, "values": values})
    if pos != len(data):
        raise ValueError("key-frame entry has %d bytes after its values" % (len(data) - pos))
    return props


def decode_rig(data):
    """One "SkinRig%i.dat" entry: six u32 (clusters, vertices, links, index, rigid, tan),
    seven u32 per cluster, then when present one count byte per vertex, u16 cluster
    indices and float weights of the links."""
    if len(data) < 24:
        raise ValueError("rig entry shorter than its header")
    clusters, vertices, links, index, rigid, tan = struct.unpack_from("<6I", data, 0)
    pos = 24
    if pos + 28 * clusters > len(data):
        raise ValueError("rig clusters run past the entry")
    names = ["numVerts", "linkMode", "linkIndx", "asscIndx", "WorldMat", "BaseMat", "AsscMat"]
    out = {"clusters": [dict(zip(names, struct.unpack_from("<7I", data, pos + 28 * c))) for c in range(clusters)],
           "vertexCount": vertices, "linkCount": links, "index": index, "rigid": rigid,
           "tan": struct.unpack_from("<i", data, 20)[0]}
    pos += 28 * clusters
    if pos == len(data):
        return out
    if vertices == 0 or rigid:
        raise ValueError("rig with per-vertex data although it has none")
    if pos + vertices + 6 * links != len(data):
        raise ValueError("rig per-vertex blocks: %d bytes, expected %d" % (len(data) - pos, vertices + 6 * links))
    out["counts"] = list(data[pos:pos + vertices])
    if sum(out["counts"]) != links:
        raise ValueError("rig influence counts add up to %d, not %d" % (sum(out["counts"]), links))
    pos += vertices
    out["linkClusters"] = list(struct.unpack_from("<%dH" % links, data, pos))
    pos += 2 * links
    out["linkWeights"] = list(struct.unpack_from("<%df" % links, data, pos))
    if any(c >= clusters for c in out["linkClusters"]):
        raise ValueError("rig link names a cluster past the last")
    return out


def animation(summary, entries):
    """"AnimData" as a dict with "matrices" (lists of 16 floats), "rigs" (decoded), and
    every animation's animated objects as dicts holding "props": the decoded properties
    of their key-frame entry, each with its "name" from the document."""
    by_name = {e["name"]: e for e in entries}
    anim = dict(dict(summary["scene"]).get("AnimData") or [])
    if not anim:
        return None
    table = by_name["MatTable.bin"]["data"]
    if len(table) != 64 * anim["numMatrices"]:
        raise ValueError("MatTable.bin: %d bytes for %d matrices" % (len(table), anim["numMatrices"]))
    anim["matrices"] = [list(struct.unpack_from("<16f", table, 64 * m)) for m in range(anim["numMatrices"])]
    anim["rigs"] = [decode_rig(by_name[dict(r)["file"]]["data"]) for r in anim.get("skinningRigs", [])]
    for key in ("meshIDs", "lightIDs", "materialIDs"):
        anim[key] = [dict(p)["partIndex"] for p in anim[key]]
    decoded = []
    for a in anim["animations"]:
        a = dict(a)
        objects = []
        for o in a["animatedObjects"]:
            o = dict(o)
            entry = by_name[o["file"]]
            if entry["mime"] != "keyframes/qorv":
                raise ValueError("%s: MIME type %s" % (o["file"], entry["mime"]))
            props = decode_keyframes(entry["data"])
            names = [dict(p)["name"] for p in o["animatedProperties"]]
            if len(props) != o["numAnimatedProperties"] or len(names) != len(props):
                raise ValueError("%s: %d properties, document says %d" % (o["file"], len(props), o["numAnimatedProperties"]))
            for name, p in zip(names, props):
                p["name"] = name
            o["props"] = props
            objects.append(o)
        if len(objects) != a["numAnimatedObjects"]:
            raise ValueError("animation %s: %d objects, document says %d" % (a["name"], len(objects), a["numAnimatedObjects"]))
        a["animatedObjects"] = objects
        decoded.append(a)
    anim["animations"] = decoded
    return anim


def summarise(path, keyfile=None):
    blob = open(path, "rb").read()
    errors = []
    entries = read_records(blob, errors)
    summary = {"entries": [{k: v for k, v in e.items() if k != "data"} for e in entries], "errors": errors,
               "size": len(blob), "signature": "missing", "scene": None}
    for i, e in enumerate(entries):
        if e["name"] == "scene.json":
            try:
                summary["scene"] = strict_json(e["data"].decode("utf-8"))
            except ValueError as err:
                errors.append("scene.json: %s" % err)
            if i == 0 or entries[i - 1]["name"] != "scene.json.sig":
                errors.append("scene.json without its signature entry before it")
            else:
                summary["signature"] = check_signature(entries[i - 1]["data"].decode("ascii"), e["data"], keyfile)
    return summary, entries


if __name__ == "__main__":
    s, _ = summarise(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None)
    print(json.dumps(s))
