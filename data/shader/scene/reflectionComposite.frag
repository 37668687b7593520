// Adds a screen-space term (reflection or diffuse bounce) to the lit frame, scaled by
// uBrightness; COMPOSITE_DUAL writes it into both slots of the indirect composite output.
USE_TEXTURE2D(tInput);
float uBrightness;

BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
#ifdef COMPOSITE_DUAL
    OUTPUT_COLOR1(vec4)
#endif
END_PARAMS
{
    float3 c = tInput.Load(int3(int2(IN_POSITION.xy), 0)).rgb * uBrightness;
    OUT_COLOR0 = vec4(c, 0.0);
#ifdef COMPOSITE_DUAL
    OUT_COLOR1 = vec4(c, 0.0);
#endif
}
