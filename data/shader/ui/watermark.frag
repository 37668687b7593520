// The watermark image, straight alpha. Dark shows it darkened (for light pictures);
// two-tone keeps only its brightness, the lighter parts white and the rest grey.
USE_TEXTURE2D(tImage);
int uDark;
int uTwoTone;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 c = texture2D(tImage, vTexCoord);
    vec3 rgb = c.xyz;
    if (uTwoTone != 0) {
        float luma = dot(rgb, vec3(0.2126, 0.7152, 0.0722));
        rgb = luma > 0.25 ? vec3(1.0, 1.0, 1.0) : vec3(0.35, 0.35, 0.35);
    }
    if (uDark != 0)
        rgb = rgb * 0.15;
    OUT_COLOR0 = vec4(rgb, c.w);
}
