// The painted selection where it lies on the meshes: red holds how selected the surface
// is, alpha that a paintable mesh covers the pixel at all (the scratch target is cleared
// to zero, so the outline pass leaves the background and other objects alone).
// With one texture per tile the mask is the tile's own texture; in the UDIM modes the
// coordinate's tile (column + row x columns) picks its mask through uMaps (global index
// in the low 30 bits), and a slot without a size holds no mask: nothing selected there.
#ifdef UDIM_PREPASS
USE_GLOBAL_TEXTURE2D(gSelectionMasks, 2);
USE_SAMPLER(sUDIMSampler);
int4 uMaps[64];
float4 uMapSizes[128];
int2 uShape;
#else
USE_TEXTURE2D(tSelectionMask);
#endif

BEGIN_PARAMS
    INPUT0(vec2, vUV)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float selected = 0.0;
#ifdef UDIM_PREPASS
    int2 tile = int2(floor(vUV));
    int columns = max(uShape.y, 1);
    int slot = tile.x + tile.y * columns;
    if (tile.x >= 0 && tile.y >= 0 && tile.x < 10 && tile.x < columns && slot < 256) {
        float4 sizes = uMapSizes[slot >> 1];
        float2 size = (slot & 1) != 0 ? sizes.zw : sizes.xy;
        if (size.x > 0.0) {
            uint entry = (uint)uMaps[slot >> 2][slot & 3];
            selected = resourceByIndex(gSelectionMasks, entry & 0x3FFFFFFFu).Sample(sUDIMSampler, frac(vUV)).r;
        }
    }
#else
    selected = texture2DLod(tSelectionMask, frac(vUV), 0.0).r;
#endif
    OUT_COLOR0 = vec4(clamp(selected, 0.0, 1.0), 0.0, 0.0, 1.0);
}
