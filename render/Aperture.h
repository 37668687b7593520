#pragma once

// The bokeh aperture of the depth-of-field settings: a shape texture and a rotation in
// degrees. A null shape stands for the shared default circle
// ("data/texture/aperture/Circle.qimg"), which is loaded on first use rather than at
// construction, so render options can be made without a device; every default aperture
// therefore compares equal by its (null) shape.

#include "core/SmartReference.h"
#include "image/texture/TextureResource.h"

#include <string>

namespace rux {
struct TextureDesc;
}

namespace qorv {


struct Aperture {
    static constexpr const char* DefaultPath = "data/texture/aperture/Circle.qimg";

    SmartReference<TextureResource> shape;  // null: the default circle
    float rotation = 0.0f;                  // degrees

    bool isDefault() const { return !shape; }

    // The shape's texture; the default circle's when the shape is null. Null only when
    // not even the default shape could be loaded.
    const TextureResource* getTexture() const;
    // The shared default circle, loaded on first use (and tried again while it fails).
    static TextureResource* getDefaultTexture();
    static void releaseDefaultTexture();
    // The description every shape texture is made with.
    static rux::TextureDesc shapeTextureDesc();

    // Loads a shape (an empty path means the default). With fixLegacy, a ".dds" path in
    // the preset folder becomes the ".qimg" of the same name, and a missing file the
    // default. A shape that cannot be loaded falls back to the default circle. Returns
    // the path loaded, or "" when not even the default could be; the rotation is kept.
    std::string loadFromFile(const std::string& path, bool fixLegacy);
};

}  // namespace qorv
