#ifndef MAT_MICROFIBER_COMMON_H
#define MAT_MICROFIBER_COMMON_H

// The cloth sheen lobe of the microfiber diffusion: the "Charlie" distribution
// D(h) = (2 + 1/r) sin(theta_h)^(1/r) / (2 pi) with the fitted height-correlated
// shadowing, f = D G2 / (4 cos_v cos_l) (the model the sheen tables tabulate). The
// diffuse lobe beneath is Lambert, scaled by 1 - E(v) so that the pair conserves energy,
// E being the sheen's directional albedo from the table.

USE_TEXTURE2D(tMicrofiberSheenAlbedoLUT);

float MicrofiberD(float cosH, float r)
{
    float sin2 = max(1.0 - cosH * cosH, 0.0);
    return (2.0 + 1.0 / r) * pow(sin2, 0.5 / r) / (2.0 * MAT_PI);
}

float MicrofiberBigL(float x, float r)
{
    float t = (1.0 - r) * (1.0 - r);
    float a = lerp(21.5473, 25.3245, t);
    float b = lerp(3.82987, 3.32435, t);
    float c = lerp(0.19823, 0.16801, t);
    float d = lerp(-1.97760, -1.27393, t);
    float e = lerp(-4.32054, -4.85967, t);
    return a / (1.0 + b * pow(max(x, 0.0), c)) + d * x + e;
}

float MicrofiberLambda(float cosTheta, float r)
{
    float c = saturate(cosTheta);
    return c < 0.5 ? exp(MicrofiberBigL(c, r)) : exp(2.0 * MicrofiberBigL(0.5, r) - MicrofiberBigL(1.0 - c, r));
}

// f cos(theta_l) for the view v and light l around n.
float MicrofiberSheenCos(float3 n, float3 v, float3 l, float r)
{
    float nl = dot(n, l);
    float nv = max(dot(n, v), 1e-4);
    if (nl <= 0.0)
        return 0.0;
    float3 h = normalize(v + l);
    float g2 = 1.0 / (1.0 + MicrofiberLambda(nv, r) + MicrofiberLambda(nl, r));
    return MicrofiberD(dot(n, h), r) * g2 / (4.0 * nv);
}

// The sheen's directional albedo E(cos_v, r) from the 32 x 32 table.
float MicrofiberSheenAlbedo(float cosV, float r)
{
    float2 uv = float2(saturate(cosV), saturate(r)) * (31.0 / 32.0) + 0.5 / 32.0;
    return saturate(texture2DLod(tMicrofiberSheenAlbedoLUT, uv, 0.0).r);
}

#endif
