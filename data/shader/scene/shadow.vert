// The projector volume: box corners picked by index from uFrustumCorners (world space).
float4 uFrustumCorners[8];
float4x4 uModelViewProjection;

BEGIN_PARAMS
    INPUT0(float, inCorner)
END_PARAMS
{
    int i = clamp(int(inCorner + 0.5), 0, 7);
    OUT_POSITION = mul(uModelViewProjection, float4(uFrustumCorners[i].xyz, 1.0));
}
