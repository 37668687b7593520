// The paintable meshes in world space, for the symmetry shading drawn over them.
mat4 uModelViewProjection;
mat4 uModel;

BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    OUTPUT0(vec3, vWorld)
END_PARAMS
{
    float4 world = mul(uModel, vec4(inPosition, 1.0));
    vWorld = world.xyz;
    OUT_POSITION = mul(uModelViewProjection, world);
}
