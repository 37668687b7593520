#ifndef MAT_DEFORM_RECORD_H
#define MAT_DEFORM_RECORD_H

// Where the base layer's records start for the entries that move vertices (the raster
// vertex stage, the deformation pass, the probe). A layer's records are the merge record
// (two words, with several layers only), the texture slot's and the compositor's, then
// the displacement's. These entries do not include the merge's layout, so the offsets are
// counted here from the sizes the slots' files define; include this after them (the
// subroutines come first in every stage).
uint matTextureRecord(uint base)
{
    uint words = 0u;
#if defined(MAT_MERGE_WORDS)
    words += uint(MAT_MERGE_WORDS);
#elif defined(MATERIAL_LAYER_COUNT)
#if MATERIAL_LAYER_COUNT > 1
    words += 2u;
#endif
#endif
    return base + words;
}

uint matDisplacementRecord(uint base)
{
    uint words = 0u;
#ifdef MAT_TEXTURE_WORDS
    words += uint(MAT_TEXTURE_WORDS);
#endif
#ifdef MAT_COMPOSITOR_WORDS
    words += uint(MAT_COMPOSITOR_WORDS);
#endif
    return matTextureRecord(base) + words;
}

static uint MatVertexTextureRecord;

// An entry whose vertex is not in object space while it displaces says how to get there.
#ifndef MAT_VERTEX_OBJECT_POINT
#define MAT_VERTEX_OBJECT_POINT(p) (p)
#define MAT_VERTEX_OBJECT_DIRECTION(d) (d)
#endif

float4 matSampleMapVertex(MaterialVertex v, uint word)
{
    if (word == 0u)
        return float4(0.0, 0.0, 0.0, 0.0);
#ifdef MAT_HAS_TEXTURE
    // The texture slot reads its mapping from a surface state: the vertex in object space
    // stands in for the surface point (where every triplanar start takes it from).
    MaterialState m;
    m.position = MAT_VERTEX_OBJECT_POINT(v.position);
    m.vertexNormal = MAT_VERTEX_OBJECT_DIRECTION(v.normal);
    m.tangent = v.tangent;
    m.bitangent = v.bitangent;
    m.view = v.normal;
    m.texCoord = v.texCoord;
    m.vertexColor = v.color;
    m.objectPosition = m.position;
    m.objectNormal = m.vertexNormal;
    m.screenPosition = float2(0.0, 0.0);
    m.frontFacing = true;
    m.layer = 0u;
    matStateDefaults(m);
    matTexture(m, MatVertexTextureRecord);
#ifdef MATERIAL_TEXTURE_MODE_TRIPLANAR
    return TextureTriplanarSample(m, word);
#else
    return matSampleMapLod(word, m.uv, 0.0);
#endif
#else
    return matSampleMapLod(word, v.texCoord.xy, 0.0);
#endif
}

// The base layer's displacement moves the vertex (when the material has one).
void matDisplaceVertex(inout MaterialVertex v, uint base)
{
#ifdef MAT_HAS_DISPLACEMENT
    MatVertexTextureRecord = matTextureRecord(base);
    matDisplacement(v, matDisplacementRecord(base));
#endif
}

#endif
