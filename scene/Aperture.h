#pragma once

// The bokeh aperture of the depth-of-field settings: a shape texture and a rotation in
// degrees. Until the camera subsystem supplies the shared default shape
// ("data/texture/aperture/Circle.qimg"), a null shape stands for that default circle,
// so every default aperture compares equal by its texture.

#include "core/SmartReference.h"
#include "image/texture/TextureResource.h"

namespace qorv {


struct Aperture {
    SmartReference<TextureResource> shape;  // null: the default circle
    float rotation = 0.0f;                  // degrees

    bool isDefault() const { return !shape; }
};

}  // namespace qorv
