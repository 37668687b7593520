// Folds a tile's stroke coverage into the two channels the paint compositor lays: the
// coverage limited by the pixel selection (first), and the coverage as it is (second).
// With a reference value (uSparseRef 1..254) only the 32 x 32 blocks the stroke's passes
// marked with it carry the stroke; the others are written empty, so the shared mask
// holds nothing of another tile or an older pass there.
USE_TEXTURE2D(uStrokeBuffer);
USE_TEXTURE2D(uSelectionMask);
USE_TEXTURE2D_NOSAMPLER(uSparseness);
int uSparseRef;
// One over the stroke buffer's width and height.
vec2 uInvTexelSize;
// 1: the stroke buffer's red holds -ln(1 - coverage) (a pass that lays the direction
// sums it).
int uCoverageSummed;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    if (uSparseRef > 0) {
        // The buffer's size in whole texels, so a texel lands in the block the paint
        // passes marked for it.
        int2 size = max(int2(round(vec2(1.0, 1.0) / max(uInvTexelSize, vec2(1e-6, 1e-6)))), int2(1, 1));
        int2 block = clamp(int2(IN_POSITION.xy) * 32 / size, int2(0, 0), int2(31, 31));
        if ((int)round(uSparseness.Load(int3(block, 0)).r * 255.0) != uSparseRef) {
            OUT_COLOR0 = vec4(0.0, 0.0, 0.0, 0.0);
            return;
        }
    }
    float red = texture2DLod(uStrokeBuffer, vCorner, 0.0).r;
    float coverage = clamp(uCoverageSummed != 0 ? 1.0 - exp(-red) : red, 0.0, 1.0);
    float selected = clamp(texture2DLod(uSelectionMask, vCorner, 0.0).r, 0.0, 1.0);
    OUT_COLOR0 = vec4(coverage * selected, coverage, 0.0, 0.0);
}
