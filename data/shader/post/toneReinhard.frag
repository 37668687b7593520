// Tone operator of the post pass: Reinhard on each channel.
#define POST_TONE_MAP(c) postToneReinhard(c)
vec3 postToneReinhard(vec3 c)
{
    return c / (1.0 + c);
}
