// A texture drawn into an 8-bit target of its own size for the USD export's image
// files, by uMode: 0 as it is, 1 its one channel as grey, 2 a two-channel normal map
// with its Z component rebuilt (unit length, in the 0 to 1 encoding, alpha 1). The
// target's row k reads the texture's row k, so the read-back is the picture top down.

USE_TEXTURE2D(tTexture);
float uMode;

BEGIN_PARAMS
    INPUT0(vec2, vPicture)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 texel = texture2DLod(tTexture, vPicture, 0.0);
    if (uMode > 1.5) {
        vec2 xy = texel.rg * 2.0 - 1.0;
        float z = sqrt(saturate(1.0 - dot(xy, xy)));
        texel = vec4(vec3(xy, z) * 0.5 + 0.5, 1.0);
    } else if (uMode > 0.5) {
        texel = vec4(texel.r, texel.r, texel.r, 1.0);
    }
    OUT_COLOR0 = texel;
}
