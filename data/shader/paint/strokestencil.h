// The brush stencil as the paint passes and the viewport overlay read it: a point of the
// view in normalised device coordinates (-1..1, y up) goes through uStencilMatrix into the
// stencil's square (-1..1 over one tile of the image, y up), which repeats or clamps, and
// the image's luminance there, toned by contrast, brightness, invert and fade, is how
// much paint gets through (1 all, 0 none). uStencilPadding (padded size over inner size)
// keeps a blurred stencil's padded border out of the square.
#ifndef PAINT_STROKE_STENCIL_H
#define PAINT_STROKE_STENCIL_H

USE_TEXTURE2D(uStencilTexture);
mat4 uStencilMatrix;
vec2 uStencilPadding;
int uStencilRepeat;
float uStencilFade;
float uStencilBrightness;
float uStencilContrast;
float uStencilInvert;
// 1 for the blurred one-channel copy, whose red is the luminance already.
float uStencilSingleChannel;

float stencilAt(vec2 ndc)
{
    vec2 s = mul(uStencilMatrix, vec4(ndc, 0.0, 1.0)).xy;
    vec2 uv = vec2(s.x * 0.5 + 0.5, 0.5 - s.y * 0.5);
    if (uStencilRepeat != 0) {
        uv = frac(uv);
    } else {
        // Clamped half a texel inside, so filtering never reaches round to the far edge.
        uint w, h, levels;
        imageSize2D(uStencilTexture, w, h, levels);
        vec2 halfTexel = vec2(0.5 / (float)max(w, 1u), 0.5 / (float)max(h, 1u));
        uv = clamp(uv, halfTexel, vec2(1.0, 1.0) - halfTexel);
    }
    uv = (uv - vec2(0.5, 0.5)) / max(uStencilPadding, vec2(0.001, 0.001)) + vec2(0.5, 0.5);
    vec4 t = texture2DLod(uStencilTexture, uv, 0.0);
    float v = uStencilSingleChannel > 0.5 ? t.r : dot(t.rgb, vec3(0.299, 0.587, 0.114));
    v = clamp(((v - 0.5) * uStencilContrast + 0.5) * uStencilBrightness, 0.0, 1.0);
    if (uStencilInvert > 0.5)
        v = 1.0 - v;
    return mix(v, 1.0, clamp(uStencilFade, 0.0, 1.0));
}

#endif
