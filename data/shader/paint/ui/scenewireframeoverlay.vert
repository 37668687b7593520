// A mesh's wireframe round the cursor: the lines moved by a screen offset (for the
// soft copies drawn beside them) and their pixel position from the lower left.
mat4 uModelViewProjectionMatrix;
float2 uScreenOffset;
float2 uViewSize;

BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    OUTPUT0(vec2, vPixel)
END_PARAMS
{
    float4 clip = mul(uModelViewProjectionMatrix, vec4(inPosition, 1.0));
    clip.xy += uScreenOffset * clip.w;
    vPixel = (clip.xy / max(abs(clip.w), 1e-6) * 0.5 + 0.5) * uViewSize;
    OUT_POSITION = clip;
}
