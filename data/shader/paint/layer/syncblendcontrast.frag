// The final map of a derived surface map: contrast about the flat level (occlusion:
// about open), then the base input blended in - occlusion multiplies, height and
// curvature add their offset from 0.5. One of AO, HEIGHT, CURVATURE names the kind
// (without one the intermediate is copied); USE_INPUT reads a base map of the same
// size. Values are the first component; every texel is read at its own position.

USE_TEXTURE2D_NOSAMPLER(tSyncIntermediate);
#ifdef USE_INPUT
USE_TEXTURE2D_NOSAMPLER(tSyncBase);
#endif
float uSyncContrast;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int3 p = int3(int2(IN_POSITION.xy), 0);
    float v = tSyncIntermediate.Load(p).x;
#if defined(AO)
    float open = 1.0;
#else
    float open = 0.5;
#endif
#ifdef USE_INPUT
    float b = tSyncBase.Load(p).x;
#else
    float b = open;
#endif
#if defined(AO)
    v = clamp(1.0 - (1.0 - v) * uSyncContrast, 0.0, 1.0) * b;
#elif defined(HEIGHT) || defined(CURVATURE)
    v = clamp(clamp(0.5 + (v - 0.5) * uSyncContrast, 0.0, 1.0) + b - 0.5, 0.0, 1.0);
#endif
    // A contrast that is not a number leaves nothing to show: 0, as on the CPU.
    if (!(v >= 0.0 && v <= 1.0))
        v = 0.0;
    OUT_COLOR0 = vec4(v, v, v, 1.0);
}
