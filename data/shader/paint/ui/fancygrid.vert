// The plane grid of the overlay drawer: a rectangle of the plane built from the vertex
// index (two triangles), carried through uGridTransform.
mat4 uGridTransform;
vec2 uSize;
vec2 uGridOrigin;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vPlane)
END_PARAMS
{
    uint corner = vertexId % 6u;
    vec2 unit = vec2(0.0, 0.0);
    if (corner == 1u)
        unit = vec2(1.0, 0.0);
    else if (corner == 2u || corner == 4u)
        unit = vec2(1.0, 1.0);
    else if (corner == 5u)
        unit = vec2(0.0, 1.0);
    vec2 plane = uGridOrigin + unit * uSize;
    vPlane = plane;
    OUT_POSITION = mul(uGridTransform, vec4(plane, 0.0, 1.0));
}
