// Turns the scope of one dab into its compensation map. Per texel: red the dab-space z of
// the surface the brush sees there (what lies further from the brush is occluded), green
// how much longer the way over the surface from the dab's centre to here is than the
// straight way in the dab's plane (1 with uOcclusionOnly, or where the way is too short
// to measure), alpha 1 where the scope saw a surface. The way is walked in uCrawlSteps
// steps through the scope's positions; steps over uncovered texels count their straight
// length, so a gap adds nothing a flat dab would not paint.
USE_TEXTURE2D_NOSAMPLER(uScopeColor);
USE_TEXTURE2D_NOSAMPLER(uScopePosition);
int uOcclusionOnly;
int2 uScopeSize;
float uCrawlParam;  // scales the measured stretch: 0 none, 1 all

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = clamp(int2(IN_POSITION.xy), int2(0, 0), uScopeSize - int2(1, 1));
    vec4 here = uScopePosition.Load(int3(p, 0));
    if (uScopeColor.Load(int3(p, 0)).a <= 0.0) {
        OUT_COLOR0 = vec4(0.0, 1.0, 0.0, 0.0);
        return;
    }
    float stretch = 1.0;
    if (uOcclusionOnly == 0) {
        int2 centre = uScopeSize / 2;
        vec2 from = vec2((float)centre.x, (float)centre.y) + 0.5;
        vec2 to = vec2((float)p.x, (float)p.y) + 0.5;
        const int steps = 24;
        vec3 last = uScopePosition.Load(int3(centre, 0)).xyz;
        bool lastCovered = uScopeColor.Load(int3(centre, 0)).a > 0.0;
        float surface = 0.0;
        float straight = 0.0;
        for (int i = 1; i <= steps; ++i) {
            vec2 at = mix(from, to, (float)i / (float)steps);
            int2 q = clamp(int2(at), int2(0, 0), uScopeSize - int2(1, 1));
            bool covered = uScopeColor.Load(int3(q, 0)).a > 0.0;
            vec3 position = uScopePosition.Load(int3(q, 0)).xyz;
            if (covered && lastCovered) {
                surface += length(position - last);
                straight += length(position.xy - last.xy);
            }
            if (covered)
                last = position;
            lastCovered = covered;
        }
        if (straight > 1e-4)
            stretch = 1.0 + (max(surface / straight, 1.0) - 1.0) * uCrawlParam;
    }
    OUT_COLOR0 = vec4(here.z, stretch, 0.0, 1.0);
}
