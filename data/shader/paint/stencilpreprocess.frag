// One half of the stencil's blur (quad.vert over the target): a Gaussian along
// "uDirection" of "uRadius" texels (sigma = radius / 2, at most 64 taps a side, spread
// evenly), read from "tSource" whose texel (x - "uPadding", y - "uPadding") lies under
// target texel (x, y). The first pass reads the stencil image (its luminance times
// alpha, "uSourceSingleChannel" 0) and places it inside a border of uPadding texels; the
// second reads the first's one channel. Reads past the source wrap when "uRepeat" is 1,
// else they are white (paint passes), as the border is.
USE_TEXTURE2D(tSource);
int uRepeat;
int uPadding;
vec2 uSize;
vec2 uDirection;
float uRadius;
int uSourceSingleChannel;

float preprocessRead(int2 p)
{
    int2 size = int2(uSize);
    if (uRepeat != 0) {
        p = int2(((p.x % size.x) + size.x) % size.x, ((p.y % size.y) + size.y) % size.y);
    } else if (p.x < 0 || p.y < 0 || p.x >= size.x || p.y >= size.y) {
        return 1.0;
    }
    vec4 t = tSource.Load(int3(p, 0));
    return uSourceSingleChannel != 0 ? t.r : dot(t.rgb, vec3(0.2126, 0.7152, 0.0722)) * t.a;
}

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 at = int2(IN_POSITION.xy) - int2(uPadding, uPadding);
    int2 direction = int2(uDirection);
    float radius = max(uRadius, 0.0);
    int taps = min((int)ceil(radius), 64);
    float spacing = taps > 0 ? radius / (float)taps : 0.0;
    float sigma = max(radius * 0.5, 1e-3);
    float sum = preprocessRead(at);
    float weights = 1.0;
    for (int k = 1; k <= taps; ++k) {
        float d = spacing * (float)k;
        float w = exp(-0.5 * (d / sigma) * (d / sigma));
        int offset = (int)round(d);
        sum += w * (preprocessRead(at + direction * offset) + preprocessRead(at - direction * offset));
        weights += 2.0 * w;
    }
    float v = sum / weights;
    OUT_COLOR0 = vec4(v, v, v, 1.0);
}
