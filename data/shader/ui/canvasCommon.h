#ifndef CANVAS_COMMON_H
#define CANVAS_COMMON_H
// What the canvas shaders share: how one- and two-channel textures are shown.
//   uGray: one channel, or two shown as grey; red becomes grey.
//   uTwoChannel: two channels shown as grey, green being the alpha.
//   uLinearData: the texels are linear light already. The sampler decodes sRGB
//   textures, so both kinds reach the (sRGB) target as they are; the flag is part of
//   the contract with the surfaces that derive from the canvas.

vec4 canvasChannels(vec4 c, int gray, int twoChannel)
{
    if (twoChannel != 0)
        return vec4(c.r, c.r, c.r, c.g);
    if (gray != 0)
        return vec4(c.r, c.r, c.r, 1.0);
    return c;
}

#endif
