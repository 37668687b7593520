// The map previewer: a UDIM texture set on the project's meshes as it is (a material
// dragged over them shows the ID map it would be masked by). The slot of the coordinate's
// tile (column + row x columns) in uMaps holds the texture's global index (low 30 bits)
// and its channel count in the top two (4 reads as 0); a slot without a size holds no
// texture and draws black.
USE_GLOBAL_TEXTURE2D(gMapRenderTextures, 2);
USE_SAMPLER(sUDIMSampler);
int4 uMaps[64];
float4 uMapSizes[128];
int2 uShape;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 tile = int2(floor(vTexCoord));
    int columns = max(uShape.y, 1);
    float4 c = float4(0.0, 0.0, 0.0, 1.0);
    int slot = tile.x + tile.y * columns;
    if (tile.x >= 0 && tile.y >= 0 && tile.x < 10 && tile.x < columns && slot < 256) {
        float4 sizes = uMapSizes[slot >> 1];
        float2 size = (slot & 1) != 0 ? sizes.zw : sizes.xy;
        if (size.x > 0.0) {
            uint entry = (uint)uMaps[slot >> 2][slot & 3];
            float4 t = resourceByIndex(gMapRenderTextures, entry & 0x3FFFFFFFu).Sample(sUDIMSampler, frac(vTexCoord));
            uint channels = entry >> 30;
            if (channels == 1u)
                t = float4(t.r, t.r, t.r, 1.0);
            else if (channels == 2u)
                t = float4(t.r, t.g, 0.0, 1.0);
            c = float4(t.rgb, 1.0);
        }
    }
    OUT_COLOR0 = c;
}
