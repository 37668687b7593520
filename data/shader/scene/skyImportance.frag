// The sky's luminance importance map: a latitude-longitude map whose row 0 looks straight
// down, each texel the cube's luminance in its direction weighted by the cosine of its
// latitude (the texel's share of the sphere). Texel (j, t) takes the direction of its
// top-left corner, as the CPU map does, so the two agree texel for texel.

USE_TEXTURECUBE(tSky);

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    // vTexCoord moves by one texel's fraction per pixel: its derivatives give the size.
    float2 texel = float2(abs(ddx(vTexCoord.x)), abs(ddy(vTexCoord.y)));
    float2 corner = floor(IN_POSITION.xy) * texel;
    float pi = 3.14159265358979;
    float theta = (corner.y - 0.5) * pi;
    float phi = (corner.x - 0.5) * 2.0 * pi;
    float ct = cos(theta);
    vec3 d = vec3(ct * cos(phi), sin(theta), ct * sin(phi));
    vec3 c = textureCubeLod(tSky, d, 0.0).rgb;
    float value = dot(c, vec3(0.299, 0.587, 0.114)) * ct;
    // Negative or undefined texels carry no light; the brightest saturate at the largest half.
    value = value >= 0.0 ? min(value, 65504.0) : 0.0;
    OUT_COLOR0 = vec4(value, value, value, value);
}
