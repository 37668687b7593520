// The web viewer's sky picture (layout in data/shader/export/README.md): eight bands of
// 256 x 256 texels, each the sky around the viewer in a latitude-longitude map, band 0
// sharp and bands 1 to 7 filtered for GGX roughness 1/7 to 1 with IMPORTANCE_SAMPLES
// samples; colours RGBM-encoded (colour = rgb x alpha x 8).

USE_TEXTURECUBE(tSkyTexture);
float uSkyBrightness;
float uSkyMaxLod;  // the cube's last mip level
vec4 uSkySamples[IMPORTANCE_SAMPLES];  // (u, v, cos 2 pi v, sin 2 pi v)

BEGIN_PARAMS
    INPUT0(vec2, vPicture)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    // Picture rows run down from the top; vPicture.y runs up from the bottom.
    float row = (1.0 - vPicture.y) * 2048.0;
    float band = min(floor(row / 256.0), 7.0);
    float theta = 3.14159265 * saturate((row - band * 256.0) / 256.0);
    float phi = 6.28318531 * vPicture.x;
    vec3 d = vec3(sin(theta) * cos(phi), cos(theta), sin(theta) * sin(phi));
    vec3 c = vec3(0.0, 0.0, 0.0);
    if (band < 0.5) {
        c = textureCubeLod(tSkyTexture, d, 0.0).rgb;
    } else {
        float roughness = band / 7.0;
        float a2 = roughness * roughness * roughness * roughness;
        float lod = roughness * uSkyMaxLod;
        vec3 helper = abs(d.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
        vec3 t = normalize(cross(helper, d));
        vec3 b = cross(d, t);
        vec3 sum = vec3(0.0, 0.0, 0.0);
        float weight = 0.0;
        [loop]
        for (int i = 0; i < IMPORTANCE_SAMPLES; ++i) {
            vec4 s = uSkySamples[i];
            // GGX half vectors about d (view = normal = d), reflected into light directions.
            float cosT = sqrt(saturate((1.0 - s.x) / (1.0 + (a2 - 1.0) * s.x)));
            float sinT = sqrt(saturate(1.0 - cosT * cosT));
            vec3 h = t * (sinT * s.z) + b * (sinT * s.w) + d * cosT;
            vec3 l = 2.0 * dot(d, h) * h - d;
            float nl = dot(d, l);
            if (nl > 0.0) {
                sum += textureCubeLod(tSkyTexture, l, lod).rgb * nl;
                weight += nl;
            }
        }
        c = sum / max(weight, 1e-6);
    }
    c = max(c * uSkyBrightness, vec3(0.0, 0.0, 0.0));
    // The multiplier is rounded up to a byte value, so no colour channel passes 1.
    float m = clamp(max(max(c.r, c.g), c.b) / 8.0, 1.0 / 255.0, 1.0);
    m = ceil(m * 255.0) / 255.0;
    OUT_COLOR0 = vec4(saturate(c / (8.0 * m)), m);
}
