/*
 * Turns an index into the list of marks into a file path, and loads that image through the guide
 * image loader. An index outside the list gives an empty path or a null image.
 */
#include "spline/tools/SplineOverlayImages.h"

#include "image/texture/TextureResource.h"
#include "viewport/VPGuideStates.h"

#include <string>

namespace qorv {

const char* SplineOverlayImages::path(int32_t index)
{
    // Built on the first call and kept until the program ends, so the returned pointers stay
    // valid.
    static const std::array<std::string, kNames.size()> paths = [] {
        std::array<std::string, kNames.size()> out;
        for (size_t i = 0; i < kNames.size(); ++i)
            out[i] = std::string("data/gui/viewport/") + kNames[i] + ".tga";
        return out;
    }();
    return index >= 0 && size_t(index) < paths.size() ? paths[size_t(index)].c_str() : "";
}

SmartReference<TextureResource> SplineOverlayImages::load(int32_t index)
{
    if (index < 0 || size_t(index) >= kNames.size())
        return SmartReference<TextureResource>();
    const rux::TextureDesc desc = guideImageDesc();
    return loadGuideImage(path(index), desc);
}

}  // namespace qorv
