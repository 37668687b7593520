#ifndef MAT_VERTEX_H
#define MAT_VERTEX_H

// The mesh vertex as the material entries read it. Pulled vertices (VERT_MESHPULL) come
// from raw buffers: 20 words per vertex (position 3, normal 3, tangent 3, bitangent 3,
// texture coordinates 4, colour 4) and three indices per triangle, so the vertex ID
// names the triangle and the corner: that is what emulated barycentrics and the
// primitive index are made from (the device has neither in the pixel stage).

#define MAT_VERTEX_WORDS 20

#ifdef VERT_MESHPULL
USE_RAWBUFFER(bMeshVertices);
USE_RAWBUFFER(bMeshIndices);

MaterialVertex matPullVertex(uint vertexId)
{
    uint w = rawLoad(bMeshIndices, vertexId) * uint(MAT_VERTEX_WORDS);
    MaterialVertex v;
    v.position = asfloat(rawLoad3(bMeshVertices, w));
    v.normal = asfloat(rawLoad3(bMeshVertices, w + 3u));
    v.tangent = asfloat(rawLoad3(bMeshVertices, w + 6u));
    v.bitangent = asfloat(rawLoad3(bMeshVertices, w + 9u));
    v.texCoord = asfloat(rawLoad4(bMeshVertices, w + 12u));
    v.color = asfloat(rawLoad4(bMeshVertices, w + 16u));
    return v;
}
#endif

#endif
