#ifndef PAINT_STENCIL_H
#define PAINT_STENCIL_H
// The brush's screen stencil: how much paint passes at a view position (x right, y up,
// -1..1 over the view), from 0 (held back) to 1 (passes).
//
// "uStencilMatrix" (BrushStencilSettings::applyUniforms) takes the view position to the
// stencil's own square, -1..1 over one repetition; its texture coordinate is
// (0.5 + 0.5 x, 0.5 - 0.5 y) (row 0 at the top of the image). Wrapping ("uStencilRepeat" 1)
// repeats it; otherwise it clamps, half a texel inside so filtering never reaches round
// to the far edge (outside the square the image's edge goes on). The padding scale
// "uStencilPadding" brings the coordinate inside a preprocessed stencil's border:
// (c - 0.5) / padding + 0.5. The value is the texture's first channel when
// "uStencilSingleChannel" is 1 (the preprocessed stencil), else its luminance times its
// alpha; then contrast round 0.5, brightness, invert, and the fade toward 1:
//   v = clamp(clamp((v - 0.5) * contrast + 0.5, 0, 1) * brightness, 0, 1)
//   v = 1 - v when inverted;  v = v + (1 - v) * fade.
// "uStencilEnabled" 0 lets everything pass.

USE_TEXTURE2D(uStencilTexture);
mat4 uStencilMatrix;
vec2 uStencilPadding;
int uStencilRepeat;
float uStencilFade;
float uStencilBrightness;
float uStencilContrast;
float uStencilInvert;
int uStencilSingleChannel;
int uStencilEnabled;

float stencilAt(vec2 view)
{
    if (uStencilEnabled == 0)
        return 1.0;
    vec2 square = mul(uStencilMatrix, vec4(view, 0.0, 1.0)).xy;
    vec2 c = vec2(0.5 + 0.5 * square.x, 0.5 - 0.5 * square.y);
    if (uStencilRepeat != 0) {
        c = frac(c);
    } else {
        uint w, h, levels;
        imageSize2D(uStencilTexture, w, h, levels);
        vec2 halfTexel = vec2(0.5 / (float)max(w, 1u), 0.5 / (float)max(h, 1u));
        c = clamp(c, halfTexel, vec2(1.0, 1.0) - halfTexel);
    }
    vec2 padding = max(uStencilPadding, vec2(1e-6, 1e-6));
    c = (c - 0.5) / padding + 0.5;
    vec4 t = texture2DLod(uStencilTexture, c, 0.0);
    float v = uStencilSingleChannel != 0 ? t.r : dot(t.rgb, vec3(0.2126, 0.7152, 0.0722)) * t.a;
    v = clamp(clamp((v - 0.5) * uStencilContrast + 0.5, 0.0, 1.0) * uStencilBrightness, 0.0, 1.0);
    if (uStencilInvert > 0.5)
        v = 1.0 - v;
    return v + (1.0 - v) * clamp(uStencilFade, 0.0, 1.0);
}

#endif
