// The bounding box of one groom, drawn into the stencil only: corner c of the box takes
// the minimum or maximum of the local bounds by its bits (bit 0 x, bit 1 y, bit 2 z).
// The bounds are the groom's bounds buffer as its bounds pass leaves it: six words,
// minimum x, y, z and maximum x, y, z, each a float in the order-preserving unsigned
// encoding (positive values with the sign bit set, negative ones with every bit flipped).

float4x4 uModelViewProjection;
USE_STRUCTUREDBUFFER(uint, bLocalBounds);

float boundsValue(uint index)
{
    uint u = bLocalBounds[index];
    return asfloat(u ^ (((u >> 31u) - 1u) | 0x80000000u));
}

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
END_PARAMS
{
    uint corner = (uint)vertexId;
    float3 lo = float3(boundsValue(0u), boundsValue(1u), boundsValue(2u));
    float3 hi = float3(boundsValue(3u), boundsValue(4u), boundsValue(5u));
    float3 t = float3((float)(corner & 1u), (float)((corner >> 1u) & 1u), (float)((corner >> 2u) & 1u));
    OUT_POSITION = mul(uModelViewProjection, float4(lerp(lo, hi, t), 1.0));
}
