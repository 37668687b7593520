// A line segment as a band: each of the six corners of its quad is moved across the
// line by its signed half-width (in model units times uScale), at right angles to the
// line's tangent and to the view direction.
mat4 uModelViewMatrix;
mat4 uProjectionMatrix;
float uScale;
float uFadeBackSide;

BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    INPUT1(vec3, inTangent)
    INPUT2(float, inWidth)
    INPUT3(vec4, inColor)
    INPUT4(vec2, inTexCoord)
    OUTPUT0(vec2, vTexCoord)
    OUTPUT1(vec4, vColor)
    OUTPUT2(float, vFade)
END_PARAMS
{
    vec4 viewPosition = mul(uModelViewMatrix, vec4(inPosition * uScale, 1.0));
    vec3 viewTangent = mul(uModelViewMatrix, vec4(inTangent, 0.0)).xyz;
    vec3 across = cross(viewTangent, vec3(0.0, 0.0, 1.0));
    float acrossLength = length(across);
    across = acrossLength > 0.000001 ? across / acrossLength : vec3(1.0, 0.0, 0.0);
    viewPosition.xyz += across * inWidth * uScale;
    OUT_POSITION = mul(uProjectionMatrix, viewPosition);
    // The half of a figure behind its centre (farther from the viewer) fades.
    vec4 viewCentre = mul(uModelViewMatrix, vec4(0.0, 0.0, 0.0, 1.0));
    vFade = (uFadeBackSide > 0.5 && viewPosition.z < viewCentre.z) ? 0.25 : 1.0;
    vTexCoord = inTexCoord;
    vColor = inColor;
}
