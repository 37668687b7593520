#pragma once

// Pixel tests of the GUI on the device: a scene drawn offscreen into an sRGB BGRA8 target
// (what the desktop's swapchain images are, so a golden looks like the window) at a pixel
// ratio (the GUI's projection in points), read back and compared with the PNG of
// the same name in gui/golden/ within a tolerance. LANTRIX_UPDATE_GOLDENS=1 writes the
// goldens instead (then look at them). On a mismatch the result is written to $HOME.

#include "gui/GUIDraw.h"
#include "gui/UIFrame.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace qorv::golden {

// resetDrawLayer: start the drawing layer afresh at this ratio (a scene whose controls
// already hold the layer's textures keeps it).
inline void check(const std::string& folder, const char* name, uint16_t width, uint16_t height, float ratio,
                  const std::function<void()>& scene, bool resetDrawLayer = true)
{
    UIFrame::sMaxPointToPixelMultiplier = ratio;
    rux::TextureDesc d;
    d.width = width;
    d.height = height;
    d.format = rux::PIXEL_FORMAT_BGRA8;
    d.sRGB = true;
    d.renderTarget = true;
    d.global = false;
    rux::Texture target;
    ASSERT_TRUE(target.create(d));
    rux::Output output;
    ASSERT_TRUE(output.create(&target, nullptr));
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(rux::Rect{0, 0, width, height});
    rux::Render::setScissorRect(rux::Rect{0, 0, width, height});
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 1.0f);
    rux::Mat::setMode(rux::Mat::PROJECTION);
    rux::Mat::loadOrtho(0.0f, float(width) / ratio, 0.0f, float(height) / ratio, -1.0f, 1.0f, 0.0f);
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::loadIdentity();
    if (resetDrawLayer)
        GUIDraw::destroy();
    GUIDraw::init(ratio);
    GUIDraw::beginScene(true);
    scene();
    GUIDraw::endScene();
    EXPECT_EQ(GUIDraw::getScissorDepth(), 0);

    SmartReference<Image> image(Image::create(ImageDesc(width, height, ImageFormat::BGRA8)));
    ASSERT_TRUE(image);
    ASSERT_TRUE(rux::Render::copyOutputToMemory(image->getData(), rux::Rect{0, 0, width, height}, 0));
    rux::Render::setOutput(nullptr);
    const std::string golden = folder + "/" + name + ".png";
    if (std::getenv("LANTRIX_UPDATE_GOLDENS")) {
        ASSERT_TRUE(ImageLoader::writeFile(image.get(), golden.c_str()));
        return;
    }
    SmartReference<Image> expected = ImageLoader::readFile(golden.c_str());
    ASSERT_TRUE(expected) << "no golden " << golden << " (LANTRIX_UPDATE_GOLDENS=1 writes it)";
    ASSERT_EQ(expected->getDesc().width, width);
    ASSERT_EQ(expected->getDesc().height, height);
    ASSERT_EQ(expected->getDesc().format, ImageFormat::BGRA8);
    // Rasterisers differ in the last bit of coverage: a small difference anywhere, a
    // larger one on a few edge pixels.
    const uint8_t* a = image->getData();
    const uint8_t* b = expected->getData();
    size_t far = 0;
    for (size_t i = 0; i < size_t(width) * height * 4; ++i) {
        const int diff = std::abs(int(a[i]) - int(b[i]));
        if (diff > 40 || (diff > 10 && i % 4 != 3))
            ++far;
    }
    if (far > size_t(width) * height / 200) {
        const std::string actual = std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") + "/" + name + ".png";
        ImageLoader::writeFile(image.get(), actual.c_str());
        ADD_FAILURE() << name << ": " << far << " channels differ from the golden; the result is in " << actual;
    }
}

}  // namespace qorv::golden
