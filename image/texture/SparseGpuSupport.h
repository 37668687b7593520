#pragma once

// Pieces the sparse image and sparse texture array passes share: a scope that binds a
// render target (restoring output, shader and view), the one-quad draw and the memmov
// copy of a pixel rectangle. Main thread only.

#include "rux/src/Output.h"
#include "rux/src/Rect.h"

#include <cstdint>

namespace rux {
class Shader;
class Texture;
}  // namespace rux

namespace qorv::sparsegpu {

class OutputScope {
public:
    // Binds target (one layer of an array with `slice`) and an optional second colour
    // attachment; the view covers the output.
    explicit OutputScope(rux::Texture* target, rux::Texture* second = nullptr, uint16_t slice = 0);
    ~OutputScope();
    OutputScope(const OutputScope&) = delete;
    OutputScope& operator=(const OutputScope&) = delete;
    bool ok() const { return mOk; }

private:
    rux::Output mOutput;
    rux::Output* mSavedOutput;
    rux::Shader* mSavedShader;
    rux::Rect mSavedView;
    bool mOk = false;
};

// One quad of 6 vertices without a vertex layout.
void drawQuad();
// The cached memmov program (null when it cannot be built).
rux::Shader* memmovProgram();
// memmov of source pixels (sx, sy, w, h), rows from the source's first row, onto the
// bound targetWidth x targetHeight output at (dx, dy), rows from its first row.
void copyRect(rux::Shader* shader, const rux::Texture& source, uint32_t sx, uint32_t sy, uint32_t w, uint32_t h,
              uint32_t targetWidth, uint32_t targetHeight, uint32_t dx, uint32_t dy);

}  // namespace qorv::sparsegpu
