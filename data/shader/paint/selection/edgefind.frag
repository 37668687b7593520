// The outline of the hovered group of the face tools: uColor where the mask (tTex, the
// group's triangles drawn over the view at uBufferSize; covered where not 0) has an edge,
// a covered texel with an uncovered one among its eight neighbours, and nothing elsewhere. The mask may be
// smaller than the view (it is made in interface points), so each view pixel reads the
// mask texel it lies in. Beyond the mask's border a texel counts as its nearest one, so a
// group running off the view is not outlined along the view's border.
USE_TEXTURE2D_NOSAMPLER(tTex);
int2 uBufferSize;
vec4 uColor;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 last = max(uBufferSize - int2(1, 1), int2(0, 0));
    int2 p = clamp(int2(floor(vCorner * vec2((float)uBufferSize.x, (float)uBufferSize.y))), int2(0, 0), last);
    bool edge = false;
    if (tTex.Load(int3(p, 0)).x > 0.0) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                int2 q = clamp(p + int2(dx, dy), int2(0, 0), last);
                if (tTex.Load(int3(q, 0)).x <= 0.0)
                    edge = true;
            }
        }
    }
    if (!edge)
        discard;
    OUT_COLOR0 = uColor;
}
