#pragma once
// The stored form of a Mesh: the native mesh blocks, as a Mesh is kept inside scene
// files, undo snapshots, clipboard payloads and the native mesh file.
//
// Sequence written (every block is a tagged block, see core/Serializer.h):
//   "Desc"    {"vcount" u32, "icount" u32, "wcount" u32, "dynamic" u8, "pgroups" u8, "acount" u8 = 11}
//   11 x      "Attrib" {"id" u8, "comps" u8}, then raw "AttrDat" (vcount x comps floats)
//             when the slot has components and the mesh has vertices
//   "Indices" {}, raw "IndDat" (icount u32)
//   "Wframe"  {}, raw "WFrDat" (wcount u32)
//   when pgroups: "PGroups" {"groupCnt" u32, "valueCnt" u32 = 2}, raw "PGrpData" (groupCnt x 2 u32)
// Under the undo-history hint each raw block hands the stream the address of the
// array's chunk key, so unchanged arrays are shared between snapshots.

#include "core/SmartReference.h"

namespace qorv {

class Mesh;
class Serializer;

class MeshBlock {
public:
    // Writes the mesh's blocks. False (logged) when the stream refused bytes.
    static bool writeMesh(Serializer& serializer, Mesh* mesh);

    // Reads the blocks writeMesh wrote into a new mesh. Everything is checked
    // before the mesh is handed out: counts against the bytes left, every raw
    // block's size against count x components, slot 0 holding 3 components,
    // every triangle and wireframe index below the vertex count, polygon groups
    // inside the index array. A bad mesh is logged and null is returned; the
    // stream then stands somewhere inside the mesh's blocks.
    // Attribute blocks with an id of 11 or more are skipped.
    static SmartReference<Mesh> readMesh(Serializer& serializer);

    // Moves the stream past a stored mesh without building it. False (logged)
    // when the blocks are not there or are cut short.
    static bool skipMesh(Serializer& serializer);
};

} // namespace qorv
