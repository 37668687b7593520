// The stroke buffer zeroer: over the whole tile (quad.vert), every texel whose
// SPARSE_BUFFER_SIZE^2 block the sparseness marks with the reference uSparseRef goes
// back to zero; texels of other blocks are left alone. Blocks are found from the
// target's pixel position, as the paint passes mark them.
#ifndef SPARSE_BUFFER_SIZE
#define SPARSE_BUFFER_SIZE 32
#endif

USE_TEXTURE2D_NOSAMPLER(tSparseness);
int uSparseRef;
int2 uSparseTileSize;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 texel = int2(IN_POSITION.xy);
    int2 block = clamp(texel * SPARSE_BUFFER_SIZE / max(uSparseTileSize, int2(1, 1)), int2(0, 0),
                       int2(SPARSE_BUFFER_SIZE - 1, SPARSE_BUFFER_SIZE - 1));
    int mark = (int)round(tSparseness.Load(int3(block, 0)).r * 255.0);
    if (mark != uSparseRef)
        discard;
    OUT_COLOR0 = vec4(0.0, 0.0, 0.0, 0.0);
}
