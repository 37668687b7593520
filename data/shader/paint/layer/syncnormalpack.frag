// A tile's source normals packed to 8-bit channels for the reconstruction passes: the
// stored normal decoded with uSyncDecode (scale xy, bias zw per x and y: 2 and -1, green
// -2 and +1 for a left-handed tile) and stored again as x / 2 + 1/2, so an 8-bit source
// keeps its values exactly; blue keeps the stored z for the slopes of the occlusion.

USE_TEXTURE2D_NOSAMPLER(tSyncSource);
vec4 uSyncDecode;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 s = tSyncSource.Load(int3(int2(IN_POSITION.xy), 0));
    vec2 n = s.xy * uSyncDecode.xy + uSyncDecode.zw;
    OUT_COLOR0 = vec4(n * 0.5 + 0.5, s.z, 1.0);
}
