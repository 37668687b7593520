// Build-time packer of the aperture shapes: reads a TGA that gen_aperture.py wrote and
// stores it as the 8-bit colour ".qimg" the depth-of-field and lens-flare passes load.
//
//   dof_aperture_pack IN.tga OUT.qimg

#include "image/Image.h"
#include "image/codecs/ImageLoader.h"

#include <cstdio>

using namespace qorv;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: dof_aperture_pack IN.tga OUT.qimg\n");
        return 2;
    }
    SmartReference<Image> image = ImageLoader::readFile(argv[1]);
    if (!image || (image->getFormat() != ImageFormat::BGRA8 && image->getFormat() != ImageFormat::RGBA8)) {
        std::fprintf(stderr, "dof_aperture_pack: cannot read %s as 8-bit colour\n", argv[1]);
        return 1;
    }
    if (!ImageLoader::writeFile(image.get(), argv[2])) {
        std::fprintf(stderr, "dof_aperture_pack: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
