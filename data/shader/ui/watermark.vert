// The watermark: the +-1 quad scaled by the two basis vectors and moved to uPosition, all
// in normalised device coordinates. Textures are sampled bottom row first.
vec4 uPosition;
vec2 uBasisX;
vec2 uBasisY;

BEGIN_PARAMS
    INPUT0(vec2, inCorner)
    OUTPUT0(vec2, vTexCoord)
END_PARAMS
{
    vec2 p = uPosition.xy + inCorner.x * uBasisX + inCorner.y * uBasisY;
    OUT_POSITION = vec4(p, 0.0, 1.0);
    vTexCoord = inCorner * 0.5 + 0.5;
}
