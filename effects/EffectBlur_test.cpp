// The blur layer without the device: kernel numbers, sizes from files and scripts,
// pixel sizes, table slots of tiles and the stored block.
#include "effects/EffectBlur.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectFactory.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/Slider.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "image/texture/TextureResourceSet.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace qorv {
namespace {

TEST(EffBlurKernel, NumbersOfOneTile)
{
    // The default size is a normalised radius of exactly 8: half resolution.
    const EffBlurKernel standard(2048, 2048, EffectBlur::kDefaultSize, EffBlurKernel::Plain2D);
    EXPECT_EQ(standard.normalisedRadius, 8.0f);
    EXPECT_TRUE(standard.half);
    EXPECT_EQ(standard.radius, 4.0f);
    EXPECT_EQ(standard.workingSize[0], 1024u);
    EXPECT_EQ(standard.passCount, 3u);  // k = 2, then k + 1
    EXPECT_FLOAT_EQ(standard.spread, 0.65f * 4.0f / 2.0f);
    EXPECT_FLOAT_EQ(standard.step[0], standard.spread * 0.85f / 2048.0f);

    const EffBlurKernel small(512, 512, 0.1f, EffBlurKernel::Plain2D);
    EXPECT_EQ(small.normalisedRadius, 2.0f);
    EXPECT_FALSE(small.half);
    EXPECT_EQ(small.workingSize[0], 512u);
    EXPECT_EQ(small.radius, 0.0f) << "0.1 at 512 px is below one texel: no blur";

    // Spread: interpolated between breakpoints, capped per path.
    EXPECT_FLOAT_EQ(EffBlurKernel::spreadAt(3.0f, EffBlurKernel::Plain2D), 0.635f);
    EXPECT_FLOAT_EQ(EffBlurKernel::spreadAt(1000.0f, EffBlurKernel::Plain2D), 6.5f);
    EXPECT_FLOAT_EQ(EffBlurKernel::spreadAt(300.0f, EffBlurKernel::SeamlessOneTile), 4.5f);
    EXPECT_FLOAT_EQ(EffBlurKernel::spreadAt(0.5f, EffBlurKernel::SeamlessAllTiles), 0.35f);
    EXPECT_FLOAT_EQ(EffBlurKernel::resolutionFactor(1000, false), 0.5f);
    EXPECT_FLOAT_EQ(EffBlurKernel::resolutionFactor(8192, true), 2.0f);

    // Sizes from files or scripts are used within 0 to 25.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float size;
        float radius;
    } sizes[] = {{1e9f, 512.0f}, {-3.0f, 0.0f}, {nan, 0.0f}, {std::numeric_limits<float>::infinity(), 512.0f}};
    for (const auto& s : sizes) {
        const EffBlurKernel k(4096, 4096, s.size, EffBlurKernel::Plain2D);
        EXPECT_EQ(k.radius, s.radius) << s.size;
        EXPECT_LE(k.passCount, 512u);
    }
}

TEST(EffBlurKernel, PixelSizesAndTableSlots)
{
    EXPECT_EQ(blurPixelSize(EffectBlur::kDefaultSize, 2048), 4u);
    EXPECT_FLOAT_EQ(blurSizeFromPixels(8, 2048), 0.78125f);
    EXPECT_EQ(blurSizeFromPixels(8, 0), 0.0f);

    const uint32_t columns = 10;
    for (int32_t u = 0; u < 10; ++u)
        EXPECT_EQ(BindlessTextures::slot(UDIMTile{u, 0}, columns), u);
    EXPECT_EQ(BindlessTextures::slot(UDIMTile{0, 1}, 3), 3) << "row 1 column 0 is slot n";
    // The last tiles that fit, and the first beyond the 256-entry tables (UDIM 1257 on).
    EXPECT_EQ(BindlessTextures::slot(UDIMTile{5, 25}, 10), 255);
    EXPECT_EQ(BindlessTextures::slot(UDIMTile{6, 25}, 10), -1);
    EXPECT_EQ(BindlessTextures::slot(UDIMTile{9, 99}, 10), -1);

    // A table holding a tile past its end is refused whole; tiles without a texture
    // leave their slots empty.
    BindlessTextures table;
    BindlessTextures::Desc desc;
    desc.columns = 10;
    desc.textures[UDIMTile{5, 25}] = nullptr;
    EXPECT_TRUE(table.build(desc));
    desc.textures[UDIMTile{6, 25}] = nullptr;
    EXPECT_FALSE(table.build(desc));
    for (int32_t index : table.indices)
        ASSERT_EQ(index, -1);
}

TEST(EffectBlur, StoredBlockAndHash)
{
    EffectBlur source;
    source.size = 6.25f;
    source.seamless = false;
    MemoryWriteStream out(0, 1 << 12);
    Serializer serializer(&out, Serializer::HintSceneFile);
    source.write(serializer);
    const std::string bytes((const char*)out.data, size_t(out.length()));
    EXPECT_EQ(bytes.find("Ef3D"), std::string::npos) << "the projector is not stored";

    EffectBlur back;
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, Serializer::HintSceneFile);
    back.read(reader);
    EXPECT_EQ(back.size, 6.25f);
    EXPECT_FALSE(back.seamless);
    EXPECT_EQ(back.getHash(2, UDIMTile{}), source.getHash(2, UDIMTile{}));
    back.seamless = true;
    EXPECT_NE(back.getHash(2, UDIMTile{}), source.getHash(2, UDIMTile{}));
    back.projector.translation = vec3{1, 2, 3};
    back.seamless = false;
    EXPECT_EQ(back.getHash(2, UDIMTile{}), source.getHash(2, UDIMTile{})) << "nor hashed";

    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("BLUR"), nullptr);
    ASSERT_NE(dynamic_cast<EffectBlur*>(made.get()), nullptr);
    EXPECT_TRUE(made->isAdjustment());
    // A seamless blur reads its neighbouring tiles: as a mask base, its tiles are made
    // together.
    EXPECT_TRUE(made->isSeamless());
    EXPECT_FALSE(source.isSeamless());
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// The controls of the blur's settings drawer, in order.
struct BlurPanelControls {
    Slider* radius = nullptr;
    TextBox* pixels = nullptr;
    Text* unit = nullptr;
    CheckBox* seamless = nullptr;
    Button* reset = nullptr;
};

BlurPanelControls blurPanelControls(const AutoWindow& panel)
{
    BlurPanelControls found;
    const auto* drawer = panel.getElementCount() ? dynamic_cast<const Drawer*>(panel.getElement(0).get()) : nullptr;
    const auto* window = drawer ? dynamic_cast<const AutoWindow*>(drawer->getContainedWindow()) : nullptr;
    for (size_t i = 0; window && i < window->getElementCount(); ++i) {
        Control* c = window->getElement(i).get();
        if (auto* s = dynamic_cast<Slider*>(c))
            found.radius = s;
        else if (auto* t = dynamic_cast<TextBox*>(c))
            found.pixels = t;
        else if (auto* b = dynamic_cast<CheckBox*>(c))
            found.seamless = b;
        else if (auto* r = dynamic_cast<Button*>(c))
            found.reset = r;
        else if (auto* x = dynamic_cast<Text*>(c))
            found.unit = x;
    }
    return found;
}

// The panel keeps the radius and its pixels at the project's width in step both ways
// (the default is 4 px at 2048; 8 px there is size 0.78125), Seamless has it rebuilt and
// "Reset Defaults" brings size and Seamless back.
TEST(EffectBlur, PanelKeepsTheRadiusAndItsPixelsInStep)
{
    LayerProject project;
    project.options.width = 2048;
    SmartReference<Layer> layer(new Layer);
    layer->parent = project.getRootLayer();
    project.getRootLayer()->colorChildren.push_back(layer);
    SmartReference<EffectBlur> blur(new EffectBlur());
    blur->setOwner(layer.get());
    layer->effect = SmartReference<LayerEffect>(blur.get());
    EXPECT_EQ(blur->pyVars.vars.count("px"), 1u);

    SmartReference<AutoWindow> panel(new AutoWindow());
    blur->placeGUI(panel.get(), 1u << 2);
    BlurPanelControls controls = blurPanelControls(*panel);
    ASSERT_TRUE(controls.radius && controls.pixels && controls.unit && controls.seamless && controls.reset);
    EXPECT_STREQ(controls.radius->getText(), "Blur Radius");
    EXPECT_STREQ(controls.unit->getText(), "px");
    EXPECT_STREQ(controls.seamless->getText(), "Seamless");
    EXPECT_STREQ(controls.reset->getText(), "Reset Defaults");
    EXPECT_EQ(blur->pixelSize, 4u);

    // Typed into the box and committed.
    controls.pixels->setFocused(true);
    controls.pixels->selectAll();
    controls.pixels->focusedInputText("8");
    EXPECT_TRUE(controls.pixels->textToValue());
    controls.pixels->setFocused(false);
    EXPECT_FLOAT_EQ(blur->size, 0.78125f);
    controls.radius->setValue(5.0f);
    EXPECT_EQ(blur->pixelSize, 51u) << "floor(2048 x 5 x 0.005)";

    // Seamless and the reset ask the layer window to rebuild the panel on its next
    // frame (at once would let go of the control still running its callback).
    project.checkAndClearDirtyUI();
    controls.seamless->setChecked(false);
    controls.seamless->callback(controls.seamless);
    EXPECT_FALSE(blur->seamless);
    EXPECT_TRUE(project.checkAndClearDirtyUI()) << "Seamless rebuilds the panel";
    EXPECT_EQ(blurPanelControls(*panel).seamless, controls.seamless) << "not while its callback runs";

    controls.reset->click();
    EXPECT_EQ(blur->size, EffectBlur::kDefaultSize);
    EXPECT_TRUE(blur->seamless);
    EXPECT_EQ(blur->pixelSize, 4u);
    EXPECT_TRUE(project.checkAndClearDirtyUI()) << "the reset rebuilds it";

    // A rebuild fills the drawer anew.
    const SmartReference<Slider> first(controls.radius);
    blur->refreshUI();
    EXPECT_NE(blurPanelControls(*panel).radius, first.get());
    blur->setOwner(nullptr);
}

}  // namespace
}  // namespace qorv
