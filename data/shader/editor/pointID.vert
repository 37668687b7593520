// Area selection of lights and cameras: a square of kIconPixels on a side around the
// object's origin, as its icon shows in the viewport, expanded from the vertex index (six
// vertices, two triangles). uBufferSize is the target's size in pixels.
static const float kIconPixels = 32.0;
static const float2 kIconCorners[6] = {
    float2(-1.0, -1.0), float2(1.0, 1.0), float2(-1.0, 1.0),
    float2(-1.0, -1.0), float2(1.0, -1.0), float2(1.0, 1.0),
};

mat4 uModelMatrix;
mat4 uViewMatrix;
mat4 uProjectionMatrix;
int2 uBufferSize;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
END_PARAMS
{
    vec4 centre = mul(uProjectionMatrix, mul(uViewMatrix, mul(uModelMatrix, vec4(0.0, 0.0, 0.0, 1.0))));
    float2 halfSize = (0.5 * kIconPixels) * 2.0 / max(float2(uBufferSize), float2(1.0, 1.0));
    centre.xy += kIconCorners[vertexId % 6u] * halfSize * centre.w;
    OUT_POSITION = centre;
}
