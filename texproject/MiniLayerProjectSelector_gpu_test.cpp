// The project list's thumbnails: the preview ball wearing the project's channels, made
// only once the project has composited, drawn into its own texture with the device's
// state put back, waited for while the preview's shaders compile, and made again only
// after the next composite.
#include "texproject/MiniLayerProjectSelector.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "material/MatField.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "scene/MaterialPalette.h"
#include "scene/Scene.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// The channel's index; as a mask it is 1 << 2 = 4.
constexpr int32_t kThumbAlbedo = 2;

// Stands in for the material previewer: clears the output to a colour of its own and
// notes what it was handed; a set transaction makes it draw nothing, as while shaders
// compile.
struct StubPreviewRenderer {
    // The hooks are shared by the whole process, so the old ones are saved before being replaced.
    StubPreviewRenderer()
    {
        saved = MaterialPalette::thumbnails;
        MaterialPalette::thumbnails.makePreviewer = [] { return SmartReference<SmartReferenceObject>(new SmartReferenceObject()); };
        MaterialPalette::thumbnails.draw = [this](SmartReferenceObject* previewer, const SmartReference<Material>& material,
                                                  rux::Output* output, bool closeUp, bool) -> uint32_t {
            // Counted before the pending check, so the tests also see attempts that drew nothing.
            ++draws;
            if (pending)
                return pending;
            lastPreviewer = previewer;
            lastMaterial = material;
            lastCloseUp = closeUp;
            // Left bound on purpose of the test: putting the earlier output back is up to
            // createProjectThumbnail, and the first test checks that it does.
            rux::Render::setOutput(output);
            rux::Render::clear(rux::CLEAR_COLOR0, 0.2f, 0.4f, 0.6f, 1.0f);
            return 0;
        };
        // Setting pending back to 0 finishes the compile: a row waiting for 3 then gets 3 != 0,
        // which is ready.
        MaterialPalette::thumbnails.ready = [this](uint32_t transaction) { return transaction != pending; };
    }
    // The lambdas capture this object, so they must not outlive it. The tests declare it first, so
    // it is destroyed after the selector and the previewer.
    ~StubPreviewRenderer() { MaterialPalette::thumbnails = saved; }
    MaterialPalette::ThumbnailRenderer saved;
    int draws = 0;
    uint32_t pending = 0;
    SmartReferenceObject* lastPreviewer = nullptr;
    SmartReference<Material> lastMaterial;
    // Starts true, so that a false afterwards can only have come from a draw call.
    bool lastCloseUp = true;
};

// A scene with one small texture project that has its buffers but has not composited yet, so each
// test decides when the first composite happens.
class ProjectThumbnailGpu : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        GpuTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here
        // before anything is built on the device.
        if (IsSkipped())
            return;
        painter = SmartReference<PainterSceneObject>(new PainterSceneObject(scene.get(), true));
        painter->name = "Crate";
        // The selector finds projects by walking the scene, so the object has to be in its tree.
        scene->root->addChild(painter.get(), false);
        LayerProject& project = *painter->getProject();
        project.options.width = project.options.height = 64;
        project.channels = ChannelBitmask(1u << kThumbAlbedo);
        // The root layer carries the same single channel as the project, so the composite has only
        // the albedo to deal with.
        project.getRootLayer()->channels = project.channels;
        project.rebuildProjectBuffers(LayerProject::kUseFinal, 0);
    }
    void TearDown() override
    {
        LayerProject::clearRecompositePile();
        GpuTest::TearDown();
    }
    // Declared before the painter, so the painter's reference is released first.
    SmartReference<Scene> scene{new Scene(nullptr, true)};
    SmartReference<PainterSceneObject> painter;
};

// The first four bytes in the texture's own channel order. A failed download gives an empty
// vector, which fails the comparison instead of reading through null.
std::vector<int> firstThumbnailTexel(TextureResource& texture)
{
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(texture.getTexture(), false);
    if (!image || !image->getData())
        return {};
    const uint8_t* p = image->getData();
    return {p[0], p[1], p[2], p[3]};
}

TEST_F(ProjectThumbnailGpu, TheBallWearsTheProjectsChannelsOnceItComposited)
{
    StubPreviewRenderer renderer;
    SmartReference<SmartReferenceObject> previewer = MaterialPalette::thumbnails.makePreviewer();
    LayerProject& project = *painter->getProject();
    ASSERT_EQ(project.getCompositeCount(), 0u);
    EXPECT_EQ(createProjectThumbnail(&project, 64, 64, previewer.get()), nullptr) << "never composited";
    // The refusal comes before the draw hook, not from it.
    EXPECT_EQ(renderer.draws, 0);
    EXPECT_EQ(createProjectThumbnail(nullptr, 64, 64, previewer.get()), nullptr);

    project.recompositeImmediate(true, false, true, false, false);
    ASSERT_GT(project.getCompositeCount(), 0u);
    // The project has composited by now, so only the missing previewer can be the cause.
    EXPECT_EQ(createProjectThumbnail(&project, 64, 64, nullptr), nullptr) << "no previewer";

    // Whatever was bound before is bound again after the thumbnail's own output.
    rux::TextureDesc desc;
    desc.width = desc.height = 16;
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    desc.renderTarget = true;
    rux::Texture bound;
    ASSERT_TRUE(bound.create(desc));
    rux::Output boundOutput;
    ASSERT_TRUE(boundOutput.create(&bound, nullptr));
    rux::Render::setOutput(&boundOutput);

    // Width and height differ so that swapping them would show.
    SmartReference<TextureResource> thumbnail = createProjectThumbnail(&project, 64, 32, previewer.get());
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(rux::Render::getOutput(), &boundOutput);
    EXPECT_EQ(thumbnail->getDesc().width, 64u);
    EXPECT_EQ(thumbnail->getDesc().height, 32u);
    EXPECT_EQ(thumbnail->getDesc().format, rux::PIXEL_FORMAT_BGRA8);
    EXPECT_EQ(thumbnail->getTile(), 1001u);
    // The clear was 0.2, 0.4, 0.6, 1.0 in RGBA; times 255 that is 51, 102, 153, 255, and blue
    // comes first in memory.
    EXPECT_EQ(firstThumbnailTexel(*thumbnail), (std::vector<int>{153, 102, 51, 255}));  // BGRA of the stub's clear

    // The ball's material is one of its own, outside the scene's set, fed the project's albedo.
    EXPECT_EQ(renderer.lastPreviewer, previewer.get());
    EXPECT_FALSE(renderer.lastCloseUp);
    ASSERT_TRUE(renderer.lastMaterial);
    EXPECT_EQ(renderer.lastMaterial->name, "Preview Link Mat");
    // The stub still holds the material, so it is alive here; the lookup fails because the scene
    // never listed it, not because it was destroyed.
    EXPECT_EQ(scene->materials.get("Preview Link Mat"), nullptr);
    MaterialSubroutine* albedo = renderer.lastMaterial->getSubroutine(uint32_t(kThumbAlbedo));
    MatField* field = albedo ? albedo->getField("Albedo Map", 0) : nullptr;
    ASSERT_TRUE(field && field->getType() == MatField::kTextures);
    const TextureResourceSet* fed = static_cast<MatFieldTextures*>(field)->getTextures();
    ASSERT_NE(fed, nullptr);
    // The same set by address: the material reads the project's own textures, not a copy.
    EXPECT_EQ(fed, project.getChannelSet(kThumbAlbedo));

    // While the preview's shaders compile nothing is drawn and the compile is handed back.
    renderer.pending = 7;
    uint32_t transaction = 0;
    EXPECT_EQ(createProjectThumbnail(&project, 64, 64, previewer.get(), &transaction), nullptr);
    EXPECT_EQ(transaction, 7u);
    EXPECT_EQ(rux::Render::getOutput(), &boundOutput);
    // boundOutput is a local, so it is unbound before it goes out of scope.
    rux::Render::setOutput(nullptr);
}

TEST_F(ProjectThumbnailGpu, ARowRendersAgainOnlyAfterTheNextComposite)
{
    StubPreviewRenderer renderer;
    SmartReference<MiniLayerProjectSelector> selector(new MiniLayerProjectSelector(scene.get()));
    ASSERT_NE(selector->getPreviewer(), nullptr);
    ASSERT_NE(selector->getList(), nullptr);
    PSListEntry* row = nullptr;
    // The list holds dividers between the rows, so the first row is found by its type.
    for (size_t i = 0; i < selector->getList()->getElementCount() && !row; ++i)
        row = dynamic_cast<PSListEntry*>(selector->getList()->getElement(i).get());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->getThumbnail(), nullptr) << "a project that never composited shows none";
    row->animateSelf();
    EXPECT_EQ(row->getThumbnail(), nullptr);

    LayerProject& project = *painter->getProject();
    project.recompositeImmediate(true, false, true, false, false);
    renderer.pending = 3;
    // This step reaches the stub, which answers 3, and the row remembers that as the compile to
    // wait for.
    row->animateSelf();
    EXPECT_EQ(row->getThumbnail(), nullptr);
    const int asked = renderer.draws;
    // Now ready(3) is false while pending is 3, so the row returns before the draw hook and the
    // count stays put.
    row->animateSelf();
    EXPECT_EQ(renderer.draws, asked) << "no draw while the preview's compile is pending";
    renderer.pending = 0;
    // The compile counts as done, so the row draws, stores the picture and records the composite
    // count.
    row->animateSelf();
    TextureResource* first = row->getThumbnail();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getDesc().width, uint32_t(PSListEntry::kThumbnailSide));
    EXPECT_EQ(renderer.lastPreviewer, selector->getPreviewer());
    const int drawn = renderer.draws;
    row->animateSelf();
    EXPECT_EQ(row->getThumbnail(), first);
    EXPECT_EQ(renderer.draws, drawn) << "nothing composited since";

    const uint32_t before = project.getCompositeCount();
    // Rebuilding the buffers gives the next composite work to do; the assertion below makes sure
    // that the count really rose.
    project.rebuildProjectBuffers(LayerProject::kUseFinal, 0);
    project.recompositeImmediate(true, false, true, false, false);
    ASSERT_GT(project.getCompositeCount(), before);
    row->animateSelf();
    EXPECT_EQ(renderer.draws, drawn + 1);
    EXPECT_NE(row->getThumbnail(), nullptr);
    // The old picture may be gone by now, so its pointer is only compared. The new texture was
    // created while the row still held the old one, so the two addresses cannot coincide.
    EXPECT_NE(row->getThumbnail(), first);
    rux::Render::setOutput(nullptr);
}

}  // namespace
}  // namespace qorv
