// An image standing in the scene: the +-1 quad scaled by half of uScale (so uScale is
// its full size) and placed by the model-view-projection matrix. Textures are sampled
// bottom row first.
mat4 uModelViewProjectionMatrix;
vec3 uScale;

BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    OUTPUT0(vec2, vTexCoord)
END_PARAMS
{
    vec3 p = inPosition * (uScale * 0.5);
    OUT_POSITION = mul(uModelViewProjectionMatrix, vec4(p, 1.0));
    vTexCoord = inPosition.xy * 0.5 + 0.5;
}
