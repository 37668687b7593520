// The post pass's quad: like post.vert, plus the input's own texture coordinates, which
// differ from the quad's when the picture is cropped.

vec4 uPositions[4];
vec4 uTexCoords[4];
vec4 uInTexCoords[4];

BEGIN_PARAMS
    INPUT0(float, inCorner)
    OUTPUT0(vec2, vTexCoord)
    OUTPUT1(vec2, vInTexCoord)
END_PARAMS
{
    int corner = (int)inCorner;
    vTexCoord = uTexCoords[corner].xy;
    vInTexCoord = uInTexCoords[corner].xy;
    OUT_POSITION = uPositions[corner];
}
