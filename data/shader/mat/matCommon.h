#ifndef MAT_COMMON_H
#define MAT_COMMON_H

// What the material pass entries and every shading subroutine share: the surface state
// the slot functions fill, the light sample the lighting functions take, and the readers
// of the packed parameter records and texture words (see README.md in this folder).

#define MAT_PI 3.14159265358979
#define MAT_INV_PI 0.318309886183791

// The binder's packed records of every layer of the materials drawn.
USE_RAWBUFFER(bMaterialParams);
// The global texture table texture words index, and the binder's UDIM tile tables
// ("Tile description buffer"), bound by name beside the records.
USE_GLOBAL_TEXTURE2D(gMatTextures, 2);
USE_RAWBUFFER(bTileDescs);
// The material's sampler (the texture slot's wrap, filter and anisotropy) and a clamped
// linear one for look-up tables.
USE_SAMPLER(sMaterialSampler);
USE_SAMPLER(sMaterialClampSampler);

// First word of the drawn material's records in bMaterialParams. A traced group of
// several sub-meshes shades them in one dispatch (TRACE_GROUP_HITS): each hit sets the
// record of its own sub-mesh (data/shader/mat/matTraceSurface.h).
#ifdef TRACE_GROUP_HITS
static uint gMatTraceRecord = 0u;
#define uMaterialRecord gMatTraceRecord
#else
uint uMaterialRecord;
#endif

// Compute entries have no screen derivatives: with MATERIAL_TEXTURE_GRADS they give the
// texture coordinates' steps to the next pixel in x and y (xy the first UV set, zw the
// second) here before evaluating the surface, and maps are filtered over that footprint.
// Zero, the default, reads level 0.
static float4 gMatTexCoordDx = float4(0.0, 0.0, 0.0, 0.0);
static float4 gMatTexCoordDy = float4(0.0, 0.0, 0.0, 0.0);
// The same for the surface point a projection reads by position (the triplanar class's
// position and object position): its steps to the next pixel in x and y.
static float3 gMatPositionDx = float3(0.0, 0.0, 0.0);
static float3 gMatPositionDy = float3(0.0, 0.0, 0.0);

struct MaterialVertex {
    float3 position;   // object space; displacement moves it
    float3 normal;
    float3 tangent;
    float3 bitangent;
    float4 texCoord;   // xy first UV set, zw second
    float4 color;
};

// A map's texel at a vertex, level 0, under the base layer's texture slot as the pixel
// stages map it (UV set, tiling, offset and rotation, or the triplanar projection from
// the vertex's point and normal), so displacement lines up with the shading. Defined after
// the subroutines (matDeformRecord.h), for the entries that displace vertices.
float4 matSampleMapVertex(MaterialVertex v, uint word);

struct MaterialState {
    // ---- geometry, filled by the entry (lighting space unless said otherwise)
    float3 position;
    float3 vertexNormal;   // interpolated, normalised, facing the viewer
    float3 tangent;
    float3 bitangent;
    float3 view;           // unit vector from the surface to the eye
    float4 texCoord;       // xy first UV set, zw second
    float4 vertexColor;
    float3 objectPosition; // for triplanar and volumes
    float3 objectNormal;
    float2 screenPosition; // pixel centre
    bool frontFacing;
    uint layer;            // the layer being evaluated

    // ---- mapping, set by the texture slot
    float2 uv;
    float2 uvDx;
    float2 uvDy;
    float3 triplanarWeights; // zero unless triplanar

    // ---- surface, set by the slots (defaults from matStateDefaults)
    float3 normal;         // shading normal
    float3 albedo;
    float alpha;
    float3 diffuse;        // diffuse reflectance (albedo unless reflectivity changes it)
    float3 specular;       // reflectance at normal incidence (F0)
    float3 fresnelEdge;    // reflectance at grazing incidence (F90)
    float roughness;       // perceptual roughness 0..1
    float anisotropy;      // -1..1
    float3 anisotropyDirection;
    float3 sheen;          // microfiber and similar lobes
    float sheenRoughness;
    float3 ccNormal;       // clearcoat
    float3 ccSpecular;
    float ccRoughness;
    float ccWeight;
    float3 emissive;
    float occlusion;       // diffuse
    float cavity;          // specular
    float3 transmission;   // transmitted colour
    float3 scatterColor;
    float scatterDepth;
    float ior;
    float thickness;

    // ---- shading results, accumulated by the light and environment functions
    float3 diffuseLight;
    float3 specularLight;
    float3 transmissionLight;
};

struct LightSample {
    float3 direction;      // unit vector from the surface to the light
    float3 radiance;       // incoming radiance, attenuation and shadow applied
    float distance;
};

void matStateDefaults(inout MaterialState m)
{
    m.uv = m.texCoord.xy;
    m.uvDx = float2(0.0, 0.0);
    m.uvDy = float2(0.0, 0.0);
    m.triplanarWeights = float3(0.0, 0.0, 0.0);
    m.normal = m.vertexNormal;
    m.albedo = float3(1.0, 1.0, 1.0);
    m.alpha = 1.0;
    m.diffuse = m.albedo;
    m.specular = float3(0.04, 0.04, 0.04);
    m.fresnelEdge = float3(1.0, 1.0, 1.0);
    m.roughness = 0.5;
    m.anisotropy = 0.0;
    m.anisotropyDirection = m.tangent;
    m.sheen = float3(0.0, 0.0, 0.0);
    m.sheenRoughness = 0.5;
    m.ccNormal = m.vertexNormal;
    m.ccSpecular = float3(0.04, 0.04, 0.04);
    m.ccRoughness = 0.0;
    m.ccWeight = 0.0;
    m.emissive = float3(0.0, 0.0, 0.0);
    m.occlusion = 1.0;
    m.cavity = 1.0;
    m.transmission = float3(0.0, 0.0, 0.0);
    m.scatterColor = float3(0.0, 0.0, 0.0);
    m.scatterDepth = 0.0;
    m.ior = 1.5;
    m.thickness = 0.0;
    m.diffuseLight = float3(0.0, 0.0, 0.0);
    m.specularLight = float3(0.0, 0.0, 0.0);
    m.transmissionLight = float3(0.0, 0.0, 0.0);
}

// Metalness from the reflectances the slots set, exact for the metalness workflow at its
// default dielectric level (0.04, energy conserved): specular = lerp(0.04, albedo, metal)
// solved in the albedo's brightest channel; where that channel is too dark to tell a
// metal from a dielectric by its reflectance, diffuse = albedo (1 - metal) 0.96 solved
// instead; 0 for a black albedo.
float matStateMetalness(MaterialState m)
{
    float3 luma = float3(0.2126, 0.7152, 0.0722);
    float top = max(m.albedo.r, max(m.albedo.g, m.albedo.b));
    if (top > 0.1) {
        float specular = top == m.albedo.r ? m.specular.r : (top == m.albedo.g ? m.specular.g : m.specular.b);
        return saturate((specular - 0.04) / (top - 0.04));
    }
    float albedo = dot(m.albedo, luma);
    if (albedo <= 1e-5)
        return 0.0;
    return saturate(1.0 - dot(m.diffuse, luma) / (0.96 * albedo));
}

// ---- records
uint matWord(uint w) { return rawLoad(bMaterialParams, w); }
float matFloat(uint w) { return asfloat(matWord(w)); }
float3 matFloat3(uint w) { return asfloat(rawLoad3(bMaterialParams, w)); }
float4 matFloat4(uint w) { return asfloat(rawLoad4(bMaterialParams, w)); }
// A half pair: the first value in the low 16 bits.
float2 matHalf2(uint w)
{
    uint v = matWord(w);
    return float2(f16tof32(v & 0xffffu), f16tof32(v >> 16));
}
// An inverted scalar's half pair (value or minus value, invert flag): the scalar to use
// for a sampled value t (1 - t when inverted).
float matInvertedScalar(uint w, float t)
{
    float2 p = matHalf2(w);
    return p.y > 0.5 ? -p.x * (1.0 - t) : p.x * t;
}

// ---- texture words
#define MAT_TEXTURE_INDEX_MASK 0x7ffffffu
#define MAT_TEXTURE_TILES 0x80000000u
uint matTextureIndex(uint word) { return word & MAT_TEXTURE_INDEX_MASK; }
uint matTextureChannelCode(uint word) { return (word >> 29) & 3u; }
float matChannel(float4 s, uint word)
{
    uint c = matTextureChannelCode(word);
    return c == 0u ? s.x : (c == 1u ? s.y : (c == 2u ? s.z : s.w));
}
// The tile table entry under uv: the tile's texture index, 0 outside the table. A tile
// word holds the first entry in bits 0-15 and (10 x rows + columns - 1) in bits 16-28;
// tile (row, column) is UDIM tile 1001 + column + 10 x row.
uint matTileTexture(uint word, float2 uv)
{
    uint shape = (word >> 16) & 0x1fffu;
    int rows = int(shape / 10u);
    int columns = int(shape % 10u) + 1;
    int column = int(floor(uv.x));
    int row = int(floor(uv.y));
    if (column < 0 || row < 0 || column >= columns || row >= rows)
        return 0u;
    uint entry = (word & 0xffffu) + uint(row * columns + column);
    return rawLoad(bTileDescs, entry) & MAT_TEXTURE_INDEX_MASK;
}

// The texture a (non-zero) texture word reads at uv: UDIM tile tables resolve the tile
// under uv and make uv fractional. False for a tile the table does not hold.
bool matTextureAt(uint word, inout float2 uv, out uint index)
{
    index = matTextureIndex(word);
    if ((word & MAT_TEXTURE_TILES) == 0u)
        return true;
    index = matTileTexture(word, uv);
    uv = frac(uv);
    return index != 0u;
}

// A texture word's texel at an explicit UV and level, in any stage.
float4 matSampleMapLod(uint word, float2 uv, float lod)
{
    uint index;
    if (word == 0u || !matTextureAt(word, uv, index))
        return float4(0.0, 0.0, 0.0, 0.0);
    return resourceByIndex(gMatTextures, index).SampleLevel(sMaterialSampler, uv, lod);
}
// The same over a footprint (the coordinates' steps to the next pixel in x and y).
float4 matSampleMapGrad(uint word, float2 uv, float2 uvDx, float2 uvDy)
{
    uint index;
    if (word == 0u || !matTextureAt(word, uv, index))
        return float4(0.0, 0.0, 0.0, 0.0);
    return resourceByIndex(gMatTextures, index).SampleGrad(sMaterialSampler, uv, uvDx, uvDy);
}
// A texture word's texel under the pixel's mapping (UV, triplanar or UDIM), defined by
// the texture slot; the merge supplies a plain UV one when the slot is empty.
float4 matSampleMap(inout MaterialState m, uint word);

#endif
