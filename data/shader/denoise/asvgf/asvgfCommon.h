// What the temporal filter's passes share: luminance, the inputs' optional guides and
// the reprojection of the history through the motion vectors.
USE_TEXTURE2D_NOSAMPLER(tColor);
USE_TEXTURE2D_NOSAMPLER(tDepth);
USE_TEXTURE2D_NOSAMPLER(tMotion);
USE_TEXTURE2D_NOSAMPLER(tHistory);
USE_TEXTURE2D_NOSAMPLER(tMoments);
USE_TEXTURE2D_NOSAMPLER(tPreviousDepth);

int4 uFrameSize;  // width, height, frames filtered before this one, 1 with depth + 2 with motion

float asvgfLuminance(float3 c)
{
    float l = dot(c, float3(0.2126, 0.7152, 0.0722));
    return l > 0.0 ? l : 0.0;  // NaN counts as 0
}

float3 asvgfColor(int2 p)
{
    float3 c = tColor.Load(int3(p, 0)).rgb;
    if (any(isnan(c)) || any(isinf(c)))
        return float3(0.0, 0.0, 0.0);
    return max(c, float3(0.0, 0.0, 0.0));
}

float asvgfDepth(int2 p)
{
    return (uFrameSize.w & 1) != 0 ? tDepth.Load(int3(p, 0)).r : 1.0;
}

float2 asvgfMotion(int2 p)
{
    if ((uFrameSize.w & 2) == 0)
        return float2(0.0, 0.0);
    float2 m = tMotion.Load(int3(p, 0)).rg;
    return any(isnan(m)) || any(isinf(m)) ? float2(0.0, 0.0) : m;
}

bool asvgfSameSurface(float a, float b)
{
    return abs(a - b) <= 0.05 * max(abs(a), abs(b)) + 1e-5;
}

// The history of pixel p, bilinear over the previous pixels whose depth matches this
// one's. Returns the summed weight (0: nothing of the history belongs to p); colour,
// moments (luminance mean, mean square, history length) come back through the outs.
float asvgfReproject(int2 p, float depth, out float3 color, out float3 moments)
{
    color = float3(0.0, 0.0, 0.0);
    moments = float3(0.0, 0.0, 0.0);
    if (uFrameSize.z == 0)
        return 0.0;
    float2 at = float2(p) + 0.5 - asvgfMotion(p) - 0.5;
    int2 base = int2(floor(at));
    float2 f = at - float2(base);
    float total = 0.0;
    for (int k = 0; k < 4; ++k) {
        int2 o = int2(k & 1, k >> 1);
        int2 q = base + o;
        if (q.x < 0 || q.y < 0 || q.x >= uFrameSize.x || q.y >= uFrameSize.y)
            continue;
        if (!asvgfSameSurface(tPreviousDepth.Load(int3(q, 0)).r, depth))
            continue;
        float w = (o.x == 1 ? f.x : 1.0 - f.x) * (o.y == 1 ? f.y : 1.0 - f.y);
        if (w <= 0.0)
            continue;
        color += tHistory.Load(int3(q, 0)).rgb * w;
        moments += tMoments.Load(int3(q, 0)).xyz * w;
        total += w;
    }
    if (total > 1e-4) {
        color /= total;
        moments /= total;
    }
    return total;
}
