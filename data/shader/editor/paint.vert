// One brush dab: a quad of two triangles (6 vertices, no vertex layout) around the dab's
// centre, placed in the target's UV space. uBrush: centre xy, radius z in UV units.
vec4 uBrush;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vLocal)
END_PARAMS
{
    uint i = (uint)vertexId;
    uint k = (3672u >> (2u * i)) & 3u;
    vec2 corner = vec2((float)(k & 1u), (float)(k >> 1)) * 2.0 - 1.0;
    vLocal = corner;
    vec2 uv = uBrush.xy + corner * uBrush.z;
    OUT_POSITION = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
}
