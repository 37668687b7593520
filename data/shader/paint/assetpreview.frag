// One output map packed from the project's channel textures: the single-source form
// shows one texture as it is (colour and alpha); the per-slot form takes red, green and
// blue from their slot's texture (a one-channel texture gives its only component) and,
// when the alpha slot holds a real channel, alpha from it. Alpha shows over a checker.
USE_TEXTURE2D(tRed);
USE_TEXTURE2D(tGreen);
USE_TEXTURE2D(tBlue);
USE_TEXTURE2D(tAlpha);
int4 uSlotNarrow;
int uSingleSource;
int uPerSlot;
int uHasAlpha;

float previewComponent(vec4 texel, int component, int narrow)
{
    if (narrow != 0)
        return texel.r;
    return component == 0 ? texel.r : component == 1 ? texel.g : component == 2 ? texel.b : texel.a;
}

BEGIN_PARAMS
    INPUT0(vec2, vUV)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 packed;
    if (uSingleSource != 0) {
        packed = texture2DLod(tRed, vUV, 0.0);
        if (uSlotNarrow.x != 0)
            packed = vec4(packed.r, packed.r, packed.r, 1.0);
    } else {
        packed.r = previewComponent(texture2DLod(tRed, vUV, 0.0), 0, uSlotNarrow.x);
        packed.g = previewComponent(texture2DLod(tGreen, vUV, 0.0), 1, uSlotNarrow.y);
        packed.b = previewComponent(texture2DLod(tBlue, vUV, 0.0), 2, uSlotNarrow.z);
        packed.a = uHasAlpha != 0 ? previewComponent(texture2DLod(tAlpha, vUV, 0.0), 3, uSlotNarrow.w) : 1.0;
    }
    float checker = (((int)floor(vUV.x * 8.0) + (int)floor(vUV.y * 8.0)) & 1) != 0 ? 0.75 : 0.5;
    float a = clamp(packed.a, 0.0, 1.0);
    OUT_COLOR0 = vec4(packed.rgb * a + vec3(checker, checker, checker) * (1.0 - a), 1.0);
}
