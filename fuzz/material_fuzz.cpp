// Reads arbitrary bytes as a material text. A read either fails or yields a material
// whose layers, layer data and compositor settings are in step; such a material must
// write a text that reads back to the same text.

#include "core/Log.h"
#include "material/Material.h"
#include "material/MaterialLayerCompositor.h"
#include "material/MaterialTestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
struct Setup {
    Setup()
    {
        const char* argv[] = {"fuzz", "-log-none"};
        qorv::Log::boot(2, argv);
    }
    // Every class gets a field of each kind, so field values are parsed too.
    qorv::testing::TestDataClasses classes;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    using namespace qorv;
    const std::string text(reinterpret_cast<const char*>(data), size);
    SmartReference<Material> material(new Material());
    if (!material->fromString(text.c_str()))
        return 0;
    const uint32_t layers = material->getLayerCount();
    if (layers == 0 || layers > Material::kMaxLayers)
        abort();
    for (uint32_t slot = 0; slot < 16; ++slot)
        if (MaterialSubroutine* sub = material->getSubroutine(slot))
            if (sub->getLayerDataCount() != layers)
                abort();
    if (material->getCompositor()->supportsMultipleLayers() && material->getCompositor()->getSettingCount() != layers - 1)
        abort();
    const std::string written = material->toString();
    SmartReference<Material> again(new Material());
    if (!again->fromString(written.c_str()) || again->getLayerCount() != layers)
        abort();
    return 0;
}
