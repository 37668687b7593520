#pragma once

// What the shading classes share beyond record packing: a record of the uniforms they set
// (tests read it; the device gets the same values through rux::Render), the scene sky's
// reflection and the material passes they tell apart.

#include "core/Function.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SubroutineRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rux {
class Buffer;
class Texture;
}  // namespace rux

namespace qorv {

class SkyBoxResource;

// The uniforms the classes set go through these, which forward to rux::Render and, when
// a trace is open, append to it.
namespace sruniform {

struct Entry {
    std::string name;
    char kind = 'f';  // 'f' floats, 'i' ints, 't' texture, 'b' buffer
    std::vector<float> floats;
    std::vector<int32_t> ints;
    const void* object = nullptr;
};

void setFloats(const std::string& name, const float* v, uint32_t components, uint32_t count = 1);
void setInt(const std::string& name, int32_t v);
void setTexture(const std::string& name, const rux::Texture* texture);
void setBuffer(const std::string& name, const rux::Buffer* buffer);

// Collects every uniform set while it lives (tests).
class Trace {
public:
    Trace();
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;
    const Entry* find(const std::string& name) const;
    std::vector<std::string> names() const;
    std::vector<Entry> entries;
};

}  // namespace sruniform

// What the reflection classes read of the scene's sky: its reflection cube and its
// brightness, read from the sky resource; tests may set a reader in its place.
struct SkyReflection {
    const rux::Texture* cube = nullptr;
    float brightness = 1.0f;
};
extern Function<SkyReflection(const SkyBoxResource*)> gSkyReflectionReader;
SkyReflection readSkyReflection(const SkyBoxResource* sky);

}  // namespace qorv
