// On the device: the per-channel gradient look-up textures, rebuilt only when a ramp
// changes, and kept across an undo step through the stasis store.
#include "effects/GradientMap.h"

#include "core/Log.h"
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
}

} // namespace
} // namespace qorv
