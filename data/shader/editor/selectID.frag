// Area selection. Marks the hit slot uID for every fragment inside the area (tSelection
// non-zero) and, with uShadowing, not behind the nearest surface in tDepth (the pass's own
// depth of every drawn object, same pixels). The colour target only shows the layout.
// With SELECT_DEPTH_PREPASS it writes that depth instead.
#ifdef SELECT_DEPTH_PREPASS
BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = vec4(IN_POSITION.z, 0.0, 0.0, 1.0);
}
#else
// Register 0 belongs to the colour target.
USE_INTERLOCKED_BUFFER(uHits, 1);
USE_TEXTURE2D_NOSAMPLER(tSelection);
USE_TEXTURE2D_NOSAMPLER(tDepth);

int uID;
int uShadowing;
vec4 uColor;

BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = uColor;
    int3 p = int3((int)IN_POSITION.x, (int)IN_POSITION.y, 0);
    if (tSelection.Load(p).r <= 0.0)
        return;
    // The same rasterisation wrote tDepth, so a visible fragment matches it closely.
    if (uShadowing != 0 && IN_POSITION.z > tDepth.Load(p).r + 1e-5)
        return;
    interlockedStore(uHits, (uint)uID, 1u);
}
#endif
