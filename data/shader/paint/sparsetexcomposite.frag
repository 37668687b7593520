// The paint compositor's sparse-array write: where the array keeps the chunk under the
// pixel ("tTexture", one chunk per layer; "tBlockTable", one 16-bit layer index per
// chunk, stored last chunk row first, 65535 where the chunk is not kept) the pixel takes
// the chunk's texel; everywhere else, and beyond the array's extent, the source's (of
// any size, as the colour composite reads it).
USE_TEXTURE2DARRAY_NOSAMPLER(tTexture);
USE_TEXTURE2D_NOSAMPLER(tBlockTable);
USE_TEXTURE2D(tSource);

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    uint w, h, layers;
    tTexture.GetDimensions(w, h, layers);
    uint columns, rows;
    tBlockTable.GetDimensions(columns, rows);
    int2 chunkSize = max(int2((int)w, (int)h), int2(1, 1));
    int2 chunk = p / chunkSize;
    vec4 result = texture2DLod(tSource, vCorner, 0.0);
    if (chunk.x < (int)columns && chunk.y < (int)rows) {
        uint layer = (uint)(tBlockTable.Load(int3(chunk.x, (int)rows - 1 - chunk.y, 0)).x * 65535.0 + 0.5);
        if (layer < layers)
            result = tTexture.Load(int4(p - chunk * chunkSize, (int)layer, 0));
    }
    OUT_COLOR0 = result;
}
