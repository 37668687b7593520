#pragma once

// Denoising back ends by type: 0 the CPU denoiser, 1 a GPU denoiser this machine does
// not offer, 2 the temporal (A-SVGF) filter. Renderers share one per type through the
// editor. The filters themselves arrive with hybrid and ray-traced rendering; until then
// a back end is the record of its type.

#include "core/Log.h"

#include <cstdint>
#include <memory>

namespace qorv {

class DenoiseBackend {
public:
    enum Type : int32_t { CPU = 0, GPU = 1, ASVGF = 2, TypeCount = 3 };

    explicit DenoiseBackend(int32_t type) : mType(type) {}
    virtual ~DenoiseBackend() = default;

    static bool checkSupport(int32_t type) { return type == CPU || type == ASVGF; }
    // Null (logged) for a type this machine cannot run.
    static std::shared_ptr<DenoiseBackend> create(int32_t type)
    {
        if (!checkSupport(type)) {
            Log::error("cannot create denoise backend (accumulation/denoising will be disabled)");
            return nullptr;
        }
        return std::make_shared<DenoiseBackend>(type);
    }
    int32_t getType() const { return mType; }

private:
    int32_t mType;
};

}  // namespace qorv
