// On the device: the layer window's rows show their layers' thumbnails, and their hover
// popups a picture of the layer at the popup's size.
#include "texproject/ui/LayerRowItem.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResourceSet.h"
#include "texproject/ui/LayerRowMosaic.h"

#include "gui/GUIDraw.h"
#include "rux/src/GpuTestSupport.h"
#include "texproject/compositor/CompositorFillTestSupport.h"
#include "texproject/compositor/GraphCompositor.h"
#include "scene/History.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerTestSupport.h"
#include "texproject/ui/LayerWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace qorv {
namespace {

// The tests share global state: the selected project, the window's item list, the compositor
// factory and the undo hint. Project and window are members, so TearDown can release them even
// when an ASSERT leaves a test early.
class LayerRowThumbnailsGpu : public rux::test::GpuTest {
protected:
    // The order matters. The window goes first, as its rows refer to layers of the project; the
    // selection is cleared before the project it points to is destroyed; and the base class comes
    // last, after the textures held by window and project have been released.
    void TearDown() override
    {
        window = nullptr;
        LayerWindow::getItemList().clear();
        LayerProject::setSelectedProject(nullptr);
        History::getAndClearHint();
        project.reset();
        rux::test::GpuTest::TearDown();
    }

    // Declared ahead of project and window, so it is destroyed after them: C++ destroys members in
    // reverse order.
    qorv::testing::ScopedRecordingEffects effects{true};
    std::unique_ptr<LayerProject> project;
    SmartReference<LayerWindow> window;
};

// Compares texture addresses, not pixels: the row's icon must point at the layer's own thumbnail
// texture, so nothing has to be rendered.
TEST_F(LayerRowThumbnailsGpu, RowsShowTheContentAndMaskThumbnails)
{
    project = std::make_unique<LayerProject>();
    project->getRootLayer()->channels = project->channels;
    Layer* layer = project->addChild(project->getRootLayer(), kEffectTypeFill, false);
    // The mask effect is assigned directly, before the window builds its rows, and the mask button
    // is asserted on below.
    layer->maskEffect = SmartReference<LayerEffect>(new qorv::testing::RecordingEffect(kEffectTypeFill));
    Layer* group = project->addChild(project->getRootLayer(), 0, false);
    ASSERT_TRUE(layer->thumbnail && layer->maskThumbnail) << "a new layer has its thumbnails";
    LayerProject::setSelectedProject(project.get());
    window = new LayerWindow();
    window->setBounds(GUIRect(0.0f, 0.0f, 306.0f, 500.0f));
    window->syncUI();

    const LayerRowItem* row = nullptr;
    const LayerRowItem* groupRow = nullptr;
    // Rows are found by their layer, so the test does not depend on their order. A row that does
    // not match leaves the earlier find in place.
    for (const SmartReference<LayerRowItem>& item : window->getRows()) {
        row = item->getLayer() == layer ? item.get() : row;
        groupRow = item->getLayer() == group ? item.get() : groupRow;
    }
    ASSERT_TRUE(row && groupRow);
    ASSERT_TRUE(row->getContentButton() && row->getContentButton()->getIcon());
    EXPECT_EQ(row->getContentButton()->getIcon()->texture, &layer->thumbnail->getTexture());
    ASSERT_TRUE(row->getMaskButton() && row->getMaskButton()->getIcon());
    EXPECT_EQ(row->getMaskButton()->getIcon()->texture, &layer->maskThumbnail->getTexture());
    // A group keeps its folder.
    ASSERT_TRUE(groupRow->getContentButton());
    const GUITexture* folder = groupRow->getContentButton()->getIcon();
    // Passes without an icon as well as with one; the single thing ruled out is the group's own
    // thumbnail.
    EXPECT_TRUE(!folder || folder->texture != &group->thumbnail->getTexture());
}

TEST_F(LayerRowThumbnailsGpu, TheHoverPopupShowsTheLayerAtThePopupSize)
{
    // The factory is global. It is set around the project's construction alone and cleared at
    // once, so projects created by later tests are not affected.
    Compositor::setFactory(&GraphCompositor::create);
    project = std::make_unique<LayerProject>();
    Compositor::setFactory(nullptr);
    // The project has channel 2 and no other, and the active channel below has to name that same
    // one.
    project->channels = ChannelBitmask(1u << 2);
    project->getRootLayer()->channels = project->channels;
    project->activeChannel = 2;
    // A wide project: the popup is 256 points across and half as high.
    project->options.width = 128;
    project->options.height = 64;
    PaintingTileDesc desc;
    desc.width = 128;
    desc.height = 64;
    // The tile is entered twice, as a painting tile and as a description in the options; the two
    // lists are kept in step.
    project->paintingTiles.push_back(PaintingTile(desc, true, project.get()));
    project->options.tiles.push_back(desc);
    // Built by hand rather than with addChild, so the id, the effect's owner, the channels and the
    // parent all have to be filled in before the layer joins the root's children.
    SmartReference<Layer> red(new Layer);
    red->name = "Red";
    red->uid = Layer::generateUID();
    auto* fill = new CompositorTestFillEffect(vec4(1.0f, 0.0f, 0.0f, 1.0f));
    fill->setOwner(red.get());
    red->effect = SmartReference<LayerEffect>(fill);
    red->channels = project->channels;
    red->parent = project->getRootLayer();
    project->getRootLayer()->colorChildren.push_back(red);
    LayerProject::setSelectedProject(project.get());
    window = new LayerWindow();
    window->setBounds(GUIRect(0.0f, 0.0f, 306.0f, 500.0f));
    window->syncUI();
    ASSERT_EQ(window->getRows().size(), 1u);
    const LayerRowItem& row = *window->getRows().front();

    const SmartReference<GUITexture> popup = row.popupImage(2, false);
    ASSERT_TRUE(popup && popup->texture) << "the compositor rendered the layer for the popup";
    const float ratio = GUIDraw::getPixelRatio();
    // Sizes are in pixels, so the points are scaled by the display's ratio. At a ratio of 1.5 the
    // popup is 384 x 192; the height is half the width because the project is 128 x 64.
    EXPECT_EQ(popup->width, uint32_t(256.0f * ratio));
    EXPECT_EQ(popup->height, uint32_t(128.0f * ratio));
    // The content button asks for it in the project's active channel.
    ASSERT_TRUE(row.getContentButton() && row.getContentButton()->previewImageSource);
    // Calls the button's source as a hover would and asks just that an image comes back; the size
    // has been checked above.
    EXPECT_TRUE(row.getContentButton()->previewImageSource());
    // Releases things in the order TearDown uses. TearDown then meets null pointers and an empty
    // list, on which its steps do nothing.
    window = nullptr;
    LayerWindow::getItemList().clear();
    LayerProject::setSelectedProject(nullptr);
    project.reset();
}

// A channel of linear values pops up encoded for the screen, as its row thumbnail is:
// a Roughness of 0.5 shows as the sRGB byte of 0.5.
TEST_F(LayerRowThumbnailsGpu, ALinearChannelsPopupIsEncodedForTheScreen)
{
    // Serves both as the channel number and as the bit position in the mask, 1 << 5 = 32.
    constexpr int32_t kRoughness = 5;
    Compositor::setFactory(&GraphCompositor::create);
    project = std::make_unique<LayerProject>();
    Compositor::setFactory(nullptr);
    project->channels = ChannelBitmask(1u << kRoughness);
    project->getRootLayer()->channels = project->channels;
    project->activeChannel = kRoughness;
    project->options.width = project->options.height = 64;
    PaintingTileDesc desc;
    desc.width = desc.height = 64;
    project->paintingTiles.push_back(PaintingTile(desc, true, project.get()));
    project->options.tiles.push_back(desc);
    SmartReference<Layer> grey(new Layer);
    grey->name = "Grey";
    grey->uid = Layer::generateUID();
    auto* fill = new CompositorTestFillEffect(vec4(0.5f, 0.5f, 0.5f, 1.0f));
    fill->setOwner(grey.get());
    grey->effect = SmartReference<LayerEffect>(fill);
    grey->channels = project->channels;
    grey->parent = project->getRootLayer();
    project->getRootLayer()->colorChildren.push_back(grey);
    LayerProject::setSelectedProject(project.get());
    window = new LayerWindow();
    window->setBounds(GUIRect(0.0f, 0.0f, 306.0f, 500.0f));
    window->syncUI();
    ASSERT_EQ(window->getRows().size(), 1u);

    const SmartReference<GUITexture> popup = window->getRows().front()->popupImage(kRoughness, false);
    ASSERT_TRUE(popup && popup->resource);
    // The format must be the one without sRGB decoding. The bytes read back are then the encoded
    // values themselves, which is what the comparison with 188 relies on.
    ASSERT_EQ(ChannelFormat(popup->resource->getTexture().getDesc()), ChannelFormat(4, 8, false))
        << "the rows' 8-bit display picture";
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(popup->resource.get(), false);
    ASSERT_TRUE(back);
    // Addresses the centre pixel: whole rows by the image's own row size, which need not be width
    // * 4, then four bytes for each pixel across.
    const uint8_t* p = back->getData() + (back->getHeight() / 2) * back->getRowSize() + (back->getWidth() / 2) * 4;
    // 1.055 * 0.5^(1/2.4) - 0.055 is about 0.735, and times 255 that is 188. A value passed
    // through without encoding would be near 128, far outside the tolerance of 3.
    EXPECT_NEAR(int(p[0]), 188, 3) << "0.5 encoded";
    EXPECT_NEAR(int(p[1]), 188, 3);
    EXPECT_NEAR(int(p[2]), 188, 3);
}

// A mask popup shows the mask's value as grey, encoded for the screen, rows kept: a mask
// of 0.25 in its lower rows and 1 in its upper rows.
TEST_F(LayerRowThumbnailsGpu, AMaskPopupShowsTheValueAsGrey)
{
    SmartReference<Image> pixels(Image::create(ImageDesc(8, 8, ImageFormat::R8)));
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            pixels->getData()[y * pixels->getRowSize() + x] = y < 4 ? 64 : 255;
    SmartReference<TextureResource> mask = TextureResource::create(
        ChannelFormat(1, 8, false).getTextureDesc(8, 8, false, false), pixels, TextureFlags::MipOneLevel, 1001);
    ASSERT_TRUE(mask);
    // The mask is read back by the same route as the result, so both images have the same row
    // order and the expectation comes from what the device really holds.
    SmartReference<Image> source = LayerPaintSupport::downloadTexture(mask.get(), false);
    SmartReference<TextureResource> grey = buildLayerRowMaskDisplay(*mask);
    ASSERT_TRUE(grey);
    SmartReference<Image> shown = LayerPaintSupport::downloadTexture(grey.get(), false);
    ASSERT_TRUE(source && shown);
    ASSERT_EQ(shown->getWidth(), 8u);
    // One row from each half. A picture turned upside down would swap the two values and fail in
    // both rows.
    for (uint32_t y : {1u, 6u}) {
        // Column 3 in both images, but at one byte a pixel in the mask and four in the picture.
        const uint8_t value = source->getData()[y * source->getRowSize() + 3];
        const uint8_t* p = shown->getData() + y * shown->getRowSize() + 3 * 4;
        const double v = value / 255.0;
        // The standard sRGB encoding. A byte of 64 is 0.251 and becomes about 137, while 255 stays
        // 255; the tolerance of 2 allows for rounding on the device.
        const double encoded = 255.0 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055);
        EXPECT_NEAR(p[0], encoded, 2.0) << "row " << y;
        EXPECT_EQ(p[0], p[1]) << "grey";
        EXPECT_EQ(p[1], p[2]);
        EXPECT_EQ(p[3], 255);
    }
}

// A tile texture of one colour.
SmartReference<TextureResource> mosaicTile(uint32_t tile, uint8_t r, uint8_t g, uint8_t b)
{
    SmartReference<Image> pixels(Image::create(ImageDesc(8, 8, ImageFormat::RGBA8)));
    // Walks the 64 pixels as one run, which relies on rows of exactly 8 * 4 = 32 bytes.
    for (uint32_t i = 0; i < 64; ++i) {
        uint8_t* p = pixels->getData() + i * 4;
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
    rux::TextureDesc desc;
    desc.width = desc.height = 8;
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    // Without sRGB the colours pass through unconverted, and the mosaic takes its format from its
    // first tile. That is why the tests can compare bytes for equality.
    desc.sRGB = false;
    return TextureResource::create(desc, pixels, TextureFlags::MipOneLevel, tile);
}

// Checks placement, gaps and dividing lines by single texels. Two tiles on a diagonal make a 2 x 2
// grid, so each cell is 32 texels wide and high, and an error in either direction would put a
// colour in an empty cell.
TEST_F(LayerRowThumbnailsGpu, TheMosaicLaysTheTilesOutByTheirUDIMNumbers)
{
    // 1001 red at the bottom left, 1012 blue one row up and one column right; 1002 and
    // 1011 have no texture.
    SmartReference<TextureResourceSet> set =
        TextureResourceSet::create(TextureResourceSet::TextureList{mosaicTile(1001, 255, 0, 0), mosaicTile(1012, 0, 0, 255)});
    SmartReference<TextureResource> mosaic = buildLayerRowMosaic(*set, 64, 64);
    ASSERT_TRUE(mosaic);
    ASSERT_EQ(mosaic->getTexture().getDesc().width, 64u);
    ASSERT_EQ(mosaic->getTexture().getDesc().height, 64u);
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(mosaic.get(), false);  // row 0 at the bottom
    ASSERT_TRUE(back);
    auto at = [&back](uint32_t x, uint32_t y) {
        const uint8_t* p = back->getData() + y * back->getRowSize() + x * 4;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // The samples at 16 and 48 are the middles of the cells, well away from the lines.
    EXPECT_EQ(at(16, 16), (std::vector<int>{255, 0, 0, 255})) << "1001 bottom left";
    EXPECT_EQ(at(48, 48), (std::vector<int>{0, 0, 255, 255})) << "1012 top right";
    EXPECT_EQ(at(48, 16)[3], 0) << "1002 has no texture";
    EXPECT_EQ(at(16, 48)[3], 0) << "1011 neither";
    // Column 1 begins at texel 32, which is given up to the line; the tile's blue starts at texel
    // 33.
    EXPECT_EQ(at(32, 48)[3], 0) << "a line parts the cells";
    EXPECT_EQ(at(33, 48)[2], 255);

    // A row of three (1001 and 1003): the picture keeps the grid's shape.
    set = TextureResourceSet::create(TextureResourceSet::TextureList{mosaicTile(1001, 255, 0, 0), mosaicTile(1003, 0, 255, 0)});
    mosaic = buildLayerRowMosaic(*set, 64, 64);
    ASSERT_TRUE(mosaic);
    EXPECT_EQ(mosaic->getTexture().getDesc().width, 64u);
    EXPECT_EQ(mosaic->getTexture().getDesc().height, 21u);
    EXPECT_FALSE(buildLayerRowMosaic(*TextureResourceSet::create(), 64, 64)) << "an empty set";
}

// A UDIM project's row: the hover popup is the mosaic of the layer's tiles, as wide as
// their grid (1001 and 1002: twice as wide as high), each cell the layer's colour.
TEST_F(LayerRowThumbnailsGpu, TheHoverPopupOfAUDIMProjectIsTheMosaicOfItsTiles)
{
    Compositor::setFactory(&GraphCompositor::create);
    project = std::make_unique<LayerProject>();
    Compositor::setFactory(nullptr);
    project->channels = ChannelBitmask(1u << 2);
    project->getRootLayer()->channels = project->channels;
    project->activeChannel = 2;
    // Together with the two tiles below this makes it a UDIM project; the other popup tests leave
    // the mode alone and have one tile each.
    project->options.tmode = LayerProject::kTileModeUDIM;
    project->options.width = project->options.height = 64;
    for (int32_t u = 0; u < 2; ++u) {
        PaintingTileDesc desc;
        desc.width = desc.height = 64;
        // Column u of row 0, so the loop makes 1001 and 1002.
        desc.tile = UDIMTile{u, 0};
        project->paintingTiles.push_back(PaintingTile(desc, true, project.get()));
        project->options.tiles.push_back(desc);
    }
    SmartReference<Layer> red(new Layer);
    red->name = "Red";
    red->uid = Layer::generateUID();
    auto* fill = new CompositorTestFillEffect(vec4(1.0f, 0.0f, 0.0f, 1.0f));
    fill->setOwner(red.get());
    red->effect = SmartReference<LayerEffect>(fill);
    red->channels = project->channels;
    red->parent = project->getRootLayer();
    project->getRootLayer()->colorChildren.push_back(red);
    LayerProject::setSelectedProject(project.get());
    window = new LayerWindow();
    window->setBounds(GUIRect(0.0f, 0.0f, 306.0f, 500.0f));
    window->syncUI();
    ASSERT_EQ(window->getRows().size(), 1u);

    const SmartReference<GUITexture> popup = window->getRows().front()->popupImage(2, false);
    ASSERT_TRUE(popup && popup->texture);
    const float ratio = GUIDraw::getPixelRatio();
    ASSERT_EQ(popup->width, uint32_t(256.0f * ratio));
    // Each tile is square, so the half height comes from the 2 x 1 grid: 256 * 1 / 2 = 128 points.
    ASSERT_EQ(popup->height, uint32_t(128.0f * ratio)) << "the grid of two cells side by side";
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(popup->resource.get(), false);
    ASSERT_TRUE(back);
    // The popup's texture may come back with blue first. Red and blue are swapped in that case, so
    // the expectations can be written as RGBA.
    const auto redAt = [&back](uint32_t x, uint32_t y) {
        const uint8_t* p = back->getData() + y * back->getRowSize() + x * 4;
        const bool bgra = back->getFormat() == ImageFormat::BGRA8;
        return std::vector<int>{bgra ? p[2] : p[0], p[1], bgra ? p[0] : p[2], p[3]};
    };
    const uint32_t w = back->getWidth(), h = back->getHeight();
    EXPECT_EQ(redAt(w / 4, h / 2), (std::vector<int>{255, 0, 0, 255})) << "1001";
    EXPECT_EQ(redAt(3 * w / 4, h / 2), (std::vector<int>{255, 0, 0, 255})) << "1002";
    // At a width of 256, w / 2 is texel 128, the first of the second cell and so the one left to
    // the line. Its alpha is still 0 from the clear.
    EXPECT_EQ(redAt(w / 2, h / 2)[3], 0) << "the line between the cells";
}

}  // namespace
}  // namespace qorv
