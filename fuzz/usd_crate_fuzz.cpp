// Fuzzes the binary side of our USD layer: the crate reader and the package reader on
// the same bytes, so an offset, count or index trusted from the file shows up as a
// read out of bounds or an allocation the file cannot back.

#include "io/usd/UsdcReader.h"
#include "io/usd/UsdzPackage.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qorv::usd;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Layer layer;
    std::string error;
    readUsdc(bytes, layer, error);
    std::string member, name;
    if (readUsdzRootLayer(bytes, size_t(1) << 24, member, name, error)) {
        Layer inner;
        readUsdc(member, inner, error);
    }
    return 0;
}
