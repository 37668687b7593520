// Reads arbitrary bytes as a Wavefront material library's text.

#include "core/Log.h"
#include "material/MtlMaterialText.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        const char* argv[] = {"fuzz", "-log-none"};
        qorv::Log::boot(2, argv);
        return true;
    }();
    (void)quiet;
    qorv::MtlMaterialText::parse(std::string((const char*)data, size), "/nonexistent-folder");
    return 0;
}
