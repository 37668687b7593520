// The gradient projector without a device: defaults, the shape a stored mode draws,
// its hash and the stored "EfGRPJ" block with the per-channel ramps after it.
#include "effects/EffectFactory.h"
#include "effects/EffectGradientProjector.h"
#include "effects/GeneratorPanelTestSupport.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/ColorPicker.h"
#include "gui/TextBox.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// Copies the written bytes out of the stream, so the result outlives it and two effects can be
// compared byte for byte.
std::vector<uint8_t> gradientProjectorTestBytes(const LayerEffect& effect)
{
    MemoryWriteStream out(65536, 65536);
    Serializer writer(&out, Serializer::HintSceneFile);
    effect.write(writer);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

// Reads with the same hint as the writer above. The effect is read in place, so whatever the bytes
// do not supply stays as the caller left it.
void gradientProjectorTestRead(LayerEffect& effect, const std::vector<uint8_t>& bytes)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, Serializer::HintSceneFile);
    effect.read(reader);
}

TEST(EffectGradientProjector, DefaultsAndShapes)
{
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("GRPJ"), nullptr);
    auto* gradient = dynamic_cast<EffectGradientProjector*>(made.get());
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->getLayerBaseName(), "Gradient");
    EXPECT_EQ(gradient->projector.mode, Projector::Planar);
    EXPECT_TRUE(gradient->dependsOnMesh());
    EXPECT_FALSE(gradient->relevant(1));
    EXPECT_FALSE(gradient->relevant(16));
    // The lookup is 16 bit, so a smallest texel of 65535 means that the whole ramp is at full
    // alpha.
    const std::vector<uint16_t> alpha = gradient->alphaGradients.gradients[2].lookUpTexels(false);
    ASSERT_FALSE(alpha.empty());
    EXPECT_EQ(*std::min_element(alpha.begin(), alpha.end()), 65535) << "opaque alpha ramps";
    EXPECT_EQ(gradient->pyVars.vars.size(), 3u);

    // Pairs of the mode set and the shape drawn for it. Values outside 0 to 4 go to the nearer
    // end: -1 draws shape 0, while 5 and INT32_MAX draw shape 4. The setter answers true for these
    // as well.
    const int32_t modes[][2] = {{0, 0}, {4, 4}, {-1, 0}, {5, 4}, {INT32_MAX, 4}};
    for (const auto& m : modes) {
        EXPECT_TRUE(gradient->setGradientMode(m[0]));
        EXPECT_EQ(gradient->shapeMode(), m[1]) << m[0];
    }
}

TEST(EffectGradientProjector, HashFollowsTheChannelsOwnRamps)
{
    // Each comparison below is against the hash taken just before the edit, all for channel 2, so
    // one edit at a time is judged.
    EffectGradientProjector e;
    const uint64_t two = e.getHash(2, UDIMTile{});
    e.colorGradients.gradients[3].getColor(1)->position = 0.5f;
    EXPECT_EQ(e.getHash(2, UDIMTile{}), two) << "another channel's ramp";
    // The channel's alpha ramp has to count as well as its colour ramp, or an alpha edit would
    // leave the hash as it was.
    e.alphaGradients.gradients[2].getColor(0)->color[0] = 0.5f;
    EXPECT_NE(e.getHash(2, UDIMTile{}), two);
    // A new starting point after the alpha edit, so the next difference can come only from the
    // change of shape.
    const uint64_t alpha = e.getHash(2, UDIMTile{});
    e.setGradientMode(EffectGradientProjector::Diamond);
    EXPECT_NE(e.getHash(2, UDIMTile{}), alpha);
}

TEST(EffectGradientProjector, StoredFormRoundTripsAndSelectsChannels)
{
    EffectGradientProjector e;
    e.invert = true;
    e.scale = 2.0f;
    e.setGradientMode(EffectGradientProjector::Radial);
    e.colorGradients.gradients[5].getColor(1)->position = 0.75f;
    const std::vector<uint8_t> bytes = gradientProjectorTestBytes(e);
    EffectGradientProjector back;
    gradientProjectorTestRead(back, bytes);
    // Writing the copy again and comparing bytes covers every stored field at once. A value lost
    // on both paths would still compare equal, which is why the moved ramp handle is also checked
    // directly below.
    EXPECT_EQ(gradientProjectorTestBytes(back), bytes);
    EXPECT_EQ(back.colorGradients.gradients[5].getColor(1)->position, 0.75f);

    // "selchan" 0: no ramp is read even with "chanmax" 24.
    MemoryWriteStream out(4096, 4096);
    {
        // The inner scope ends the serializer and the block before the stream's bytes are taken.
        Serializer writer(&out, Serializer::HintSceneFile);
        // The qualified call writes just the base part, so the effect's own block can be put
        // together by hand with a channel selection that the normal write would not give here.
        e.Effect3D::write(writer);
        WriteBlock block("EfGRPJ", writer);
        block.write("chanmax", uint32_t(24));
        block.write("selchan", uint32_t(0));
        block.commit();
        // Ramp data does follow the block, as in a real file, but with no channel selected the
        // reader must not take it.
        e.colorGradients.gradients[0].write(writer);
    }
    EffectGradientProjector none;
    gradientProjectorTestRead(none, std::vector<uint8_t>(out.data, out.data + out.length()));
    // 1.0 is where the second handle of a new ramp sits; the effect that was written has 0.75
    // there.
    EXPECT_EQ(none.colorGradients.gradients[5].getColor(1)->position, 1.0f);
}

TEST(EffectGradientProjector, PanelShapeButtonsLightTheShapeDrawn)
{
    EffectGradientProjector effect;
    GeneratorPanelProject home(effect);
    // Set on the member directly. The buttons must follow the shape drawn, 4 for a stored 9,
    // because no button stands for 9 itself and none would light.
    effect.gradientMode = 9; // as a file may hold: drawn as Knurled
    SmartReference<AutoWindow> panel(new AutoWindow());
    effect.placeGUI(panel.get(), 1u << 0);
    GeneratorPanelView view(*panel);
    EXPECT_TRUE(view.allEnabled);
    EXPECT_TRUE(view.sliders.count("Intensity"));
    EXPECT_TRUE(view.sliders.count("Scale"));

    // Buttons are collected in panel order, and the checks below address them by index, so a
    // button added or moved in this drawer shifts them.
    std::vector<Button*> shapes;
    for (size_t i = 0; i < panel->getElementCount(); ++i)
        if (auto* drawer = dynamic_cast<Drawer*>(panel->getElement(i).get()))
            if (std::string(drawer->getText()) == "Gradient Settings") {
                auto* settings = dynamic_cast<AutoWindow*>(drawer->getContainedWindow());
                ASSERT_NE(settings, nullptr);
                for (size_t e = 0; e < settings->getElementCount(); ++e)
                    if (auto* b = dynamic_cast<Button*>(settings->getElement(e).get()))
                        shapes.push_back(b);
            }
    // The invert button, then Linear, Reflected, Radial, Diamond, Knurled.
    ASSERT_EQ(shapes.size(), 6u);
    // In the order of the buttons, not of the mode numbers. The invert button takes index 0, so
    // button i belongs to rowModes[i - 1].
    const int32_t rowModes[] = {EffectGradientProjector::Linear, EffectGradientProjector::Reflected,
                                EffectGradientProjector::Radial, EffectGradientProjector::Diamond,
                                EffectGradientProjector::Knurled};
    for (size_t i = 1; i < 6; ++i)
        EXPECT_EQ(shapes[i]->getLit(), rowModes[i - 1] == EffectGradientProjector::Knurled) << i;

    const UDIMTile tile{};
    // Taken while the stored mode is still 9, so it is the hash of the Knurled shape.
    const uint64_t hash = effect.getHash(0, tile);
    shapes[3]->click(); // Radial
    EXPECT_EQ(effect.gradientMode, int32_t(EffectGradientProjector::Radial));
    EXPECT_EQ(home.takeEdit(), "Edit Gradient");
    EXPECT_NE(effect.getHash(0, tile), hash);
    // The panel is not placed again after the click, so the click itself must move the light:
    // button 3 on, and button 5, lit before, off.
    for (size_t i = 1; i < 6; ++i)
        EXPECT_EQ(shapes[i]->getLit(), i == 3) << i;

    // With an empty channel mask the panel still gets its controls, but they are disabled.
    SmartReference<AutoWindow> none(new AutoWindow());
    effect.placeGUI(none.get(), 0);
    GeneratorPanelView off(*none);
    EXPECT_FALSE(off.sliders["Scale"]->getEnabled());
}

} // namespace
TEST(EffectGradientProjector, ChannelRampDrawersEditTheSelectedHandles)
{
    EffectGradientProjector effect;
    GeneratorPanelProject home(effect);
    const uint32_t albedo = 2, roughness = 5;
    SmartReference<AutoWindow> panel(new AutoWindow());
    // Has to be set before placeGUI, which takes each drawer's open state from this array as it
    // builds the drawer.
    effect.channelDrawerOpen[roughness] = false;
    // The argument is a bit mask of channels: bits 2 and 5 ask for two ramp drawers.
    effect.placeGUI(panel.get(), (1u << albedo) | (1u << roughness));
    GeneratorPanelView view(*panel);
    ASSERT_TRUE(view.drawers.count("Gradient Settings - Albedo"));
    ASSERT_TRUE(view.drawers.count("Gradient Settings - Roughness"));
    EXPECT_FALSE(view.drawers["Gradient Settings - Roughness"]->getOpen()) << "the kept open state";
    Drawer* drawer = view.drawers["Gradient Settings - Albedo"];
    auto* rows = dynamic_cast<AutoWindow*>(drawer->getContainedWindow());
    ASSERT_NE(rows, nullptr);
    std::vector<ColorPicker*> wells;
    std::vector<TextBox*> positions;
    std::vector<Button*> deletes;
    Button* reset = nullptr;
    // Sorts the drawer's controls by type. The delete buttons are recognised by their empty label.
    // The `b` declared in the third condition is still in scope in the last one, and is null there
    // when the control is no button.
    for (size_t e = 0; e < rows->getElementCount(); ++e) {
        Control* control = rows->getElement(e).get();
        if (auto* w = dynamic_cast<ColorPicker*>(control))
            wells.push_back(w);
        else if (auto* t = dynamic_cast<TextBox*>(control))
            positions.push_back(t);
        else if (auto* b = dynamic_cast<Button*>(control); b && !*b->getText())
            deletes.push_back(b);
        else if (b && std::string(b->getText()) == "Reset Default Handles")
            reset = b;
    }
    // One of each for the colour ramp and one for the alpha ramp, in that order: index 0 is colour
    // and index 1 is alpha in the steps below.
    ASSERT_EQ(wells.size(), 2u);
    ASSERT_EQ(positions.size(), 2u);
    ASSERT_EQ(deletes.size(), 2u);
    EXPECT_TRUE(view.buttons.count("Normalize Handles"));
    ASSERT_NE(reset, nullptr);

    // The colour well edits the colour ramp's selected (first) handle and recomposites.
    const UDIMTile tile{};
    const uint64_t hash = effect.getHash(albedo, tile);
    const float red[3] = {1.0f, 0.0f, 0.0f};
    wells[0]->setColor(red, true);
    EXPECT_EQ(effect.colorGradients.gradients[albedo].getColor(0)->color[1], 0.0f);
    EXPECT_EQ(home.takeEdit(), "Edit Gradient");
    EXPECT_NE(effect.getHash(albedo, tile), hash);
    // Red has no green, so a green of 1 here shows that the colour went into the colour ramp
    // alone.
    EXPECT_EQ(effect.alphaGradients.gradients[albedo].getColor(0)->color[1], 1.0f) << "the alpha ramp is apart";

    // A ramp keeps its last handle.
    GradientData& alpha = effect.alphaGradients.gradients[albedo];
    // The ramp starts with two handles. The first click removes one, and the other two clicks must
    // leave the remaining handle alone.
    for (int i = 0; i < 3; ++i)
        deletes[1]->click();
    EXPECT_EQ(alpha.numColors(), 1u);

    // Reset gives black to white colours and white alpha again.
    reset->click();
    // Reset has to bring back the deleted handle too, not just the values of the one that was
    // left.
    EXPECT_EQ(alpha.numColors(), 2u);
    for (unsigned h = 0; h < 2; ++h)
        EXPECT_EQ(alpha.getColor(h)->color[0], 1.0f) << h;
    EXPECT_EQ(effect.colorGradients.gradients[albedo].getColor(0)->color[0], 0.0f);
    EXPECT_EQ(home.takeEdit(), "Edit Gradient");

    // The callback is called by hand after the state is set, with the drawer as its sender. It
    // copies the drawer's state into the effect, which is what lets a panel placed later open the
    // same way.
    drawer->setOpen(false);
    drawer->callback(drawer);
    EXPECT_FALSE(effect.channelDrawerOpen[albedo]);
}

} // namespace qorv
