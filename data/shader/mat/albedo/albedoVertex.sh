#include "data/shader/mat/matCommon.h"

// Vertex colours: the albedo map applies them under the record's flag bits (see
// albedoMap); this tells the pass entries to carry the mesh's colours into
// MaterialState.vertexColor, in every stage.
#ifndef MAT_WANTS_VERTEX_COLOR
#define MAT_WANTS_VERTEX_COLOR 1
#endif

// The colour a vertex stage passes on: RGBA as stored, decoded later per the record.
float4 AlbedoVertexColor(float4 c) { return saturate(c); }
