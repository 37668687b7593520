// A screen-facing marker of a fixed pixel size: the view-space centre is projected and
// the +-1 quad's corners are offset along the two bases in normalised device
// coordinates, scaled by w so that perspective keeps the size. Textures are sampled
// bottom row first.
mat4 uProjectionMatrix;
vec4 uPosition;
vec2 uBasisX;
vec2 uBasisY;

BEGIN_PARAMS
    INPUT0(vec2, inCorner)
    OUTPUT0(vec2, vTexCoord)
END_PARAMS
{
    vec4 centre = mul(uProjectionMatrix, uPosition);
    centre.xy += (uBasisX * inCorner.x + uBasisY * inCorner.y) * centre.w;
    OUT_POSITION = centre;
    vTexCoord = inCorner * 0.5 + 0.5;
}
