// Writes seed inputs for surface_paste_fuzz into a folder: the bytes "Copy Surface
// Data" puts on the clipboard for a default surface and for one with colours, an
// inverted channel and a texture descriptor. Without seeds the fuzzer rarely gets past
// the block headers.
//   build-fuzz/fuzz/surface_paste_fuzz_seeds <folder>

#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "texproject/MaterialSurface.h"

#include <cstdio>
#include <string>

namespace {

bool surfaceSeedWrite(const std::string& path, const qorv::MaterialSurface& surface)
{
    qorv::MemoryWriteStream out(0, 1 << 12);
    {
        qorv::Serializer serializer(&out, qorv::Serializer::HintCopyPaste);
        surface.write(serializer);
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(out.data, 1, size_t(out.length()), file) == size_t(out.length());
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    qorv::MaterialSurface plain;
    qorv::MaterialSurface coloured;
    coloured.setColor(2, qorv::vec4(0.9f, 0.1f, 0.2f, 1.0f));
    coloured.setColor(5, qorv::vec4(0.3f, 0.3f, 0.3f, 1.0f));
    coloured.channel(2).toggleInvert();
    coloured.channel(1).chMode = 1;
    bool ok = surfaceSeedWrite(folder + "/plain", plain);
    ok = surfaceSeedWrite(folder + "/coloured", coloured) && ok;
    if (!ok)
        std::fprintf(stderr, "%s: cannot write the seeds into %s\n", argv[0], folder.c_str());
    return ok ? 0 : 1;
}
