#include "image/ui/PreviewInputSurface.h"

namespace qorv {

void PreviewInputSurface::setImageFlags(uint32_t flags)
{
    mFlags = flags;
    dualChannelAsGray = (flags & kRespectRG) == 0;
}

void PreviewInputSurface::showNothing()
{
    setTexture(SmartReference<TextureResource>());
    mMeta.clear();
    mSparse = SparseData_t<16, 16>();
}

TextureResource* PreviewInputSurface::getFirstTexture() const
{
    const SmartReference<TextureResourceSet> set = getDisplayTextures();
    if (!set)
        return nullptr;
    for (const SmartReference<TextureResource>& texture : set->getEntries())
        if (texture)
            return texture.get();
    return nullptr;
}

}  // namespace qorv
