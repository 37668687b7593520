// Folds a tile's stroke coverage into the two channels the paint compositor lays: the
// coverage limited by the pixel selection (first), and the coverage as it is (second).
USE_TEXTURE2D(uStrokeBuffer);
USE_TEXTURE2D(uSelectionMask);

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float coverage = clamp(texture2DLod(uStrokeBuffer, vCorner, 0.0).r, 0.0, 1.0);
    float selected = clamp(texture2DLod(uSelectionMask, vCorner, 0.0).r, 0.0, 1.0);
    OUT_COLOR0 = vec4(coverage * selected, coverage, 0.0, 0.0);
}
