/*
 * Checks how a texture box shows its texture on the viewport's preview guides and how its viewport
 * button is lit. Each test puts guides into the global list of scene guides, binds a box to a
 * local reference and then presses the button or calls previewInViewport. The guides, the watched
 * button, the texture mode hook and Editor::Main are global state, so the fixture sets up an
 * editor first and clears them all after each test.
 */
#include "image/texture/TextureTestSupport_test.h"
#include "image/ImageTestSupport.h"
#include "image/ui/TextureBox.h"
#include "scene/Editor.h"
#include "gui/Buttons.h"
#include "render/VPGuides.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

using PreviewTextureRef = TextureBox::TextureRef;
using PreviewSetRef = TextureBox::SetRef;

// Stands for a material: the tests only need distinct addresses.
Material* fakeMaterial(int i)
{
    // Valid indices are 0 to 3, the size of the array. The static storage makes fakeMaterial(0)
    // give the same address on each call, so repeated presses refer to the same material.
    static char sMaterials[4];
    return reinterpret_cast<Material*>(&sMaterials[i]);
}

class TextureBoxViewportTest : public testing::TextureProjectTest {
protected:
    void SetUp() override
    {
        // A skip in the base fixture only returns from its own SetUp, so it has to be tested here
        // before an editor is built. TearDown runs even then and must cope with an empty mEditor.
        TextureProjectTest::SetUp();
        if (IsSkipped())
            return;
        mEditor = std::make_unique<Editor>();
        Editor::Main = mEditor.get();
        mEditor->newScene(false);
        for (const char* name : {"textureboxempty.tga", "textureboxmixed.tga", "textureboxudimoverlay.tga"})
            GUIDraw::setTextureSize(name, 36, 36, false);
        mTexture = TextureResource::create(rux::TextureDesc(), testing::makeImage(1, 1, ImageFormat::BGRA8), 0, 0);
    }
    void TearDown() override
    {
        // The guides go while the editor still exists. The watched button belonged to a box local
        // to the test body, which is already destroyed, so its pointer must not stay behind.
        VPGuide::sceneGuides().clear();
        VPGuideTexturePreviewBase::setWatchedButton(nullptr);
        TextureBox::materialTextureMode = nullptr;
        // Main is a plain pointer to the object mEditor owns, so it is cleared before that object
        // is destroyed.
        Editor::Main = nullptr;
        mEditor.reset();
        mTexture = nullptr;
        TextureProjectTest::TearDown();
    }
    template <typename T>
    T* addGuide()
    {
        // The caller gets a plain pointer for its checks; the guide stays in the scene list until
        // TearDown clears it.
        T* guide = new T();
        VPGuide::sceneGuides().emplace_back(guide);
        return guide;
    }

    std::unique_ptr<Editor> mEditor;
    PreviewTextureRef mTexture;
};

TEST_F(TextureBoxViewportTest, ThePreviewButtonTogglesTheGuideAndItsLight)
{
    auto* guide = addGuide<VPGuideTexturePreview>();
    PreviewTextureRef slot = mTexture;
    TextureBox box("Albedo", false, TextureBox::ButtonsAll);
    box.trackValue(slot, rux::TextureDesc(), 0);
    box.previewViewportCallback = [&box]() { box.previewInViewport(fakeMaterial(0), nullptr, false, false); };
    Button* button = box.previewViewportButton;

    // The same call is made twice: the first press lights the button and fills the guide, the
    // second undoes both.
    TextureBox::onPreviewViewport(button, &box);
    EXPECT_TRUE(button->getLit());
    EXPECT_EQ(mTexture.get(), guide->getPreviewedTexture());
    EXPECT_EQ(button, VPGuideTexturePreviewBase::getWatchedButton());
    TextureBox::onPreviewViewport(button, &box);
    EXPECT_FALSE(button->getLit());
    EXPECT_EQ(nullptr, guide->getPreviewedTexture());

    // Another box's press unlights the button that was lit.
    PreviewTextureRef other = TextureResource::create(rux::TextureDesc(), testing::makeImage(1, 1, ImageFormat::BGRA8), 0, 0);
    TextureBox second("Roughness", false, TextureBox::ButtonsAll);
    second.trackValue(other, rux::TextureDesc(), 0);
    second.previewViewportCallback = [&second]() {
        second.previewInViewport(fakeMaterial(1), nullptr, false, true);
    };
    TextureBox::onPreviewViewport(button, &box);
    ASSERT_TRUE(button->getLit());
    TextureBox::onPreviewViewport(second.previewViewportButton, &second);
    EXPECT_TRUE(second.previewViewportButton->getLit());
    EXPECT_FALSE(button->getLit());
    // Only the second box passes true as the last argument of previewInViewport, so this also
    // shows that the guide took over the settings of the latest press.
    EXPECT_TRUE(guide->getIgnoreTextureTransforms());
}

TEST_F(TextureBoxViewportTest, TheTextureModeChoosesTheGuide)
{
    auto* plain = addGuide<VPGuideTexturePreview>();
    auto* triplanar = addGuide<VPGuideTextureTriplanarPreview>();
    auto* sets = addGuide<VPGuideTextureSetPreview>();
    PreviewSetRef slot = TextureResourceSet::create(mTexture);
    TextureBox box("Albedo", true, TextureBox::ButtonsAll);
    box.trackValue(slot, rux::TextureDesc(), 0);
    // The hook below captures nothing, so the mode it returns lives in a static that the loop
    // rewrites before each call.
    static MaterialTextureMode sMode;
    TextureBox::materialTextureMode = [](const Material*) { return sMode; };

    // With force set, UDIM and Triplanar fall back to the plain guide; without it each goes to its
    // own guide, and UV uses the plain one anyway.
    struct Case {
        MaterialTextureMode mode;
        bool force;
        VPGuideTexturePreviewBase* expected;
    } cases[] = {
        {MaterialTextureMode::UDIM, false, sets},
        {MaterialTextureMode::UDIM, true, plain},
        {MaterialTextureMode::Triplanar, false, triplanar},
        {MaterialTextureMode::Triplanar, true, plain},
        {MaterialTextureMode::UV, false, plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode) * 2 + c.force);
        sMode = c.mode;
        box.previewInViewport(fakeMaterial(2), nullptr, c.force, c.force);
        // Each guide is compared in both directions: the expected one must show the slot's
        // content, and the other two must not.
        EXPECT_EQ(c.expected == sets, sets->getPreviewedTextures() == slot.get());
        EXPECT_EQ(c.expected == triplanar, triplanar->getPreviewedTexture() == mTexture.get());
        EXPECT_EQ(c.expected == plain, plain->getPreviewedTexture() == mTexture.get());
        // Without this, the guide filled by one case would still show the texture in the next.
        VPGuideTexturePreviewBase::clearAllPreviews();
    }
}

TEST_F(TextureBoxViewportTest, WithoutAMatchingGuideNothingHappensButAWarning)
{
    PreviewTextureRef slot = mTexture;
    TextureBox box("Albedo", false, TextureBox::ButtonsAll);
    box.trackValue(slot, rux::TextureDesc(), 0);
    testing::LogCapture log(false);
    // No guide was added, yet a box with a texture still answers true; the missing guide shows
    // only in the log. The box with an empty slot below answers false.
    EXPECT_TRUE(box.shouldPreviewButtonBeLit());
    EXPECT_TRUE(log.contains("Requested preview not found among guides"));
    box.previewInViewport(fakeMaterial(0), nullptr, false, false);  // no guide: no effect, no crash

    PreviewTextureRef empty;
    TextureBox none("Albedo", false, TextureBox::ButtonsAll);
    none.trackValue(empty, rux::TextureDesc(), 0);
    EXPECT_FALSE(none.shouldPreviewButtonBeLit());
}

}  // namespace
}  // namespace qorv
