// On the device: the layer window's rows show their layers' thumbnails, and their hover
// popups a picture of the layer at the popup's size.
#include "texproject/ui/LayerRowItem.h"

#include "gui/GUIDraw.h"
#include "rux/src/GpuTestSupport.h"
#include "texproject/compositor/CompositorFillTestSupport.h"
#include "texproject/compositor/GraphCompositor.h"
#include "scene/History.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerTestSupport.h"
#include "texproject/ui/LayerWindow.h"

#include <gtest/gtest.h>

#include <memory>

namespace qorv {
namespace {

class LayerRowThumbnailsGpu : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        window = nullptr;
        LayerWindow::getItemList().clear();
        LayerProject::setSelectedProject(nullptr);
        History::getAndClearHint();
        project.reset();
        rux::test::GpuTest::TearDown();
    }

    qorv::testing::ScopedRecordingEffects effects{true};
    std::unique_ptr<LayerProject> project;
    SmartReference<LayerWindow> window;
};

TEST_F(LayerRowThumbnailsGpu, RowsShowTheContentAndMaskThumbnails)
{
    project = std::make_unique<LayerProject>();
    project->getRootLayer()->channels = project->channels;
    Layer* layer = project->addChild(project->getRootLayer(), kEffectTypeFill, false);
    layer->maskEffect = SmartReference<LayerEffect>(new qorv::testing::RecordingEffect(kEffectTypeFill));
    Layer* group = project->addChild(project->getRootLayer(), 0, false);
    ASSERT_TRUE(layer->thumbnail && layer->maskThumbnail) << "a new layer has its thumbnails";
    LayerProject::setSelectedProject(project.get());
    window = new LayerWindow();
    window->setBounds(GUIRect(0.0f, 0.0f, 306.0f, 500.0f));
    window->syncUI();

    const LayerRowItem* row = nullptr;
    const LayerRowItem* groupRow = nullptr;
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
    EXPECT_TRUE(!folder || folder->texture != &group->thumbnail->getTexture());
}

TEST_F(LayerRowThumbnailsGpu, TheHoverPopupShowsTheLayerAtThePopupSize)
{
    Compositor::setFactory(&GraphCompositor::create);
    project = std::make_unique<LayerProject>();
    Compositor::setFactory(nullptr);
    project->channels = ChannelBitmask(1u << 2);
    project->getRootLayer()->channels = project->channels;
    project->activeChannel = 2;
    // A wide project: the popup is 256 points across and half as high.
    project->options.width = 128;
    project->options.height = 64;
    PaintingTileDesc desc;
    desc.width = 128;
    desc.height = 64;
    project->paintingTiles.push_back(PaintingTile(desc, true, project.get()));
    project->options.tiles.push_back(desc);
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
    EXPECT_EQ(popup->width, uint32_t(256.0f * ratio));
    EXPECT_EQ(popup->height, uint32_t(128.0f * ratio));
    // The content button asks for it in the project's active channel.
    ASSERT_TRUE(row.getContentButton() && row.getContentButton()->previewImageSource);
    EXPECT_TRUE(row.getContentButton()->previewImageSource());
    window = nullptr;
    LayerWindow::getItemList().clear();
    LayerProject::setSelectedProject(nullptr);
    project.reset();
}

}  // namespace
}  // namespace qorv
