#ifndef LAYERPERCEPTUAL_H
#define LAYERPERCEPTUAL_H
// A perceptual colour channel reads back linear values in either working form: an 8-bit
// sRGB texture (LAYER_OUTPUT_SRGB) decodes its bytes on read, a 16-bit one
// (LAYER_EMULATE_SRGB) holds the linear values the layers write. Adjustments that work
// on the encoded values, as an image editor works on its bytes, encode before and decode
// after in both forms (LAYER_PERCEPTUAL_MATHS), so a switch of working form for speed
// leaves the picture as it was.
#if defined(LAYER_OUTPUT_SRGB) || defined(LAYER_EMULATE_SRGB)
#define LAYER_PERCEPTUAL_MATHS
#endif

float layerToSRGB(float c)
{
    c = saturate(c);
    return c <= 0.0031308 ? c * 12.92 : 1.055 * pow(c, 1.0 / 2.4) - 0.055;
}

float layerFromSRGB(float c)
{
    c = saturate(c);
    return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}

vec3 layerToSRGB3(vec3 c)
{
    return vec3(layerToSRGB(c.r), layerToSRGB(c.g), layerToSRGB(c.b));
}

vec3 layerFromSRGB3(vec3 c)
{
    return vec3(layerFromSRGB(c.r), layerFromSRGB(c.g), layerFromSRGB(c.b));
}

#endif
