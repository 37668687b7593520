/*
 * Adapts the material previewer to the SmartPreview interface: a preview holds one previewer whose
 * shape is fixed at construction, and requests for the scene, the mesh or an image are passed
 * straight to it.
 */
#include "material/editor/SmartProjectPreview.h"

#include "image/Image.h"
#include "material/Material.h"
#include "material/editor/MaterialPreviewer.h"
#include "scene/SubMeshSceneObject.h"

namespace qorv {

namespace {

class PreviewerSmartPreview : public SmartMaterial::SmartPreview {
public:
    explicit PreviewerSmartPreview(bool flat) : mPreviewer(new MaterialPreviewer())
    {
        mPreviewer->setShape(flat ? MaterialPreviewer::Square : MaterialPreviewer::SmartMaterial);
    }
    Scene* getScene() const override { return mPreviewer->getScene(); }
    SubMeshSceneObject* getSubMesh() const override { return mPreviewer->getSubMesh(); }
    SmartReference<Image> render(const SmartReference<Material>& material, int32_t width, int32_t height) override
    {
        return mPreviewer->renderImage(material, width, height);
    }

private:
    // Kept for the preview's whole life, so the raw scene and mesh pointers handed out come from
    // the same previewer that renders.
    SmartReference<MaterialPreviewer> mPreviewer;
};

}  // namespace

SmartReference<SmartMaterial::SmartPreview> makeSmartProjectPreview(bool flat)
{
    return SmartReference<SmartMaterial::SmartPreview>(new PreviewerSmartPreview(flat));
}

}  // namespace qorv
