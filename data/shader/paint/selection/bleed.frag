// Grows a selection mask one texel past the triangles it lies on, so a selection
// ending on a UV seam leaves no unselected rim along it. A texel that a triangle
// covers (tCoverage, when uHasCoverage is set) or that is selected keeps its value;
// any other takes the largest of its eight neighbours, or of its four edge neighbours
// on the final pass, which rounds the grown corners.
USE_TEXTURE2D_NOSAMPLER(tTex);
USE_TEXTURE2D_NOSAMPLER(tCoverage);
int2 uBufferSize;
int uFinalPass;
int uHasCoverage;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 last = max(uBufferSize - int2(1, 1), int2(0, 0));
    int2 p = clamp(int2(floor(vCorner * vec2((float)uBufferSize.x, (float)uBufferSize.y))), int2(0, 0), last);
    float centre = tTex.Load(int3(p, 0)).x;
    float grown = centre;
    bool covered = uHasCoverage != 0 && tCoverage.Load(int3(p, 0)).x > 0.0;
    if (centre <= 0.0 && !covered) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                bool diagonal = dx != 0 && dy != 0;
                if ((dx == 0 && dy == 0) || (diagonal && uFinalPass != 0))
                    continue;
                int2 q = clamp(p + int2(dx, dy), int2(0, 0), last);
                grown = max(grown, tTex.Load(int3(q, 0)).x);
            }
        }
    }
    OUT_COLOR0 = vec4(grown, grown, grown, grown);
}
