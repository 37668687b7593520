/*
 * Checks the processor's kernel, storage, hash and panel rows on the CPU side, without binding
 * uniforms or running a prepass. The storage test sends settings through an in-memory block with a
 * pair of helpers, one writing and one reading, which must agree on the block name and serializer
 * hint. The hash doubles as a comparison of all settings at once. The panel test builds real
 * controls, finds them again by type and drives them as a user would.
 */
#include "texproject/InputMapProcessor.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <functional>
#include <vector>

namespace qorv {
namespace {

// Square is enough, since the blur uses only the shorter side and sharpening ignores the size.
rux::TextureDesc processorSourceDesc(uint16_t size)
{
    rux::TextureDesc desc;
    desc.width = desc.height = size;
    return desc;
}

TEST(InputMapProcessorKernel, SharpenBlurAndTheZeroSpread)
{
    // The blur cases differ in radius times size. At -0.5 on 1024 it is 2 texels, an ordinary
    // Gaussian; at -1 on 256 it is 1, so the variance is 0 and the centre tap stands alone; at
    // -0.25 on 256 it is 0.25, where x is -0.375 but its square still gives a usable variance of
    // about 0.031.
    struct Case {
        const char* what;
        float sharpen;
        uint16_t size;
        uint32_t count;
        float radius;
    } cases[] = {
        {"sharpen", 0.5f, 1024, 8, 0.5f * 9.0f / 4096.0f},
        {"blur", -0.5f, 1024, 15, 0.5f / 256.0f},
        {"blur of one texel: zero spread", -1.0f, 256, 15, 1.0f / 256.0f},
        {"blur narrower than a texel", -0.25f, 256, 15, 0.25f / 256.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputMapProcessor p(INPUT_AO, "");
        p.sharpen = c.sharpen;
        EXPECT_FLOAT_EQ(p.getBlurRadius(), c.radius);
        // A value no kernel produces, so a call that failed to set the count would show.
        uint32_t count = 99;
        vec2 offsets[InputMapProcessor::kMaxTaps];
        float weights[InputMapProcessor::kMaxTaps];
        p.fillBlurKernel(processorSourceDesc(c.size), count, offsets, weights);
        ASSERT_EQ(count, c.count);
        float sum = 0.0f;
        // Runs over all 19 entries, not just the count: the array starts uninitialised, so this
        // also shows that the unused weights were cleared.
        for (uint32_t i = 0; i < InputMapProcessor::kMaxTaps; ++i) {
            ASSERT_TRUE(std::isfinite(weights[i])) << i;
            sum += weights[i];
        }
        EXPECT_NEAR(sum, 1.0f, 1e-5f);
        if (c.sharpen > 0.0f) {
            // Index 7 is the last weighted tap when sharpening.
            EXPECT_FLOAT_EQ(weights[7], 0.125f);
            EXPECT_FLOAT_EQ(offsets[12].x, c.radius);
            EXPECT_FLOAT_EQ(offsets[6].y, c.radius);  // x and y swapped
            EXPECT_FLOAT_EQ(offsets[0].x, c.radius * 0.5f);
            // The checks below describe the Gaussian's row of taps and do not hold for the
            // hexagon.
            continue;
        }
        // Symmetric about the centre, largest there, spread over the radius.
        for (int t = 1; t <= 7; ++t) {
            EXPECT_FLOAT_EQ(weights[7 - t], weights[7 + t]);
            // Not strictly less, so a very flat Gaussian whose neighbouring weights round to equal
            // values would pass too.
            EXPECT_LE(weights[7 + t], weights[7]);
        }
        // The outermost taps, at i = 14 and i = 0, lie at plus and minus the full radius.
        EXPECT_FLOAT_EQ(offsets[14].x, c.radius);
        EXPECT_FLOAT_EQ(offsets[0].x, -c.radius);
    }
    // m x s = 1: the centre tap alone.
    InputMapProcessor one(INPUT_AO, "");
    one.sharpen = -1.0f;
    uint32_t count = 0;
    vec2 offsets[InputMapProcessor::kMaxTaps];
    float weights[InputMapProcessor::kMaxTaps];
    one.fillBlurKernel(processorSourceDesc(256), count, offsets, weights);
    EXPECT_FLOAT_EQ(weights[7], 1.0f);
    EXPECT_FLOAT_EQ(weights[6], 0.0f);

    InputMapProcessor none;
    // Sharpen is 0 here, so the count must come back untouched; 5 is neither 0 nor a count that a
    // kernel sets.
    count = 5;
    none.fillBlurKernel(processorSourceDesc(256), count, offsets, weights);
    EXPECT_EQ(count, 5u);
    EXPECT_FALSE(none.needsPrepass());
}

// The inner scope ends the block and the serializer before the bytes are copied out, and the copy
// lets the result outlive the stream.
std::vector<uint8_t> processorBlockBytes(const std::function<void(WriteBlock&)>& fill)
{
    MemoryWriteStream out(256, 256);
    {
        Serializer s(&out, Serializer::HintSceneFile);
        WriteBlock block("EffTest", s);
        fill(block);
        block.commit();
    }
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

// Opens the block under the same name and hint that processorBlockBytes writes with.
void readProcessorBlock(InputMapProcessor& p, const std::vector<uint8_t>& bytes)
{
    MemoryReadStream in(bytes.data(), bytes.size());
    Serializer s(&in, Serializer::HintSceneFile);
    ReadBlock block("EffTest", s);
    p.read(block);
}

TEST(InputMapProcessorStorage, RoundTripAndAbsentFieldsKeepTheirValue)
{
    InputMapProcessor written(INPUT_CURVATURE, "Curv");
    // All five settings differ from their defaults, so a field lost on the way would change the
    // hash compared below.
    written.intensity = 2.0f;
    written.invert = true;
    written.contrast = 3.0f;
    written.contrastCenter = 0.25f;
    written.sharpen = -0.5f;
    InputMapProcessor read;
    readProcessorBlock(read, processorBlockBytes([&](WriteBlock& b) { written.write(b); }));
    EXPECT_EQ(read.inputMap, uint32_t(INPUT_CURVATURE));
    // Equal even though the suffixes differ ("Curv" against empty), because the suffix is neither
    // stored nor hashed.
    EXPECT_EQ(read.getHash(1, UDIMTile{0, 0}), written.getHash(1, UDIMTile{0, 0}));

    InputMapProcessor kept;
    // Neither the default nor a stored value, so it survives only if the absent field is left
    // alone.
    kept.sharpen = 0.75f;
    readProcessorBlock(kept, processorBlockBytes([](WriteBlock& b) { b.write("int", 0.5f); }));
    EXPECT_FLOAT_EQ(kept.sharpen, 0.75f);
    EXPECT_FLOAT_EQ(kept.intensity, 0.5f);
    kept.resetToDefaults();
    EXPECT_FLOAT_EQ(kept.sharpen, 0.0f);
    EXPECT_FLOAT_EQ(kept.intensity, 1.0f);
}

TEST(InputMapProcessorHash, SettingsTileAndTheSlotFeedIt)
{
    InputMapProcessor p(INPUT_NORMAL, "");
    // The baseline: the checks that follow reuse its seed and change one thing at a time.
    const uint64_t base = p.getHash(InputMap::kHashStart, UDIMTile{0, 0});
    EXPECT_NE(p.getHash(InputMap::kHashStart, UDIMTile{1, 0}), base);
    p.invert = true;
    EXPECT_NE(p.getHash(InputMap::kHashStart, UDIMTile{0, 0}), base);
    LayerProject project;
    const uint64_t withSlot = p.getHash(project, InputMap::kHashStart, UDIMTile{0, 0});
    // The processor itself is not touched between the two hashes, so a difference can only come
    // through the project's slot.
    project.options.thands = 1;  // the Normal slot turns left-handed
    EXPECT_NE(p.getHash(project, InputMap::kHashStart, UDIMTile{0, 0}), withSlot);
}

// The panel's rows carry the map's label in their captions, span the ranges the
// settings take, edit the processor's own values, and the invert button toggles the
// value and its icon; every edit reports.
TEST(InputMapProcessorPanel, RowsAreCaptionedWithTheLabelAndEditTheSettings)
{
    // Declared before the window so that it is destroyed after it: the sliders track its members
    // and the invert button's callback holds its address.
    InputMapProcessor processor;
    SmartReference<AutoWindow> window(new AutoWindow());
    uint32_t edits = 0;
    ControlCallback changed;
    changed = [&edits]() { ++edits; };
    InputMapProcessor::Tooltips tips;
    tips.intensity = "tip_intensity";
    tips.invert = "tip_invert";
    processor.placeGUI(window.get(), "Curvature", tips, changed);
    struct Row {
        const char* caption;
        float* value;
        float minimum, maximum, logScale;
    };
    // In the order placeGUI adds them, because sliders are matched to rows by index. The last
    // three expect a log scale of 1, the slider's own value, since placeGUI passes 0 for them and
    // setLogScale is then skipped.
    const Row rows[] = {
        {"Curvature Intensity", &processor.intensity, 0.0f, 4.0f, 2.0f},
        {"Curvature Contrast", &processor.contrast, 0.0f, 4.0f, 1.0f},
        {"Curvature Contrast Center", &processor.contrastCenter, 0.0f, 1.0f, 1.0f},
        {"Curvature Sharpen", &processor.sharpen, -1.0f, 1.0f, 1.0f},
    };
    std::vector<Slider*> sliders;
    std::vector<Button*> buttons;
    uint32_t textBoxes = 0;
    for (size_t i = 0; i < window->getElementCount(); ++i) {
        Control* c = window->getElement(i).get();
        if (auto* slider = dynamic_cast<Slider*>(c))
            sliders.push_back(slider);
        else if (auto* button = dynamic_cast<Button*>(c))
            buttons.push_back(button);
        else if (dynamic_cast<TextBox*>(c))
            ++textBoxes;
    }
    // Fatal on a mismatch, as the loop below indexes both lists together.
    ASSERT_EQ(sliders.size(), std::size(rows));
    EXPECT_EQ(textBoxes, std::size(rows)) << "a text box beside each slider";
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].caption);
        EXPECT_STREQ(sliders[i]->getText(), rows[i].caption);
        EXPECT_EQ(sliders[i]->getMin(), rows[i].minimum);
        EXPECT_EQ(sliders[i]->getMax(), rows[i].maximum);
        EXPECT_EQ(sliders[i]->getLogScale(), rows[i].logScale);
        const uint32_t before = edits;
        // Differs from every starting value, for example sharpen goes from 0 to -0.75, and is
        // exact in binary, so plain equality works.
        sliders[i]->setValue(rows[i].minimum + 0.25f);
        EXPECT_EQ(*rows[i].value, rows[i].minimum + 0.25f);
        // Exactly one report per edit, although a text box tracks the same value.
        EXPECT_EQ(edits, before + 1);
    }
    ASSERT_EQ(buttons.size(), 1u);
    Button* invert = buttons[0];
    // Asks the button each time, because a click replaces the icon; with no icon the name is empty
    // and the searches below fail.
    const auto iconName = [&] { return invert->getIcon() ? invert->getIcon()->name : std::string(); };
    EXPECT_NE(iconName().find("invert_off.tga"), std::string::npos) << iconName();
    const uint32_t before = edits;
    invert->click();
    EXPECT_TRUE(processor.invert);
    EXPECT_NE(iconName().find("invert_on.tga"), std::string::npos) << iconName();
    invert->click();
    EXPECT_FALSE(processor.invert);
    EXPECT_NE(iconName().find("invert_off.tga"), std::string::npos) << iconName();
    // Two clicks give two reports, even though the value ends where it began.
    EXPECT_EQ(edits, before + 2);
}

}  // namespace
}  // namespace qorv
