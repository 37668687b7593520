// The sky behind the scene: two triangles covering clip space (6 vertices, no vertex
// layout), each corner carrying the world-space view direction through it.

mat4 uInverseProjection;
mat4 uInverseView;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec3, vDirection)
END_PARAMS
{
    // Corners (bit 0 right, bit 1 top) of triangles (0, 1, 2) and (2, 1, 3).
    int corner = vertexId < 3 ? vertexId : (vertexId == 4 ? 1 : (vertexId == 3 ? 2 : 3));
    vec2 ndc = vec2((float)(corner & 1), (float)((corner >> 1) & 1)) * 2.0 - 1.0;
    // Any depth along the ray gives its direction; mid-range stays finite for
    // projections with an infinite far plane.
    vec4 p = mul(uInverseProjection, vec4(ndc, 0.5, 1.0));
    vec3 view = p.xyz / p.w;
    vDirection = mul(uInverseView, vec4(view, 0.0)).xyz;
    OUT_POSITION = vec4(ndc, 0.5, 1.0);
}
