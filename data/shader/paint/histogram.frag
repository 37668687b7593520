// Level curves of a histogram: column x shows bin floor(x * 256) of each channel as a
// filled bar from the bottom, its height the bin count times the channel's scale (a
// scale of 0 hides the channel). Red, green and blue add up where they overlap; alpha
// shows grey. The tint's colour is mixed in by its alpha, which also sets the opacity.

int uBinsRed[256];
int uBinsGreen[256];
int uBinsBlue[256];
int uBinsAlpha[256];
vec4 uScale;
float uOffsetY;
vec4 uTint;

BEGIN_PARAMS
    INPUT0(vec2, vView)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int bin = clamp((int)(vView.x * 256.0), 0, 255);
    float height = 1.0 - vView.y + uOffsetY;
    vec4 level = vec4((float)uBinsRed[bin], (float)uBinsGreen[bin], (float)uBinsBlue[bin], (float)uBinsAlpha[bin]) * uScale;
    vec4 inside = vec4(level.x > height ? 1.0 : 0.0, level.y > height ? 1.0 : 0.0, level.z > height ? 1.0 : 0.0,
                       level.w > height ? 1.0 : 0.0);
    vec3 curves = min(inside.xyz + inside.www * 0.5, vec3(1.0, 1.0, 1.0));
    float covered = max(max(inside.x, inside.y), max(inside.z, inside.w));
    vec3 color = lerp(curves, uTint.xyz, uTint.w * 0.5);
    OUT_COLOR0 = vec4(color * covered, covered) * (1.0 - uTint.w * 0.5);
}
