// A light's emitting shape from the unit sphere: a sphere of radius uSize.z, or (uSize.z
// zero) a flat rectangle of half sizes uSize.x and uSize.y in the light's xy plane, each
// vertex pushed by the signs of its x and y to an edge or corner (the poles, signed 0,
// to the centre), so that both halves of the sphere cover the rectangle.
mat4 uModelViewMatrix;
mat4 uProjectionMatrix;
vec3 uSize;

BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    INPUT1(vec2, inSign)
END_PARAMS
{
    vec3 p = uSize.z > 0.0 ? inPosition * uSize.z : vec3(inSign.x * uSize.x, inSign.y * uSize.y, 0.0);
    OUT_POSITION = mul(uProjectionMatrix, mul(uModelViewMatrix, vec4(p, 1.0)));
}
