// The bounding box of one groom, drawn into the stencil only: corner c of the box takes
// the minimum or maximum of the local bounds by its bits (bit 0 x, bit 1 y, bit 2 z).

float4x4 uModelViewProjection;
// Two entries: the groom's local minimum and maximum (w unused).
USE_STRUCTUREDBUFFER(float4, bLocalBounds);

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
END_PARAMS
{
    uint corner = (uint)vertexId;
    float3 lo = bLocalBounds[0].xyz;
    float3 hi = bLocalBounds[1].xyz;
    float3 t = float3((float)(corner & 1u), (float)((corner >> 1u) & 1u), (float)((corner >> 2u) & 1u));
    OUT_POSITION = mul(uModelViewProjection, float4(lerp(lo, hi, t), 1.0));
}
