// A project's channel textures feed the materials linked to it: a fresh link puts them
// into the material's fields, a relink after the textures were made again follows them,
// and an unlink by name takes them out while the user's own textures stay.
#include "texproject/LayerProject.h"

#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MatField.h"
#include "material/Material.h"
#include "material/MaterialLinker.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTestSupport.h"
#include "material/MaterialTypes.h"
#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace qorv {
namespace {

constexpr int32_t kFeedAlbedo = 2, kFeedRoughness = 5;

SmartReference<Material> makeFedMaterial(const char* name)
{
    SmartReference<Material> material(new Material());
    EXPECT_TRUE(material->fromString(MaterialSet::getDefaultMaterial()));
    material->name = name;
    return material;
}

TextureResource* fedTexture(const Material& material, uint32_t slot, const char* field)
{
    MaterialSubroutine* subroutine = material.getSubroutine(slot);
    MatField* found = subroutine ? subroutine->getField(field, 0) : nullptr;
    if (!found || found->getType() != MatField::kTextures)
        return nullptr;
    const TextureResourceSet* set = static_cast<MatFieldTextures*>(found)->getTextures();
    return set ? set->firstValidOrDefault(nullptr) : nullptr;
}

class ProjectMaterialFeedGpu : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        project.name = "Crate";
        project.options.width = project.options.height = 64;
        project.channels = ChannelBitmask((1u << kFeedAlbedo) | (1u << kFeedRoughness));
        project.getRootLayer()->channels = project.channels;
        project.rebuildProjectBuffers(LayerProject::kUseFinal, 0);
    }
    void TearDown() override
    {
        LayerProject::clearRecompositePile();
        rux::test::GpuTest::TearDown();
    }
    TextureResource* channelTexture(int32_t channel) const
    {
        const TextureResourceSet* set = project.getChannelSet(channel);
        return set ? set->at(UDIMTile{0, 0}) : nullptr;
    }
    LayerProject project;
};

TEST_F(ProjectMaterialFeedGpu, TheChannelTexturesFeedALinkedMaterialUntilItIsUnlinked)
{
    TextureResource* albedo = channelTexture(kFeedAlbedo);
    TextureResource* roughness = channelTexture(kFeedRoughness);
    ASSERT_TRUE(albedo && roughness);
    // Marked as the project's: a link may replace or clear them in a material.
    EXPECT_TRUE(albedo->getFlags() & MaterialLinker::kProjectTextureFlag);

    SmartReference<Material> fresh = makeFedMaterial("Fresh");
    ASSERT_TRUE(project.linkMaterial(fresh.get(), LayerProject::kLinkFresh));
    EXPECT_EQ(fedTexture(*fresh, 2, "Albedo Map"), albedo);
    EXPECT_EQ(fedTexture(*fresh, 6, "Roughness Map"), roughness);

    // The textures made again at another size reach the material on the relink.
    project.options.width = 128;
    project.rebuildProjectBuffers(LayerProject::kUseFinal, 0);
    project.relinkMaterials(false);
    EXPECT_EQ(fedTexture(*fresh, 2, "Albedo Map")->getTexture().getDesc().width, 128u);

    // A material the user gave an albedo keeps it through a plain link, a relink and the unlink.
    SmartReference<Material> painted = makeFedMaterial("Painted");
    SmartReference<TextureResource> user =
        TextureResource::create(defaultCompositorTextureDesc(), nullptr, 0, 1001);
    ASSERT_TRUE(user);
    auto* field = static_cast<MatFieldTextures*>(painted->getSubroutine(2)->getField("Albedo Map", 0));
    field->setTexture(user, false);
    ASSERT_TRUE(project.linkMaterial(painted.get(), 0));
    project.relinkMaterials(false);
    EXPECT_EQ(fedTexture(*painted, 2, "Albedo Map"), user.get());
    EXPECT_EQ(fedTexture(*painted, 6, "Roughness Map"), channelTexture(kFeedRoughness));

    // Unlinked by name: a material of the same name stands for it.
    SmartReference<Material> namesake = makeFedMaterial("Painted");
    EXPECT_TRUE(project.unlinkMaterial(namesake.get(), false));
    EXPECT_FALSE(project.hasLinkedMaterial("Painted"));
    EXPECT_TRUE(project.unlinkMaterial(fresh.get(), true));
    EXPECT_EQ(fedTexture(*fresh, 2, "Albedo Map"), nullptr);
    EXPECT_EQ(fedTexture(*fresh, 6, "Roughness Map"), nullptr);
    EXPECT_TRUE(project.getLinkedMaterials().empty());
    // The namesake only named the link: the user's albedo of the linked one stays.
    EXPECT_EQ(fedTexture(*painted, 2, "Albedo Map"), user.get());
}

// A composite that changes the channels tells whoever draws the linked materials to
// draw them again (the Materials palette's balls kept the old look after a layer was
// hidden), as a thumbnail-only change no project takes for an edit. When it changes the
// Displacement channel it also names the displacement slot, so the meshes wearing the
// material displace again (a painted height moved no surface).
TEST_F(ProjectMaterialFeedGpu, AChangingCompositeRedrawsTheLinkedMaterialsThumbnails)
{
    constexpr int32_t kDisplacement = 10;
    const struct {
        const char* what;
        uint32_t channels;
        uint32_t changeBits;
    } cases[] = {
        {"albedo and roughness", (1u << kFeedAlbedo) | (1u << kFeedRoughness), 0u},
        {"with displacement", (1u << kFeedAlbedo) | (1u << kDisplacement), 1u << SlotDisplacement},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayerProject::clearRecompositePile();
        LayerProject composited;
        composited.options.width = composited.options.height = 64;
        composited.channels = ChannelBitmask(c.channels);
        composited.getRootLayer()->channels = composited.channels;
        composited.rebuildProjectBuffers(LayerProject::kUseFinal, 0);
        SmartReference<Material> fed = makeFedMaterial("Fed");
        ASSERT_TRUE(composited.linkMaterial(fed.get(), LayerProject::kLinkFresh));
        testing::EventCapture capture;
        composited.recompositeImmediate(true, false, true, false, false);
        const std::vector<EventMaterialChange*> changes = capture.changes();
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0]->material, fed.get());
        EXPECT_TRUE(changes[0]->thumbnailOnly);
        EXPECT_EQ(changes[0]->changeBits, c.changeBits);
        // Nothing changed since: nothing to redraw.
        capture.events.clear();
        composited.recompositeImmediate(false, false, true, false, false);
        EXPECT_TRUE(capture.changes().empty());
    }
}

// A project that goes takes its channel textures out of the materials it was linked to
// (they would keep its textures alive and shown), and the user's textures stay.
TEST_F(ProjectMaterialFeedGpu, ADestroyedProjectLeavesItsMaterialsWithoutItsTextures)
{
    auto doomed = std::make_unique<LayerProject>();
    doomed->options.width = doomed->options.height = 64;
    doomed->channels = project.channels;
    doomed->getRootLayer()->channels = doomed->channels;
    doomed->rebuildProjectBuffers(LayerProject::kUseFinal, 0);
    SmartReference<Material> material = makeFedMaterial("Left");
    SmartReference<TextureResource> user = TextureResource::create(defaultCompositorTextureDesc(), nullptr, 0, 1001);
    ASSERT_TRUE(user);
    static_cast<MatFieldTextures*>(material->getSubroutine(2)->getField("Albedo Map", 0))->setTexture(user, false);
    ASSERT_TRUE(doomed->linkMaterial(material.get(), 0));
    ASSERT_NE(fedTexture(*material, 6, "Roughness Map"), nullptr);

    doomed.reset();
    EXPECT_EQ(fedTexture(*material, 6, "Roughness Map"), nullptr);
    EXPECT_EQ(fedTexture(*material, 2, "Albedo Map"), user.get());
}

}  // namespace
}  // namespace qorv
