// The mesh's position and normal in the material's projector space, for the triplanar
// preview.
mat4 uModelViewProjectionMatrix;
mat4 uObjectToProjectorTransform;
mat4 uObjectToProjectorRotation;

BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    INPUT2(vec4, inNormal)
    OUTPUT0(vec3, vProjectorPosition)
    OUTPUT1(vec3, vProjectorNormal)
END_PARAMS
{
    // Directions are packed 10:10:10 in the mesh buffer.
    float3 normal = (inNormal.xyz * (1023.0 / 1022.0) - 0.5) * 2.0;
    vProjectorPosition = mul(uObjectToProjectorTransform, vec4(inPosition, 1.0)).xyz;
    vProjectorNormal = mul(uObjectToProjectorRotation, vec4(normal, 0.0)).xyz;
    OUT_POSITION = mul(uModelViewProjectionMatrix, vec4(inPosition, 1.0));
}
