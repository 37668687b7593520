// Smart projects: the private project in its preview scene, and its thumbnails.
#include "texproject/SmartProject.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"
#include "material/MaterialLinker.h"
#include "material/MaterialSet.h"
#include "material/MaterialTypes.h"
#include "rux/src/Render.h"
#include "scene/Editor.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/Compositor.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/PaintingTile.h"

namespace qorv::SmartMaterial {

// Stays empty until a previewer is installed. Calling an empty std::function throws, so
// createSmartProjectWithChannels tests it first. An empty hook and a hook that returns null end
// the same way, with a BareSmartPreview.
std::function<SmartReference<SmartPreview>(bool flat)> makePreview;

namespace {

// The checker under a thumbnail's layers: faint, on Albedo only.
constexpr uint32_t kSmartPatternEffect = 0x43585244;  // 'CXRD'
constexpr float kSmartPatternIntensity = 0.3f;
constexpr int32_t kSmartPatternChannel = 2;
constexpr uint32_t kSmartPreviewUDIM = 1001;

// A preview scene without a shape, for programs that install no previewer.
class BareSmartPreview : public SmartPreview {
public:
    BareSmartPreview() : mScene(new Scene(nullptr, false)) {}
    Scene* getScene() const override { return mScene.get(); }
    // A null shape is what makes generateProjectThumbnail skip the drawing step and return null,
    // although it still recomposites the project.
    SubMeshSceneObject* getSubMesh() const override { return nullptr; }
    SmartReference<Image> render(const SmartReference<Material>&, int32_t, int32_t) override { return nullptr; }

private:
    SmartReference<Scene> mScene;
};

// What keeps a smart project's project alive: its painter object, in the preview's scene.
struct SmartProjectOwner {
    // Members are destroyed in reverse order, so the painter reference goes before the preview
    // whose scene the painter was created in. Keep the preview declared first.
    SmartReference<SmartPreview> preview;
    SmartReference<SceneObject> painter;
};

// The source is written out as text and a new material is made from that text, so later changes to
// the thumbnail material, such as the subroutines cleared for masks, land on the new one and not
// on the source. The editor scene's set does the creating when there is an editor scene, otherwise
// the preview scene's.
SmartReference<Material> makeThumbnailMaterial(Scene& previewScene, const Material* source)
{
    Scene* editorScene = Editor::Main ? Editor::Main->getScene() : nullptr;
    MaterialSet& set = editorScene ? editorScene->materials : previewScene.materials;
    const std::string text = source ? source->toString(Serializer::HintSceneFile) : MaterialSet::getDefaultMaterial();
    SmartReference<Material> made = set.create(kThumbnailMaterialName, text.c_str(), false);
    // Text that gives no material falls back to the default material's text. The result can still
    // be null, which is why users of the thumbnail material test it.
    if (!made)
        made = set.create(kThumbnailMaterialName, MaterialSet::getDefaultMaterial(), false);
    return made;
}

// Puts the device's vertex layout back however the recomposite ends (the compositor
// switches it); what is kept is the layout current after the meshes were gathered.
struct SmartVertexLayoutScope {
    rux::VertexLayout* kept = nullptr;
    SmartVertexLayoutScope() = default;
    ~SmartVertexLayoutScope() { rux::Render::setVertexLayout(kept); }
    SmartVertexLayoutScope(const SmartVertexLayoutScope&) = delete;
    SmartVertexLayoutScope& operator=(const SmartVertexLayoutScope&) = delete;
};

// The checker at the bottom of what the thumbnail shows; null when the effects cannot
// make one.
SmartReference<Layer> insertSmartPattern(SmartProject& smart)
{
    LayerProject& project = *smart.project;
    // A mask's checker goes into the mask stack of the isolated layer, any other checker into the
    // colour children of the root. A mask project whose layer is not set yet has no anchor and
    // gets no checker.
    Layer* anchor = smart.isMask ? smart.layer.get() : project.getRootLayer();
    if (!anchor)
        return nullptr;
    SmartReference<Layer> pattern = project.createLayer(kSmartPatternEffect);
    if (!pattern)
        return nullptr;
    ChannelBitmask albedo;
    albedo.set(kSmartPatternChannel);
    pattern->channels = albedo;
    if (pattern->effect)
        pattern->effect->setParameter("intensity", kSmartPatternIntensity);
    if (smart.isMask)
        anchor->addMaskChild(pattern, anchor);
    else
        anchor->addColorChild(pattern, anchor);
    return pattern;
}

// The mask stack of the isolated layer on one tile of the project's size, grey in
// RGBA, shown by the thumbnail material in place of its surface.
void linkSmartMaskPreview(SmartProject& smart, const LayerProject::ProjectOptions& options)
{
    LayerProject& project = *smart.project;
    Compositor* compositor = project.getFinalCompositor();
    if (!compositor || !smart.layer)
        return;
    PaintingTileDesc desc;
    desc.active = true;
    desc.link = true;
    desc.width = options.width;
    desc.height = options.height;
    const std::vector<PaintingTile> tiles{PaintingTile(desc, false, nullptr)};
    Compositor::Config config;
    config.flags = 0x2;
    config.sharedGraph = false;
    SmartReference<TextureResourceSet> result;
    if (!compositor->renderMask(tiles, result, *smart.layer, config) || !result || result->getEntries().empty())
        return;
    // The renderMask check above has already ruled out an empty entry list, so front() is valid
    // here, but the entry itself may still be null.
    TextureResource* first = result->getEntries().front().get();
    SmartReference<Image> mask = first ? LayerPaintSupport::downloadTexture(first, false) : nullptr;
    // Going through R8 first reduces the picture to one channel, so the RGBA8 image below is built
    // from that single value and not from whatever the other channels held.
    if (mask)
        mask = ImageEditor::convertPixelFormat(mask.get(), ImageFormat::R8);
    if (mask)
        mask = ImageEditor::convertPixelFormat(mask.get(), ImageFormat::RGBA8);
    if (!mask) {
        Log::warn("Smart Mask: the mask preview could not be read back");
        return;
    }
    // Starting from the rendered texture's description carries its size over. The format must
    // change to match the converted image, and the target and load-store flags go because this
    // copy is just sampled.
    rux::TextureDesc textureDesc = first->getTexture().getDesc();
    textureDesc.format = rux::PIXEL_FORMAT_RGBA8;
    textureDesc.renderTarget = false;
    textureDesc.loadStore = false;
    SmartReference<TextureResource> texture = TextureResource::create(textureDesc, mask, 0, kSmartPreviewUDIM);
    if (texture)
        project.makeMaterialLinker().linkMaskPreview(smart.material.get(), texture.get());
}

// Every channel texture samples a complete mip chain of what was just composited.
void refreshSmartChannelMips(const LayerProject& project)
{
    for (int32_t c = 0; c < kChannelCount; ++c) {
        if (!project.channels.has(c))
            continue;
        const TextureResourceSet* set = project.getChannelSet(c);
        if (!set)
            continue;
        for (const SmartReference<TextureResource>& texture : set->getEntries()) {
            if (!texture)
                continue;
            rux::Texture& device = texture->getTexture();
            // Textures with a single level, or without permission to generate mips, are passed
            // over. This runs after the recomposite and before the render, so minified samples
            // show the new content.
            if (device.getDesc().allowMipGeneration && device.getDesc().mipLevels > 1)
                device.generateMipmaps();
        }
    }
}

}  // namespace

SmartProject createSmartProjectWithChannels(ChannelBitmask channels, bool flat, const Material* material)
{
    auto owner = std::make_shared<SmartProjectOwner>();
    owner->preview = makePreview ? makePreview(flat) : nullptr;
    if (!owner->preview)
        owner->preview = new BareSmartPreview();
    Scene& scene = *owner->preview->getScene();

    SmartProject smart;
    smart.previewer = owner->preview;
    smart.material = makeThumbnailMaterial(scene, material);
    // The shape gets the material before linkMaterial and gatherLinkedMeshes run below, so both
    // find it already assigned.
    if (SubMeshSceneObject* shape = owner->preview->getSubMesh())
        shape->setMaterial(smart.material, false);

    SmartReference<PainterSceneObject> painter(new PainterSceneObject(&scene, true));
    scene.addObject(SmartReference<SceneObject>(painter.get()));
    owner->painter = SmartReference<SceneObject>(painter.get());
    LayerProject* project = painter->getProject();
    // The aliasing constructor: the pointer reads as the project, but the count belongs to the
    // owner. When the last copy goes, the owner's painter and preview references are released, and
    // the project is not deleted through this pointer.
    smart.project = std::shared_ptr<LayerProject>(owner, project);

    project->clearChannelList();
    for (int32_t c = 0; c < kChannelCount; ++c)
        if (channels.has(c))
            project->addChannel(c);
    // The options are copied, changed in size alone and handed back whole, so the other options
    // keep their values. The size is set before finalizeChannelList.
    LayerProject::ProjectOptions options = project->options;
    options.width = options.height = kSmartProjectSize;
    project->setProjectOptions(options);
    project->finalizeChannelList();
    // The private root shows in the layer window while the smart project is edited.
    project->getRootLayer()->allocThumbnails(project->getThumbnailBufferDesc(false));

    if (smart.material) {
        project->linkMaterial(smart.material.get(), LayerProject::kLinkFresh);
        project->gatherLinkedMeshes(LayerProject::kUseFinal, false);
    }
    // The layer is still null here, so empty() stays true until the caller isolates a layer into
    // the project.
    return smart;
}

SmartReference<Image> generateProjectThumbnail(SmartProject& smart, int32_t width, int32_t height, bool addPattern)
{
    if (!smart.project)
        return nullptr;
    LayerProject& project = *smart.project;
    SubMeshSceneObject* shape = smart.previewer ? smart.previewer->getSubMesh() : nullptr;
    // The checker goes in before the recomposite and comes out after the render. No return lies
    // between the two; one added there would have to remove the pattern too, or it would stay in
    // the project.
    SmartReference<Layer> pattern = addPattern ? insertSmartPattern(smart) : nullptr;
    const LayerProject::ProjectOptions options = project.options;
    if (smart.isMask && smart.material) {
        smart.material->setSubroutine("", SlotSurface, nullptr, true);
        smart.material->setSubroutine("", SlotMicrosurface, nullptr, true);
    }
    if (shape)
        shape->setMaterial(smart.material, false);

    {
        // The order matters: the layout is cleared, the meshes are gathered, and the layout
        // current after that is the one kept. The block closes before the relink, so the layout is
        // back in place for the relink and the render.
        rux::Render::setVertexLayout(nullptr);
        project.gatherLinkedMeshes(LayerProject::kUseFinal, false);
        SmartVertexLayoutScope layout;
        layout.kept = rux::Render::getVertexLayout();
        project.recompositeImmediate(true, false, false, false, false);
    }
    if (smart.material)
        project.relinkMaterial(smart.material.get(), true);
    if (smart.isMask) {
        // This follows relinkMaterial because both work on the same material; the mask preview has
        // to be the last link made before the render.
        linkSmartMaskPreview(smart, options);
        // The mask preview's shape is drawn as a static mesh from here on.
        if (MeshSceneObject* meshObject = shape ? shape->getParentMesh() : nullptr)
            if (meshObject->getMesh())
                meshObject->getMesh()->dynamic = false;
    }
    refreshSmartChannelMips(project);

    SmartReference<Image> image;
    if (shape && smart.material)
        image = smart.previewer->render(smart.material, width, height);
    if (shape)
        shape->setMaterial(smart.material, false);
    // The local reference keeps the pattern alive while its parent lets go of it. The parent is
    // tested because a layer that is no longer in the tree has nothing to be removed from.
    if (pattern && pattern->parent)
        pattern->parent->removeChild(pattern.get(), false);
    return image;
}

}  // namespace qorv::SmartMaterial
