// The marquee's shape is already smooth where it should be (its feather and its
// anti-aliased buffer): its incoming buffer passes through unchanged.
USE_TEXTURE2D_NOSAMPLER(tTex);
int2 uBufferSize;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 last = max(uBufferSize - int2(1, 1), int2(0, 0));
    int2 p = clamp(int2(floor(vCorner * vec2((float)uBufferSize.x, (float)uBufferSize.y))), int2(0, 0), last);
    OUT_COLOR0 = tTex.Load(int3(p, 0));
}
