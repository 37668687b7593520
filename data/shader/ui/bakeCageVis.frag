// Where the bake's ray of this texel starts and where it points, as the intersection
// pass places it: the offset mask scales the largest offset, the skew mask blends the
// cage direction towards the face normal.
float2 uTraceOffsetRange;
int uUsingCustomCage;
float uCustomOffsetBias;
USE_TEXTURE2D(tTraceOffsetMask);
USE_TEXTURE2D(tTraceDirectionMask);
USE_TEXTURE2D(tCustomOffset);

BEGIN_PARAMS
    INPUT0(vec3, vPosition)
    INPUT1(vec3, vDirection)
    INPUT2(vec2, vMaskUV)
    OUTPUT_COLOR0(vec4)
    OUTPUT_COLOR1(vec4)
END_PARAMS
{
    float offsetScale = 2.0 * texture2D(tTraceOffsetMask, vMaskUV).r;
    float directionWeight = saturate(texture2D(tTraceDirectionMask, vMaskUV).r);
    vec3 face = cross(ddx(vPosition), ddy(vPosition));
    float faceLen = dot(face, face);
    face = faceLen > 0.0 ? face * rsqrt(faceLen) : vec3(0.0, 0.0, 0.0);
    float len = dot(vDirection, vDirection);
    vec3 dir = len > 0.0 ? vDirection * rsqrt(len) : vec3(0.0, 0.0, 0.0);
    if (dot(face, dir) < 0.0)
        face = -face;
    if (directionWeight < 1.0 && faceLen > 0.0) {
        dir = lerp(face, dir, directionWeight);
        len = dot(dir, dir);
        dir = len > 1e-12 ? dir * rsqrt(len) : face;
    }
    float reach = uTraceOffsetRange.y * offsetScale;
    if (uUsingCustomCage != 0)
        reach = texture2D(tCustomOffset, vMaskUV).r * uCustomOffsetBias;
    OUT_COLOR0 = vec4(vPosition + dir * reach, 1.0);
    OUT_COLOR1 = vec4(-dir, 1.0);
}
