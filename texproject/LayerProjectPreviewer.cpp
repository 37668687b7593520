#include "texproject/LayerProject.h"
#include "texproject/StrokePreviewer.h"

namespace qorv {

Function<SmartReference<StrokePreviewer>(uint32_t width, uint32_t height, ChannelBitmask channels)>
    LayerProject::splinePreviewerFactory;

StrokePreviewer* LayerProject::getSplinePreviewer()
{
    // The panels that ask show the editor's scene: a project outside it draws no
    // previews, though one it made earlier stays for when it is back.
    if (!inEditorScene())
        return nullptr;
    if (!mSplinePreviewer && splinePreviewerFactory)
        mSplinePreviewer = splinePreviewerFactory(kSplinePreviewWidth, kSplinePreviewHeight, channels);
    return mSplinePreviewer.get();
}

}  // namespace qorv
