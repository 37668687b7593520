// A full-screen quad drawn as two triangles: each vertex carries only its corner index
// (0..3) and takes position and texture coordinate from the arrays.

vec4 uPositions[4];
vec4 uTexCoords[4];

BEGIN_PARAMS
    INPUT0(float, inCorner)
    OUTPUT0(vec2, vTexCoord)
END_PARAMS
{
    int corner = (int)inCorner;
    vTexCoord = uTexCoords[corner].xy;
    OUT_POSITION = uPositions[corner];
}
