/*
 * Tests the parts of SwapChain that need no window: the choice of present mode and the refusals of
 * a chain without a surface.
 */
#include "rux/src/SwapChain.h"

#include "rux/src/Context.h"

#include <gtest/gtest.h>

#include <vector>

namespace rux {
namespace {

// Values of VkPresentModeKHR.
constexpr uint32_t kImmediate = 0, kMailbox = 1, kFifo = 2, kFifoRelaxed = 3;

// Preference decides, not position: IMMEDIATE is offered last in the first case and still wins.
TEST(SwapChainTest, PresentModePreferenceIgnoresOrderOffered)
{
    struct Case {
        std::vector<uint32_t> offered;
        uint32_t chosen;
    };
    const Case cases[] = {
        {{kFifo, kMailbox, kImmediate}, kImmediate},
        {{kFifo, kFifoRelaxed, kMailbox}, kMailbox},
        {{kFifoRelaxed, kFifo}, kFifo},
        {{kFifo}, kFifo},
        {{}, kFifo},  // a surface that lists nothing still has FIFO
    };
    for (const Case& c : cases)
        EXPECT_EQ(SwapChain::choosePresentMode(c.offered.data(), uint32_t(c.offered.size())), c.chosen)
            << "offered " << c.offered.size() << " modes";
    // A null list counts as empty whatever the count says, so the three claimed entries must not
    // be read.
    EXPECT_EQ(SwapChain::choosePresentMode(nullptr, 3), kFifo);
}

TEST(SwapChainTest, ChainWithoutSurfaceRefusesEveryStep)
{
    SwapChain chain;
    EXPECT_FALSE(chain.valid());
    DisplayDesc display;
    PresentDesc present;
    EXPECT_FALSE(chain.acquire(display, present));
    // A refused acquire must leave the display description without an image.
    EXPECT_EQ(display.colorImage, nullptr);
    EXPECT_FALSE(chain.present(present));
    chain.destroy();
    chain.destroy();  // twice is harmless
}

}  // namespace
}  // namespace rux
