#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/diffusion/diffuseCommon.h"

// Refraction in the light pass: the background through the medium, absorbed along the
// path (Beer-Lambert from the tint over the depth), plus light scattered in the medium
// toward the viewer: single scattering with the Henyey-Greenstein phase function for
// lights and the sky's irradiance for the environment.

#define MAT_HAS_TRANSMISSION 1

float4 uRefractionSH[9];

float RefractionPhaseHG(float cosTheta, float g)
{
    float g2 = g * g;
    float d = max(1.0 + g2 - 2.0 * g * cosTheta, 1e-4);
    return (1.0 - g2) / (4.0 * MAT_PI * d * sqrt(d));
}

// The share of the path's light that scattered (1 - transmittance of the scatter
// density), per channel.
float3 RefractionScatterAmount(MaterialState m, float pathLength)
{
    float3 density = m.scatterDepth > 0.0 ? m.scatterColor / m.scatterDepth : float3(0.0, 0.0, 0.0);
    return 1.0 - exp(-density * pathLength);
}

void matTransmissionLight(inout MaterialState m, LightSample l)
{
    // Light entering the far side scatters toward the viewer.
    float3 scattered = RefractionScatterAmount(m, max(m.thickness, 0.0));
    float phase = RefractionPhaseHG(dot(-l.direction, -m.view), RefractionAnisotropy);
    m.transmissionLight += scattered * phase * l.radiance * RefractionMask;
}

void matTransmissionEnv(inout MaterialState m)
{
    float pathLength;
    float3 background = RefractionBackground(m, pathLength);
    float3 scattered = RefractionScatterAmount(m, pathLength);
    float3 through = background * RefractionAbsorption(m, pathLength) * (1.0 - scattered);
    // Isotropic average of the sky for the in-scattered part.
    float3 ambient = uRefractionSH[0].rgb * 0.282095;
    m.transmissionLight += through + scattered * ambient * RefractionMask;
}
