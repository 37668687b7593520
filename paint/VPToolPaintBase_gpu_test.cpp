/*
 * Runs select all and deselect against a project's per-tile pixel selection masks, reading the
 * mask textures back to compare their texels. Both commands take no arguments: they find the
 * project through LayerProject::selected and leave their step name in History's hint. That state
 * is static and outlives a test, so the tests set it before calling and the fixture resets it
 * afterwards.
 */
#include "paint/VPToolPaintBase.h"

#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "image/Image.h"
#include "image/texture/SparseImage.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/PixelFormat.h"
#include "scene/History.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qorv {
namespace {

class PaintSelectionGpuTest : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        // The project is a local of the test body and is already destroyed here, so the static
        // pointer must not keep its address.
        LayerProject::selected = nullptr;
        History::getAndClearHint();
        // The stored copies of the masks are made by programs kept for the device's life.
        releaseSparseImageGpuPrograms();
        // The base class goes last, so the programs are released before its own teardown runs.
        rux::test::GpuTest::TearDown();
    }

    static SmartReference<TextureResource> blackMask(uint16_t size)
    {
        rux::TextureDesc desc;
        desc.width = desc.height = size;
        // One byte per texel, which allSelected relies on: it indexes the downloaded data by texel
        // number, 1024 bytes for a 32 x 32 mask.
        desc.format = rux::PIXEL_FORMAT_R8;
        desc.renderTarget = true;
        return TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
    }

    // Whether every texel of the mask is 255.
    static bool allSelected(TextureResource* mask)
    {
        SmartReference<Image> image = LayerPaintSupport::downloadTexture(mask, false);
        // A failed download counts as not selected, so the caller's expectation fails instead of
        // reading null.
        if (!image || !image->getData())
            return false;
        const uint64_t count = uint64_t(mask->getTexture().getDesc().width) * mask->getTexture().getDesc().height;
        for (uint64_t i = 0; i < count; ++i)
            if (image->getData()[i] != 255)
                return false;
        return true;
    }
};

TEST_F(PaintSelectionGpuTest, SelectAllFillsMasksOfTheProjectSizeAndDeselectDropsThem)
{
    LayerProject project;
    project.options.width = project.options.height = 32;
    PaintingTileDesc desc;
    desc.width = desc.height = 32;
    // One tile for each starting state: a mask of 32, a mask of 16, and no mask.
    const UDIMTile same{0, 0}, resized{1, 0}, fresh{2, 0};
    for (const UDIMTile tile : {same, resized, fresh}) {
        desc.tile = tile;
        project.paintingTiles.emplace_back(desc, true, &project);
    }
    const SmartReference<TextureResource> kept = blackMask(32);
    const SmartReference<TextureResource> stale = blackMask(16);
    ASSERT_TRUE(kept && stale);
    project.setPixelSelection(same, kept);
    project.setPixelSelection(resized, stale);

    LayerProject::selected = &project;
    History::getAndClearHint();
    VPToolPaintBase::selectAll();
    EXPECT_EQ(History::getAndClearHint(), "Select All");
    EXPECT_EQ(project.getPixelSelection(same), kept.get()) << "a mask of the project's size is filled in place";
    // The local reference keeps the old texture alive, so a new mask cannot reuse its address and
    // confuse this comparison.
    EXPECT_NE(project.getPixelSelection(resized), stale.get()) << "one of another size is replaced";
    for (const UDIMTile tile : {same, resized, fresh}) {
        SCOPED_TRACE(tile.toUDIMIndex());
        TextureResource* mask = project.getPixelSelection(tile);
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask->getTexture().getDesc().width, 32);
        EXPECT_TRUE(allSelected(mask));
    }

    // A save keeps a stored copy of each mask.
    MemoryWriteStream out(0, 1 << 12);
    Serializer serializer(&out, Serializer::HintSceneFile);
    // Called for the stored copies it leaves in the project; the bytes written are not read.
    project.writePixelSelection(serializer);
    const SparseImage* saved = project.getSparsePixelSelection(same);
    // Without this, the check after deselecting would also pass if no copy had ever been made.
    ASSERT_TRUE(saved && saved->getChunkCount() > 0);

    VPToolPaintBase::selectNone();
    EXPECT_EQ(History::getAndClearHint(), "Deselect");
    EXPECT_FALSE(project.hasPixelSelection());
    EXPECT_TRUE(project.pixelSelections.empty());
    for (const UDIMTile tile : {same, resized, fresh}) {
        const SparseImage* stored = project.getSparsePixelSelection(tile);
        EXPECT_TRUE(!stored || stored->getChunkCount() == 0) << "no stored copy brings the selection back";
    }
}

TEST_F(PaintSelectionGpuTest, WithoutAProjectOnlyDeselectNamesItsStep)
{
    LayerProject::selected = nullptr;
    History::getAndClearHint();
    VPToolPaintBase::selectAll();
    EXPECT_EQ(History::getAndClearHint(), "");
    // The read above also cleared the hint, so the name found next comes from this call.
    VPToolPaintBase::selectNone();
    EXPECT_EQ(History::getAndClearHint(), "Deselect");
}

}  // namespace
}  // namespace qorv
