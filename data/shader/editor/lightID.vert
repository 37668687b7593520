// Area selection of the visible shapes of lights, expanded from the vertex index: with
// uSphere a disc of diameter uLightSize.x facing the camera, drawn as a fan of 16
// triangles (48 vertices); otherwise the light's rectangle of uLightSize in its own XY
// plane (6 vertices).
static const float2 kShapeCorners[6] = {
    float2(-1.0, -1.0), float2(1.0, 1.0), float2(-1.0, 1.0),
    float2(-1.0, -1.0), float2(1.0, -1.0), float2(1.0, 1.0),
};

mat4 uModelMatrix;
mat4 uViewMatrix;
mat4 uProjectionMatrix;
float2 uLightSize;
int uSphere;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
END_PARAMS
{
    if (uSphere != 0) {
        uint corner = vertexId % 3u;
        float step = 6.2831853 / 16.0;
        float angle = (float)(vertexId / 3u + (corner == 2u ? 1u : 0u)) * step;
        float2 offset = corner == 0u ? float2(0.0, 0.0) : float2(cos(angle), sin(angle)) * (0.5 * uLightSize.x);
        vec4 centre = mul(uViewMatrix, mul(uModelMatrix, vec4(0.0, 0.0, 0.0, 1.0)));
        centre.xy += offset;
        OUT_POSITION = mul(uProjectionMatrix, centre);
    } else {
        float2 c = kShapeCorners[vertexId % 6u] * (0.5 * uLightSize);
        OUT_POSITION = mul(uProjectionMatrix, mul(uViewMatrix, mul(uModelMatrix, vec4(c, 0.0, 1.0))));
    }
}
