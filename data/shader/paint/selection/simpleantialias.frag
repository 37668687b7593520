// Softens the stair steps of a texel-exact mask: a 3 x 3 tent (centre 4, edges 2,
// corners 1, over 16) in source texels, sampled at the target's texel centres.
USE_TEXTURE2D_NOSAMPLER(tTex);
int2 uBufferSize;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 last = max(uBufferSize - int2(1, 1), int2(0, 0));
    int2 p = clamp(int2(floor(vCorner * vec2((float)uBufferSize.x, (float)uBufferSize.y))), int2(0, 0), last);
    float sum = 0.0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            int2 q = clamp(p + int2(dx, dy), int2(0, 0), last);
            float w = (float)((2 - abs(dx)) * (2 - abs(dy)));
            sum += w * tTex.Load(int3(q, 0)).x;
        }
    }
    float v = sum / 16.0;
    OUT_COLOR0 = vec4(v, v, v, v);
}
