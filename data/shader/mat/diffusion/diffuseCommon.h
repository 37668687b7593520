#ifndef MAT_DIFFUSE_COMMON_H
#define MAT_DIFFUSE_COMMON_H

// Diffuse lighting shared by the diffusion and transmission subroutines: irradiance from
// the sky's spherical-harmonic radiance coefficients and cosine-weighted hemisphere
// sampling for the traced passes.
//
// Coefficient arrays hold nine float4 (rgb, unused) of radiance in the real SH basis,
// order (0,0), (1,-1), (1,0), (1,1), (2,-2), (2,-1), (2,0), (2,1), (2,2), already scaled
// by the sky's brightness. Irradiance applies the cosine lobe's convolution
// (pi, 2 pi / 3, pi / 4 per band), so a constant radiance L gives E = pi L and a
// Lambertian surface of albedo a reflects a L.

float3 matSHBasisDot(float4 c[9], float3 n)
{
    float3 r = c[0].rgb * 0.282095;
    r += c[1].rgb * (0.488603 * n.y) + c[2].rgb * (0.488603 * n.z) + c[3].rgb * (0.488603 * n.x);
    r += c[4].rgb * (1.092548 * n.x * n.y) + c[5].rgb * (1.092548 * n.y * n.z);
    r += c[6].rgb * (0.315392 * (3.0 * n.z * n.z - 1.0));
    r += c[7].rgb * (1.092548 * n.x * n.z) + c[8].rgb * (0.546274 * (n.x * n.x - n.y * n.y));
    return r;
}

// Irradiance over the hemisphere around n from radiance coefficients.
float3 matSHIrradiance(float4 c[9], float3 n)
{
    float4 k[9];
    k[0] = c[0] * MAT_PI;
    k[1] = c[1] * (2.0 * MAT_PI / 3.0);
    k[2] = c[2] * (2.0 * MAT_PI / 3.0);
    k[3] = c[3] * (2.0 * MAT_PI / 3.0);
    k[4] = c[4] * (MAT_PI / 4.0);
    k[5] = c[5] * (MAT_PI / 4.0);
    k[6] = c[6] * (MAT_PI / 4.0);
    k[7] = c[7] * (MAT_PI / 4.0);
    k[8] = c[8] * (MAT_PI / 4.0);
    return max(matSHBasisDot(k, n), float3(0.0, 0.0, 0.0));
}

// An orthonormal frame around n (Duff et al.'s branchless construction).
void matBasis(float3 n, out float3 t, out float3 b)
{
    float s = n.z >= 0.0 ? 1.0 : -1.0;
    float a = -1.0 / (s + n.z);
    float c = n.x * n.y * a;
    t = float3(1.0 + s * n.x * n.x * a, s * c, -s * n.x);
    b = float3(c, s + n.y * n.y * a, -n.y);
}

// A cosine-distributed direction around n for two uniform numbers; pdf = cos / pi.
float3 matSampleCosine(float3 n, float2 u, out float pdf)
{
    float r = sqrt(u.x);
    float phi = 2.0 * MAT_PI * u.y;
    float3 t;
    float3 b;
    matBasis(n, t, b);
    float z = sqrt(max(1.0 - u.x, 0.0));
    pdf = z * MAT_INV_PI;
    return normalize(t * (r * cos(phi)) + b * (r * sin(phi)) + n * z);
}

#endif
