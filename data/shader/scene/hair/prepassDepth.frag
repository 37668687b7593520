// Writes the traced hair's depth into the depth buffer (the stencil test keeps it to the
// groom's boxes). View depth 0 marks a pixel whose ray found no hair: it keeps its depth.

float4x4 uProjection;
float4 uUnproject;
int uPerspective;
USE_TEXTURE2D_NOSAMPLER(tViewDepth);

#ifdef PrepassDepthDifferential
// The hybrid method's motion target: the depth's screen derivatives go into zw so that
// the resampling passes see the hair's slope like the rasterised geometry's.
USE_LOADSTORE_TEXTURE2D(float, tMotionOut, 0);
#endif

BEGIN_PARAMS
    INPUT0(vec2, vUV)
    OUTPUT_DEPTH(float)
END_PARAMS
{
    int2 pixel = int2(IN_POSITION.xy);
    float viewDepth = imageLoad(tViewDepth, pixel).x;
    if (viewDepth <= 0.0)
        discard;
    // View space looks down -z in both projections.
    float4 clip = mul(uProjection, float4(0.0, 0.0, -viewDepth, 1.0));
    float depth = saturate(clip.z / clip.w);
#ifdef PrepassDepthDifferential
    float4 motion = imageLoadRW(tMotionOut, pixel);
    imageStore(tMotionOut, pixel, float4(motion.xy, ddx(viewDepth), ddy(viewDepth)));
#endif
    OUT_DEPTH = depth;
}
