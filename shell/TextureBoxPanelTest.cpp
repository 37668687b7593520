/*
 * Prepares a headless window system, artwork sizes and a scene for panel tests on the device, and
 * takes them down again. Tear-down lets the derived test clear its hooks first, then releases the
 * scene, the box windows and the cached textures before the device fixture ends.
 */
#include "shell/TextureBoxPanelTest.h"

#include "app/WindowSystem.h"
#include "gui/GUIDraw.h"
#include "image/texture/TextureResourceSet.h"
#include "image/ui/TextureBox.h"

namespace qorv::testing {

void TextureBoxPanelTest::SetUp()
{
    GpuTest::SetUp();
    // A skip in the base set-up returns normally, so it has to be tested for here.
    if (IsSkipped())
        return;
    WindowSystem::setHeadless(true);
    for (const char* name : {"textureboxempty.tga", "textureboxmixed.tga", "textureboxudimoverlay.tga"})
        GUIDraw::setTextureSize(name, 36, 36, false);
    scene = new Scene(nullptr, true);
}

void TextureBoxPanelTest::TearDown()
{
    clearPlacers();
    scene = nullptr;
    TextureBox::releaseWindows();
    Resource::clearCache(TextureResource::kType);
    Resource::clearCache(TextureResourceSet::kType);
    WindowSystem::setHeadless(false);
    GpuTest::TearDown();
}

SmartReference<TextureResource> TextureBoxPanelTest::memoryTexture(rux::TextureDesc desc, uint8_t seed)
{
    desc.width = 2;
    desc.height = 2;
    desc.format = ImageFormat::BGRA8;
    // Four pixels of 4 bytes each make the 16 bytes.
    return TextureResource::create(desc, makeImage(2, 2, ImageFormat::BGRA8, std::vector<uint8_t>(16, seed)), 0, 0);
}

}  // namespace qorv::testing
