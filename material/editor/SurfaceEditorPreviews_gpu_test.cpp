// The material surface editor's preview box on the device: what the installed previews
// draw into it when the GUI draws the box, and when they draw again.

#include "material/editor/SurfaceEditorPreviews.h"

#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "gui/AutoImageBox.h"
#include "gui/GUIDraw.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "material/editor/PreviewerGpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"
#include "texproject/LayerProject.h"
#include "texproject/MaterialSurface.h"
#include "texproject/ui/MaterialSurfaceEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace qorv {
namespace {

constexpr int32_t kBoxAlbedo = 2;

class MaterialPreviewerSurfaceEditor : public test::PreviewerGpuTest {
protected:
    void SetUp() override
    {
        test::PreviewerGpuTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GUIDraw::destroy();
        GUIDraw::init(1.0f);
        project = std::make_unique<LayerProject>();
        project->channels = ChannelBitmask((1u << kBoxAlbedo) | 1u);
        LayerProject::selected = project.get();
        SurfaceEditorPreviews::install();
    }
    void TearDown() override
    {
        SurfaceEditorPreviews::remove();
        WindowSystem::clearClipboard();
        windowOutput.reset();
        window = nullptr;
        LayerProject::selected = nullptr;
        project.reset();
        GUIDraw::destroy();
        rux::Render::setShader(nullptr);
        rux::Render::setVertexLayout(nullptr);
        test::PreviewerGpuTest::TearDown();
    }

    // The box drawn as the GUI draws it: inside a GUI scene on a window's output.
    void drawBox(AutoImageBox& box)
    {
        if (!window) {
            rux::TextureDesc desc;
            desc.width = desc.height = uint16_t(windowSide);
            desc.format = rux::PIXEL_FORMAT_BGRA8;
            desc.renderTarget = true;
            window = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
            ASSERT_TRUE(window);
            windowOutput = std::make_unique<rux::Output>();
            ASSERT_TRUE(windowOutput->create(&window->getTexture(), nullptr));
        }
        rux::Render::setOutput(windowOutput.get());
        GUIDraw::beginScene(false);
        box.drawSelf();
        GUIDraw::endScene();
        rux::Render::setOutput(nullptr);
    }
    // RGBA of the box texture's texel at (x, y) in shares of its size.
    static std::array<int, 4> texel(const AutoImageBox& box, float x, float y)
    {
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(box.getTexture().get(), false);
        if (!back)
            return {-1, -1, -1, -1};
        const uint32_t px = std::min(back->getWidth() - 1, uint32_t(x * float(back->getWidth())));
        const uint32_t py = std::min(back->getHeight() - 1, uint32_t(y * float(back->getHeight())));
        const uint8_t* p = back->getData() + py * back->getRowSize() + px * 4;
        if (back->getFormat() == ImageFormat::BGRA8)
            return {p[2], p[1], p[0], p[3]};
        return {p[0], p[1], p[2], p[3]};
    }

    std::unique_ptr<LayerProject> project;
    // The GUI's window: its view and scissor are what a preview inside the GUI's pass
    // starts from.
    uint32_t windowSide = 128;
    SmartReference<TextureResource> window;
    std::unique_ptr<rux::Output> windowOutput;
};

TEST_F(MaterialPreviewerSurfaceEditor, TheBoxShowsTheSurfaceAndFollowsItsChanges)
{
    MaterialSurface surface;
    surface.setColor(kBoxAlbedo, vec4(1.0f, 0.0f, 0.0f, 1.0f));
    ChannelBitmask active(1u << kBoxAlbedo);
    auto editor = SmartReference<MaterialSurfaceEditor>(
        new MaterialSurfaceEditor(&surface, &active, project->channels, MaterialSurfaceEditor::Fill));
    editor->finalizeUI();
    AutoImageBox* box = editor->getPreviewBox();
    ASSERT_TRUE(box);
    EXPECT_FLOAT_EQ(box->aspect, 2.0f) << "twice as wide as high";
    box->setBounds(GUIRect(0.0f, 0.0f, 96.0f, 48.0f));

    drawBox(*box);
    ASSERT_TRUE(box->getTexture());
    EXPECT_EQ(box->getTexture()->getDesc().width, 96u);
    const std::array<int, 4> red = texel(*box, 0.5f, 0.5f);
    EXPECT_GT(red[0], 2 * red[1] + 20) << "the ball in the middle is red";
    EXPECT_GT(red[0], 2 * red[2] + 20);
    EXPECT_GT(red[3], 200);
    EXPECT_EQ(texel(*box, 0.02f, 0.5f)[3], 0) << "beside the ball the box stays transparent";
    EXPECT_FALSE(editor->isSurfacePreviewDirty());

    // "Copy Surface Data" puts the preview on the clipboard as a picture with the rows
    // as the box shows them (images keep theirs bottom-up; the clipboard's PNG is
    // upright) and encoded as the screen shows it.
    editor->copyToClipboard();
    SmartReference<Image> picture;
    ASSERT_TRUE(WindowSystem::pasteFromClipboard(picture));
    ASSERT_EQ(picture->getFormat(), ImageFormat::BGRA8);
    ASSERT_EQ(picture->getWidth(), 96u);
    ASSERT_EQ(picture->getHeight(), 48u);
    SmartReference<Image> shown = LayerPaintSupport::downloadTexture(box->getTexture().get(), false);
    ASSERT_TRUE(shown);
    auto encoded = [](int linear) {
        const float v = float(linear) / 255.0f;
        return 255.0f * (v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f);
    };
    // Mean red difference against the box's rows in order and upside down.
    double same = 0.0, flipped = 0.0;
    const int redAt = shown->getFormat() == ImageFormat::BGRA8 ? 2 : 0;
    for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 96; ++x) {
            const float red = float(picture->getData()[y * picture->getRowSize() + x * 4 + 2]);
            same += std::fabs(red - encoded(shown->getData()[y * shown->getRowSize() + x * 4 + redAt]));
            flipped += std::fabs(red - encoded(shown->getData()[(47 - y) * shown->getRowSize() + x * 4 + redAt]));
        }
    same /= 96.0 * 48.0;
    flipped /= 96.0 * 48.0;
    EXPECT_LT(same, 1.5) << "the box's picture, sRGB-encoded, rows in order";
    EXPECT_GT(flipped, 4.0 * same + 1.0) << "the ball's light tells its rows apart";
    EXPECT_TRUE(WindowSystem::getPayloadFromClipboard(MaterialSurfaceEditor::kPayloadKind)) << "beside the payload";

    // A change made outside the editor (an undo, a script) reaches the box by the
    // surface's hash on the next tick.
    surface.setColor(kBoxAlbedo, vec4(0.0f, 0.0f, 1.0f, 1.0f));
    editor->animateSelf();
    EXPECT_TRUE(editor->isSurfacePreviewDirty());
    drawBox(*box);
    const std::array<int, 4> blue = texel(*box, 0.5f, 0.5f);
    EXPECT_GT(blue[2], 2 * blue[0] + 20) << "redrawn blue";

    // Nothing changed: a tick and a draw leave the preview alone.
    editor->animateSelf();
    EXPECT_FALSE(editor->isSurfacePreviewDirty());
    EXPECT_FALSE(box->dirty);

    // The owner's window may outlive the editor: its box then draws nothing new.
    SmartReference<AutoImageBox> kept(box);
    editor = nullptr;
    kept->dirty = true;
    drawBox(*kept);
    EXPECT_GT(texel(*kept, 0.5f, 0.5f)[2], 100) << "the last picture stays";
}

TEST_F(MaterialPreviewerSurfaceEditor, AMaskEditorShowsTheMaskUntoneMapped)
{
    MaterialSurface surface;
    surface.setColor(0, vec4(0.5f, 0.5f, 0.5f, 1.0f));
    ChannelBitmask active(1u);
    SmartReference<MaterialSurfaceEditor> editor(
        new MaterialSurfaceEditor(&surface, &active, ChannelBitmask(1u), MaterialSurfaceEditor::Fill));
    editor->finalizeUI();
    AutoImageBox* box = editor->getPreviewBox();
    ASSERT_TRUE(box);
    box->setBounds(GUIRect(0.0f, 0.0f, 64.0f, 32.0f));
    drawBox(*box);
    const std::array<int, 4> grey = texel(*box, 0.5f, 0.5f);
    EXPECT_GT(grey[0], 20);
    EXPECT_NEAR(grey[0], grey[1], 6) << "the mask shows grey";
    EXPECT_NEAR(grey[1], grey[2], 6);

    // Owners that switch the preview off get no draws.
    editor->previewEnabled = false;
    surface.setColor(0, vec4(1.0f, 1.0f, 1.0f, 1.0f));
    editor->surfaceChanged(nullptr);
    editor->updateSurfacePreview();
    EXPECT_TRUE(editor->isSurfacePreviewDirty()) << "disabled: never drawn";
}

// Drawn inside the GUI's pass of a window larger than the box but smaller than the
// preview's channel textures (twice the box's width): an Albedo taken from the
// reference material shows the material's albedo all over the ball.
TEST_F(MaterialPreviewerSurfaceEditor, AReferenceMaterialsAlbedoShowsInsideTheGuisPass)
{
    windowSide = 100;
    SmartReference<Material> blue(new Material());
    ASSERT_TRUE(blue->fromString(MaterialSet::getDefaultMaterial()));
    const float color[3] = {0.0f, 0.1f, 1.0f};
    ASSERT_TRUE(blue->getSubroutine(2)->getLayerData(0)->setValueColor("Color", color));
    blue->build();
    MaterialSurface surface;
    surface.setMaterial(blue, false);
    ChannelBitmask active(1u << kBoxAlbedo);
    SmartReference<MaterialSurfaceEditor> editor(
        new MaterialSurfaceEditor(&surface, &active, project->channels, MaterialSurfaceEditor::Fill));
    editor->finalizeUI();
    AutoImageBox* box = editor->getPreviewBox();
    ASSERT_TRUE(box);
    box->setBounds(GUIRect(0.0f, 0.0f, 96.0f, 48.0f));
    drawBox(*box);
    for (float x : {0.35f, 0.5f, 0.65f})
        for (float y : {0.25f, 0.5f, 0.75f}) {
            const std::array<int, 4> seen = texel(*box, x, y);
            EXPECT_GT(seen[2], 2 * seen[0] + 20) << "blue at " << x << ", " << y;
        }
}

}  // namespace
}  // namespace qorv
