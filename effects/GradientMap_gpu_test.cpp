// On the device: the per-channel gradient look-up textures, rebuilt only when a ramp
// changes, and kept across an undo step through the stasis store.
#include "effects/GradientMap.h"

#include "core/Log.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/ImageBox.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "scene/StasisLocker.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <string>

namespace qorv {
namespace {

constexpr uint32_t kGradientMapAlbedo = 2;

class GradientMapGpu : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        StasisLocker::disable();
        rux::test::GpuTest::TearDown();
    }
};

TEST_F(GradientMapGpu, TexturesFollowTheRampAndCrossAnUndoStep)
{
    GradientMap map;
    map.init(ChannelBitmask(1u << kGradientMapAlbedo));
    map.validateTextures(kGradientMapAlbedo);
    const SmartReference<TextureResource> first = map.getTexture(kGradientMapAlbedo, false);
    ASSERT_TRUE(first);
    ASSERT_TRUE(map.getTexture(kGradientMapAlbedo, true));
    EXPECT_EQ(first->getTexture().getDesc().width, 512u);
    EXPECT_EQ(first->getTexture().getDesc().height, 1u);
    map.validateTextures(kGradientMapAlbedo);
    EXPECT_EQ(map.getTexture(kGradientMapAlbedo, false).get(), first.get()) << "unchanged ramp, same texture";

    // Across an undo step: a successor with the same ramp takes the textures back.
    StasisLocker::enable();
    const uint64_t token = 0x1234;
    map.stasisGather(nullptr, token);
    GradientMap successor;
    successor.init(ChannelBitmask(1u << kGradientMapAlbedo));
    successor.stasisRestore(nullptr, token);
    EXPECT_EQ(successor.getTexture(kGradientMapAlbedo, false).get(), first.get());

    // A changed ramp is skipped silently.
    map.stasisGather(nullptr, token);
    GradientMap changed;
    changed.init(ChannelBitmask(1u << kGradientMapAlbedo));
    changed.gradients[kGradientMapAlbedo].getColor(1)->position = 0.9f;
    Log::clearLastError();
    changed.stasisRestore(nullptr, token);
    EXPECT_FALSE(changed.getTexture(kGradientMapAlbedo, false));

    // The channel turned grey since: logged, the successor keeps its own textures.
    map.stasisGather(nullptr, token);
    LayerProject project;
    project.options.finalFormats[kGradientMapAlbedo] = LayerProject::kGray8Linear;
    ASSERT_TRUE(project.channelIsGrayscale(int32_t(kGradientMapAlbedo)));
    GradientMap grey;
    grey.init(ChannelBitmask(1u << kGradientMapAlbedo));
    std::string before;
    Log::getBuffer(before, false);
    grey.stasisRestore(&project, token);
    std::string after;
    Log::getBuffer(after, false);
    EXPECT_NE(after.substr(std::min(before.size(), after.size())).find(
                  "channel output color option changed - not restoring from stasis"),
              std::string::npos);
    EXPECT_FALSE(grey.getTexture(kGradientMapAlbedo, false));

    // Default ramps share one pair of textures; a changed ramp gets its own.
    GradientMap other;
    other.init(ChannelBitmask(1u << kGradientMapAlbedo));
    other.validateTextures(kGradientMapAlbedo);
    EXPECT_EQ(other.getTexture(kGradientMapAlbedo, false).get(), first.get()) << "default ramps share";
    EXPECT_EQ(other.getTexture(kGradientMapAlbedo, true).get(), map.getTexture(kGradientMapAlbedo, true).get());
    other.gradients[kGradientMapAlbedo].getColor(1)->color[0] = 0.5f;
    other.validateTextures(kGradientMapAlbedo);
    EXPECT_NE(other.getTexture(kGradientMapAlbedo, false).get(), first.get()) << "a changed ramp";

    // A mode the stored hash leaves out still reaches the shaders: a new upload, laid
    // out as the ramp now asks.
    GradientData& ramp = map.gradients[kGradientMapAlbedo];
    ramp.insertColor(0.5f, 0.5f, false);  // three handles: the modes apply
    ramp.vertical = true;
    map.validateTextures(kGradientMapAlbedo);
    ASSERT_TRUE(map.getTexture(kGradientMapAlbedo, false));
    EXPECT_EQ(map.getTexture(kGradientMapAlbedo, false)->getTexture().getDesc().height, 512u) << "vertical";
    ramp.vertical = false;
    map.validateTextures(kGradientMapAlbedo);
    const SmartReference<TextureResource> smooth = map.getTexture(kGradientMapAlbedo, false);
    ramp.smooth = false;
    map.validateTextures(kGradientMapAlbedo);
    EXPECT_NE(map.getTexture(kGradientMapAlbedo, false).get(), smooth.get()) << "smooth off";
}

// The drawer on show follows what changes under it: the invert buttons flip their own
// channel only, and "Reset Defaults" (which does not rebuild the panel) gives the
// previews the new ramps' textures and the buttons their "off" icon.
TEST_F(GradientMapGpu, TheDrawerFollowsInvertsAndResets)
{
    const uint32_t roughness = 5;
    const ChannelBitmask mask((1u << kGradientMapAlbedo) | (1u << roughness));
    GradientMap map;
    map.init(mask);
    SmartReference<AutoWindow> panel(new AutoWindow());
    int edits = 0;
    ControlCallback changed;
    changed = [&edits]() { ++edits; };
    ASSERT_TRUE(map.placeSurfaceDrawer(panel.get(), mask, changed));
    auto* preview = dynamic_cast<ImageBox*>(map.previews[kGradientMapAlbedo].get());
    auto* invertAlbedo = dynamic_cast<Button*>(map.invertButtons[kGradientMapAlbedo].get());
    ASSERT_TRUE(preview && invertAlbedo && map.invertButtons[roughness]);
    EXPECT_FALSE(map.previews[1]) << "no drawer for Normal";
    const SmartReference<GUITexture> on = GUIDraw::createIcon("invert_on.tga");
    const SmartReference<GUITexture> off = GUIDraw::createIcon("invert_off.tga");
    // The validation run works in the source tree, which holds no GUI images: the
    // icons are checked where they load (the ordinary run).
    const bool icons = on && off && on.get() != off.get();
    const auto iconIs = [&](Control* button, bool onIcon) {
        return !icons || dynamic_cast<Button*>(button)->getIcon() == (onIcon ? on.get() : off.get());
    };

    struct Press {
        Control* button;
        int channel;
        bool albedo, roughness;
    };
    const Press presses[] = {
        {invertAlbedo, int(kGradientMapAlbedo), true, false},
        {map.invertButtons[roughness].get(), int(roughness), true, true},
        {invertAlbedo, int(kGradientMapAlbedo), false, true},
        {preview, -1, false, true},
        {nullptr, -1, false, true},
    };
    for (const Press& p : presses) {
        EXPECT_EQ(map.toggleGradient(p.button), p.channel);
        EXPECT_EQ(map.invert[kGradientMapAlbedo], p.albedo);
        EXPECT_EQ(map.invert[roughness], p.roughness);
        EXPECT_TRUE(iconIs(invertAlbedo, p.albedo));
    }
    invertAlbedo->click();
    EXPECT_TRUE(map.invert[kGradientMapAlbedo]);
    EXPECT_EQ(edits, 1) << "a press is an edit";

    // A ramp edited elsewhere (a script, a stored file), then the effect's reset.
    map.gradients[kGradientMapAlbedo].getColor(1)->color[1] = 0.0f;
    map.updateActiveTextures();
    ASSERT_TRUE(preview->getImage());
    const SmartReference<TextureResource> edited = preview->getImage()->resource;
    EXPECT_EQ(edited.get(), map.getTexture(kGradientMapAlbedo, true).get());
    map.resetDefaults(mask);
    ASSERT_TRUE(preview->getImage());
    EXPECT_NE(preview->getImage()->resource.get(), edited.get()) << "the reset ramp shown";
    EXPECT_EQ(preview->getImage()->resource.get(), map.getTexture(kGradientMapAlbedo, true).get());
    EXPECT_TRUE(iconIs(invertAlbedo, false)) << "the reset button shows off";
    EXPECT_TRUE(iconIs(map.invertButtons[roughness].get(), false));
    EXPECT_FALSE(map.invert[roughness]);

    // A new panel forgets the old one's controls.
    map.init(mask);
    EXPECT_FALSE(map.previews[kGradientMapAlbedo]);
    EXPECT_FALSE(map.invertButtons[roughness]);
    map.resetDefaults(mask);
}

} // namespace
} // namespace qorv
