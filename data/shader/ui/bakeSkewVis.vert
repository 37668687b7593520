// One line a texel of the unwrapped cage: from where its ray starts, along the ray.
// Texels the unwrap left empty (w 0) fall outside the view.
mat4 uViewProjection;
float uOffsetLength;
USE_TEXTURE2D(tOffsets);
USE_TEXTURE2D(tPositions);

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(float, vAlong)
END_PARAMS
{
    uint texel = vertexId / 2u;
    float2 uv = (float2(float(texel % 256u), float(texel / 256u)) + 0.5) / 256.0;
    vec4 start = texture2DLod(tPositions, uv, 0.0);
    vec4 ray = texture2DLod(tOffsets, uv, 0.0);
    float along = float(vertexId & 1u);
    vAlong = along;
    OUT_POSITION = start.w > 0.5 ? mul(uViewProjection, vec4(start.xyz + ray.xyz * (uOffsetLength * along), 1.0))
                                 : vec4(2.0, 2.0, 2.0, 1.0);
}
