// A tile's source normals packed to 8-bit channels for the reconstruction passes: the
// stored normal decoded with uSyncDecode (scale xy, bias zw per x and y: 2 and -1, green
// -2 and +1 for a left-handed tile) and stored again as x / 2 + 1/2, so an 8-bit source
// keeps its values exactly; blue keeps the stored z for the slopes of the occlusion.
// SEAMLESS: a skirt texel of the tile's padding lookup (index map -(j + 1)) packs the
// normal of the island texel its record names, so passes reading across an island's
// border read the surface; TANGENT_REORIENTATION turns that normal by the skirt's
// reorientation (row-major 3 x 3).

USE_TEXTURE2D_NOSAMPLER(tSyncSource);
vec4 uSyncDecode;

#ifdef SEAMLESS
struct PaddingSkirtPixel {
    uint skirtTexel;
    uint sourceTexel;
    uint sourceTriangle;
    uint sourceIsland;
    float sourceU;
    float sourceV;
    float sourceDistance;
    uint skirtFlags;
};
USE_TEXTURE2D_NOSAMPLER(tPaddingIndexMap);
USE_STRUCTUREDBUFFER(PaddingSkirtPixel, bPaddingSkirtPixels);
#ifdef TANGENT_REORIENTATION
struct PaddingSkirtReorientation {
    float m0, m1, m2, m3, m4, m5, m6, m7, m8;
};
USE_STRUCTUREDBUFFER(PaddingSkirtReorientation, bPaddingSkirtReorientation);
#endif
int uSyncSkirtCount;
#endif

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
#ifdef SEAMLESS
    float index = tPaddingIndexMap.Load(int3(p, 0)).x;
    int skirt = index < -0.5 ? (int)(-index + 0.5) - 1 : -1;
    if (skirt >= uSyncSkirtCount)
        skirt = -1;
    if (skirt >= 0) {
        uint t = bPaddingSkirtPixels[skirt].sourceTexel;
        p = int2(int(t & 65535u), int(t >> 16));
    }
#endif
    vec4 s = tSyncSource.Load(int3(p, 0));
    vec2 n = s.xy * uSyncDecode.xy + uSyncDecode.zw;
    float z = s.z;
#if defined(SEAMLESS) && defined(TANGENT_REORIENTATION)
    if (skirt >= 0) {
        PaddingSkirtReorientation r = bPaddingSkirtReorientation[skirt];
        vec3 v = vec3(n, s.z * 2.0 - 1.0);
        vec3 turned = vec3(dot(vec3(r.m0, r.m1, r.m2), v), dot(vec3(r.m3, r.m4, r.m5), v),
                           dot(vec3(r.m6, r.m7, r.m8), v));
        n = turned.xy;
        z = turned.z * 0.5 + 0.5;
    }
#endif
    OUT_COLOR0 = vec4(n * 0.5 + 0.5, z, 1.0);
}
