// On the device: the layer window's rows show their layers' thumbnails.
#include "texproject/ui/LayerRowItem.h"

#include "rux/src/GpuTestSupport.h"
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

}  // namespace
}  // namespace qorv
