// Build-time packer of the grain patterns: reads the TGA files gen_post_grain.py wrote
// and stores them as the ".qimg" files the post chain loads. Film grain keeps only its
// grey (red) channel; digital grain keeps its colours.
//
//   post_grain_pack WORK_DIR DATA_DIR

#include "image/Image.h"
#include "image/codecs/ImageLoader.h"

#include <cstdio>
#include <string>

using namespace qorv;

namespace {

bool pack(const std::string& from, const std::string& to, bool grey)
{
    SmartReference<Image> image = ImageLoader::readFile(from.c_str());
    if (!image || (image->getFormat() != ImageFormat::BGRA8 && image->getFormat() != ImageFormat::RGBA8)) {
        std::fprintf(stderr, "post_grain_pack: cannot read %s as 8-bit colour\n", from.c_str());
        return false;
    }
    if (grey) {
        const bool bgra = image->getFormat() == ImageFormat::BGRA8;
        SmartReference<Image> r8 = new Image(ImageDesc(image->getWidth(), image->getHeight(), ImageFormat::R8));
        const uint8_t* src = image->getData();
        uint8_t* dst = r8->getData();
        for (uint64_t i = 0; i < (uint64_t)image->getWidth() * image->getHeight(); ++i)
            dst[i] = src[i * 4 + (bgra ? 2 : 0)];
        image = r8;
    }
    if (!ImageLoader::writeFile(image.get(), to.c_str())) {
        std::fprintf(stderr, "post_grain_pack: cannot write %s\n", to.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: post_grain_pack WORK_DIR DATA_DIR\n");
        return 2;
    }
    const std::string work = argv[1], data = std::string(argv[2]) + "/texture/grain/";
    bool ok = true;
    for (const char* kind : {"film", "digital"})
        for (const char* tiling : {"fine", "medium", "coarse"}) {
            const std::string name = std::string(kind) + "_grain_" + tiling;
            ok = pack(work + "/" + name + ".tga", data + name + ".qimg", kind[0] == 'f') && ok;
        }
    return ok ? 0 : 1;
}
