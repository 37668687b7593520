// The viewport's preview toggles: what the guides are handed for the selected project's
// meshes, and which slot a texture box hands on.
#include "texproject/ui/ViewportPreview.h"

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "image/ui/TextureBox.h"
#include "render/VPGuides.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/LinkedMeshes.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// Puts one guide of each kind into the scene, two meshes into the project's lookup, and selects
// the project. All three are process-wide, so TearDown must undo them before the members they
// refer to are destroyed.
class ViewportPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VPGuide::sceneGuides().emplace_back(textures.get());
        VPGuide::sceneGuides().emplace_back(sets.get());
        // Any project gets these two meshes in this order; ids() must list them in the same order,
        // as id lists are compared element by element.
        LinkedMeshes::paintableMeshes = [this](LayerProject&) {
            return std::vector<SubMeshSceneObject*>{first.get(), second.get()};
        };
        LayerProject::setSelectedProject(&project);
    }
    void TearDown() override
    {
        LayerProject::setSelectedProject(nullptr);
        // The lookup captured this fixture, so it must not stay installed after it.
        LinkedMeshes::paintableMeshes = nullptr;
        VPGuide::sceneGuides().clear();
        TextureBox::releaseWindows();
    }
    std::vector<uint64_t> ids() const { return {first->id, second->id}; }

    SmartReference<VPGuideTexturePreview> textures{new VPGuideTexturePreview()};
    SmartReference<VPGuideTextureSetPreview> sets{new VPGuideTextureSetPreview()};
    SmartReference<SubMeshSceneObject> first{new SubMeshSceneObject(nullptr)};
    SmartReference<SubMeshSceneObject> second{new SubMeshSceneObject(nullptr)};
    LayerProject project;
};

// Runs show, replace and end on the texture guide, then show and end on the set guide; the steps
// rely on what the one before left showing.
TEST_F(ViewportPreviewTest, ATextureOrSetShowsOnTheProjectsMeshesAndASecondCallEndsIt)
{
    SmartReference<TextureResource> texture(new TextureResource()), other(new TextureResource());
    previewViewportTexture(texture, true);
    ASSERT_EQ(textures->getPreviewedPairs().size(), 1u);
    EXPECT_EQ(textures->getPreviewedPairs()[0].texture.get(), texture.get());
    EXPECT_EQ(textures->getPreviewedPairs()[0].subMeshObjectIds, ids());
    EXPECT_TRUE(textures->getLinearPreviewGamma());
    previewViewportTexture(other);
    ASSERT_EQ(textures->getPreviewedPairs().size(), 1u) << "another texture replaces it";
    EXPECT_EQ(textures->getPreviewedPairs()[0].texture.get(), other.get());
    previewViewportTexture(other);
    EXPECT_TRUE(textures->getPreviewedPairs().empty()) << "the same again ends it";

    SmartReference<TextureResourceSet> set = TextureResourceSet::create(texture);
    previewViewportSet(set);
    EXPECT_EQ(sets->getPreviewedTextures(), set.get());
    EXPECT_EQ(sets->getPreviewedMeshes(), ids());
    previewViewportSet(set);
    EXPECT_EQ(sets->getPreviewedTextures(), nullptr);
    // Shown again first, so that the null set has a preview to end.
    previewViewportSet(set);
    previewViewportSet(SmartReference<TextureResourceSet>());
    EXPECT_EQ(sets->getPreviewedTextures(), nullptr) << "a null set ends the preview";

    // Without a selected project nothing is shown.
    LayerProject::setSelectedProject(nullptr);
    // Both guides are already empty here, so a call that still reached a guide would show up as a
    // new preview.
    previewViewportTexture(texture);
    previewViewportSet(set);
    EXPECT_TRUE(textures->getPreviewedPairs().empty());
    EXPECT_EQ(sets->getPreviewedTextures(), nullptr);
}

// Each case builds a box with one tracked slot and perhaps a provider, previews it, and expects
// exactly one of the two guides to show something.
TEST_F(ViewportPreviewTest, ATextureBoxPreviewsItsProvidersSetElseItsOwnFirstSlot)
{
    SmartReference<TextureResource> own(new TextureResource());
    SmartReference<TextureResourceSet> ownSet = TextureResourceSet::create(own);
    SmartReference<TextureResourceSet> provided =
        TextureResourceSet::create(SmartReference<TextureResource>(new TextureResource()));
    // kRefuses returns false and kHandsNull returns true with a null set; both must fall back to
    // the box's own slot, while kHandsSet wins over it.
    enum Provider { kNone, kRefuses, kHandsNull, kHandsSet };
    const struct {
        const char* what;
        bool isSet;
        Provider provider;
        const TextureResourceSet* shownSet;  // null: the texture guide shows `own`
    } cases[] = {
        {"texture box", false, kNone, nullptr},
        {"texture box, provider hands a null set", false, kHandsNull, nullptr},
        {"texture box, provider hands a set", false, kHandsSet, provided.get()},
        {"set box", true, kNone, ownSet.get()},
        {"set box, provider refuses", true, kRefuses, ownSet.get()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmartReference<TextureBox> box(new TextureBox("Slot", c.isSet, 0));
        TextureBox::TextureRef slotTexture = own;
        TextureBox::SetRef slotSet = ownSet;
        // The variable handed over must fit the kind the box was made for:
        // previewViewportTextureBox reads getTextures() when isSet, else getTexture().
        if (c.isSet)
            box->trackValue(slotSet, rux::TextureDesc(), 0);
        else
            box->trackValue(slotTexture, rux::TextureDesc(), 0);
        // With kNone the function stays empty, which covers the check of setCheck before it is
        // called.
        if (c.provider != kNone)
            box->setCheck = [&c, &provided](TextureBox::SetRef& out) {
                out = c.provider == kHandsSet ? provided : SmartReference<TextureResourceSet>();
                return c.provider != kRefuses;
            };
        previewViewportTextureBox(box.get());
        EXPECT_EQ(sets->getPreviewedTextures(), c.shownSet);
        if (c.shownSet) {
            EXPECT_TRUE(textures->getPreviewedPairs().empty());
        } else {
            ASSERT_EQ(textures->getPreviewedPairs().size(), 1u);
            EXPECT_EQ(textures->getPreviewedPairs()[0].texture.get(), own.get());
        }
        // The calls toggle, so a leftover preview would spoil the next case: the first two both
        // show the same texture, and the second would end it instead of showing it.
        textures->clearPreview(false);
        sets->clearPreview(false);
    }
    // A null box must simply return; there is nothing to compare.
    previewViewportTextureBox(nullptr);
}

}  // namespace
}  // namespace qorv
