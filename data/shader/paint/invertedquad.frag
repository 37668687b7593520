// The paint compositor's commit of one dab: drawn over the blocks the stroke's
// sparseness marks with the dab's reference (sparsequads.vert draws only those), each
// texel of the copy takes the target's texel under it; the other blocks keep the copy's.
USE_TEXTURE2D_NOSAMPLER(tCopySource);

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = tCopySource.Load(int3(int2(IN_POSITION.xy), 0));
}
