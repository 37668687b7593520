// Tone operator of the post pass: the fitted ACES film curve.
#define POST_TONE_MAP(c) postToneACES(c)
vec3 postToneACES(vec3 c)
{
    c *= 0.6;
    return saturate((c * (2.51 * c + 0.03)) / (c * (2.43 * c + 0.59) + 0.14));
}
