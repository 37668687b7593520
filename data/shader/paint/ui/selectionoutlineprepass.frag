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
        if (size.x > 0.0 && size.y > 0.0) {
            uint entry = (uint)uMaps[slot >> 2][slot & 3];
            // Half a texel inside the tile: a filtered read at its edge would otherwise
            // wrap round to the far edge, and the outline would dash the tile's seam.
            vec2 half = vec2(0.5, 0.5) / size;
            vec2 at = clamp(frac(vUV), half, vec2(1.0, 1.0) - half);
            selected = resourceByIndex(gSelectionMasks, entry & 0x3FFFFFFFu).Sample(sUDIMSampler, at).r;
        }
    }
#else
    uint w, h, levels;
    imageSize2D(tSelectionMask, w, h, levels);
    vec2 half = vec2(0.5 / (float)max(w, 1u), 0.5 / (float)max(h, 1u));
    selected = texture2DLod(tSelectionMask, clamp(frac(vUV), half, vec2(1.0, 1.0) - half), 0.0).r;
#endif
    OUT_COLOR0 = vec4(clamp(selected, 0.0, 1.0), 0.0, 0.0, 1.0);
}
