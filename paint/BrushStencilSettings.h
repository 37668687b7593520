#pragma once
// The screen-space stencil of a brush: a texture laid over the view through which the
// brush paints, with its tiling, offset, rotation, blur padding, fade, invert,
// brightness and contrast. Gives the stencil's texture matrix and binds its uniforms.
//
// A plain value; copies share the texture. Main thread.

#include "core/JSONObject.h"
#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "image/texture/TextureResource.h"

#include <cstdint>

namespace qorv {

// The load flags of brush tip and stencil textures (a full mip chain, tracked).
inline constexpr uint32_t kBrushTextureLoadFlags = 5;

struct BrushStencilSettings {
    bool enabled = false;
    SmartReference<TextureResource> texture;
    float tileU = 1.0f;       // at least 0.001
    float tileV = 1.0f;       // at least 0.001
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float rotation = 0.0f;    // degrees
    float blur = 0.0f;        // 0..1; also sets the padding
    bool repeat = true;
    float fade = 0.0f;        // 0..1
    bool invert = false;
    float brightness = 1.0f;  // 0..10
    float contrast = 1.0f;    // 0..10

    // The ranges above; a NaN or infinite value takes its field's default.
    void checkBounds();
    // w / h of an enabled stencil's texture (both above 1), clamped to 0.001..1000; else 1.
    float getTextureAspectRatio() const;
    // Blur padding in pixels: 0 unless blurred, enabled, textured and not repeating.
    int getPaddingPixels() const;
    // The scale that keeps the padded border out of the stencil: (1, 1) without padding.
    void getPaddingXY(float out[2]) const;
    // The view-to-stencil texture matrix for a view of this aspect ratio.
    matrix getTextureMatrix(float viewAspect) const;
    // Sets the seven stencil parameters of the current shader (the caller binds the
    // texture): uStencilMatrix, uStencilPadding, uStencilRepeat, uStencilFade,
    // uStencilBrightness, uStencilContrast, uStencilInvert.
    void applyUniforms(float viewAspect) const;
    // From the texture's hash (or the basis), FNV-1 over the settings.
    uint64_t getHash() const;

    // "texture" only when there is one. Reading: a missing or invalid "texture" clears the
    // texture; other absent keys keep their fields.
    JSONObject toJSON() const;
    void fromJSON(const JSONObject& object);

    // The padding of a stencil of this blur and texture height when it does not repeat.
    static int paddingPixelsFor(float blur, int height);
    static void paddingXYFor(int padding, int width, int height, float out[2]);
    static matrix textureMatrixFor(float viewAspect, float textureAspect, float offsetX, float offsetY,
                                   float rotation, float tileU, float tileV);
};

}  // namespace qorv
