/*
 * Remaps channel values through levels curves, with one record per channel and editor. evaluate
 * gives the curve for the look-up tables of the EffectColorLUT base. Panel controls are bound
 * straight to the records; their callbacks go to onLevelsChanged, which limits the values and
 * updates the channel's table. Selecting another editor binds the same controls to another record.
 * Records are stored without any index, so write and read must walk channels and editors in the
 * same order.
 */
#include "effects/EffectLevels.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectFactory.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ImageBox.h"
#include "gui/MultiSlider.h"
#include "gui/TextBox.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

constexpr uint32_t kLevelsChannelNormal = 1;
constexpr uint32_t kLevelsChannelAnisotropicDir = 16;
constexpr uint32_t kLevelsAllChannels = 0xFFFFFFu;

// Says which value a control changed. Gamma appears twice because the handle position and the
// typed number each have to be converted into the other.
enum LevelsField : int32_t {
    kLevelsInputBlack = 0,
    kLevelsGammaHandle = 1,
    kLevelsInputWhite = 2,
    kLevelsOutputBlack = 3,
    kLevelsOutputWhite = 4,
    kLevelsGammaTyped = 5,
};

// With input black 0.2, input white 0.6 and gamma 2, x = 0.3 gives u = 0.25 and exponent 0.5, so w
// = 0.5. Output levels 0 and 1 leave that at 0.5.
float levelsStageComponent(const EffectLevels::LevelData& d, float x)
{
    const float lo = std::min(d.inputBlack, d.inputWhite);
    // The minimum width keeps the division below defined when both points coincide; the curve is
    // then almost a step.
    const float range = std::max(std::max(d.inputBlack, d.inputWhite) - lo, 0.001f);
    // The limit joins on smoothly, as 1 / 0.01 is 100, and it also covers a zero or negative
    // gamma.
    const float exponent = d.gamma > 0.01f ? 1.0f / d.gamma : 100.0f;
    // Clamped before the power, so a value below the black point does not reach pow as a negative
    // base.
    const float u = std::clamp((x - lo) / range, 0.0f, 1.0f);
    const float w = std::pow(u, exponent);
    return w * d.outputWhite + (1.0f - w) * d.outputBlack;
}

} // namespace

EffectLevels::EffectLevels()
{
    channelMask.set(int32_t(kLevelsChannelNormal), false);
    channelMask.set(int32_t(kLevelsChannelAnisotropicDir), false);
    pyVars.trackValue("level", &levels);
}

uint32_t EffectLevels::getType() const { return effectTypeCode("LEVL"); }

float EffectLevels::evaluateStage(const LevelData& d, float x) { return levelsStageComponent(d, x); }

vec4 EffectLevels::evaluate(uint32_t channel, float x) const
{
    if (channel >= kEffectChannels)
        return vec4(x, x, x, x);
    const ChannelLevels& l = levels[channel];
    const float whole = levelsStageComponent(l[EditorRGB], x);
    // Colour components start from `whole`, the fourth from x itself. If editor 0 has output white
    // 0.5 and the others are at their defaults, x = 1 gives 0.5 for red, green and blue but 1 for
    // the fourth.
    return vec4(levelsStageComponent(l[EditorRed], whole), levelsStageComponent(l[EditorGreen], whole),
                levelsStageComponent(l[EditorBlue], whole), levelsStageComponent(l[EditorAlpha], x));
}

// Two straight lines that meet at gamma 1 in the middle: p = 0.25 gives 5.5 and p = 0.75 gives
// 0.505.
float EffectLevels::gammaFromHandle(float p)
{
    if (p < 0.5f)
        return (1.0f - 2.0f * p) * 10.0f + 2.0f * p;
    const float d = (p - 0.5f) * 2.0f;
    return d * 0.01f + (1.0f - d);
}

// The inverse of gammaFromHandle, line by line: 5.5 gives back 0.25 and 0.505 gives back 0.75.
// Change both together, or the handle jumps after a gamma is typed.
float EffectLevels::handleFromGamma(float gamma)
{
    const float g = std::clamp(gamma, 0.01f, 10.0f);
    if (g >= 1.0f)
        return ((g - 1.0f) / -9.0f + 1.0f) * 0.5f;
    return ((g - 0.01f) / -0.99f + 1.0f) * 0.5f + 0.5f;
}

// Runs after the control has already written its value into the record, so it corrects that value
// in place.
void EffectLevels::onLevelsChanged(uint32_t channel, int32_t editor, int32_t field)
{
    if (channel >= kEffectChannels || editor < 0 || editor >= kEditorCount)
        return;
    LevelData& d = levels[channel][size_t(editor)];
    switch (field) {
    // The changed point stops at its partner and does not push it: black set to 0.7 with white at
    // 0.6 becomes 0.6.
    case kLevelsInputBlack: d.inputBlack = std::min(d.inputBlack, d.inputWhite); break;
    case kLevelsInputWhite: d.inputWhite = std::max(d.inputWhite, d.inputBlack); break;
    case kLevelsOutputBlack: d.outputBlack = std::min(d.outputBlack, d.outputWhite); break;
    case kLevelsOutputWhite: d.outputWhite = std::max(d.outputWhite, d.outputBlack); break;
    case kLevelsGammaHandle: d.gamma = gammaFromHandle(d.gammaHandle); break;
    case kLevelsGammaTyped:
        // Clamped first, so the stored gamma and the handle position computed from it agree.
        d.gamma = std::clamp(d.gamma, 0.01f, 10.0f);
        d.gammaHandle = handleFromGamma(d.gamma);
        break;
    default: break;
    }
    updateColorLUT(channel);
}

AutoWindow* EffectLevels::placeChannelSettingsDrawer(AutoWindow* window, uint32_t channel)
{
    if (channel >= kEffectChannels)
        return nullptr;
    SmartReference<MultiSlider> input(new MultiSlider("Input Range"));
    SmartReference<MultiSlider> output(new MultiSlider("Output Range"));
    LevelControls& c = controls[channel];
    c.inputRange = input.get();
    c.outputRange = output.get();
    AutoWindow* inner = EffectColorLUT::placeChannelSettingsDrawer(window, channel);
    if (!inner)
        return nullptr;

    // setupEditorChannelUI addresses the handles by these names, so both places must use the same
    // ones.
    input->addHandle("black", 0.0f);
    input->addHandle("gamma", 0.5f);
    input->addHandle("white", 1.0f);
    input->setHandleRubberBounds("gamma", "black", "white", false);
    input->setRange(0.0f, 1.0f);
    inner->addElement(input);
    inner->addReturn();
    // Boxes 0 to 2 belong to the input range and 3 and 4 to the output range. The bindings in
    // setupEditorChannelUI rely on this order.
    for (size_t i = 0; i < 3; ++i) {
        SmartReference<TextBox> box(new TextBox());
        c.boxes[i] = box.get();
        inner->addElement(box);
        if (i < 2)
            inner->addStretchSpace();
    }
    inner->addReturn();
    // The strip under the input range: black to white.
    SmartReference<ImageBox> strip(new ImageBox(false));
    strip->setImage(GUIDraw::createTexture("levelsgradient.tga"));
    strip->imageSize[0] = 8.0f;
    strip->imageSize[1] = 8.0f;
    strip->imageStretchX = true;
    strip->setDrawFrame(false);
    inner->addElement(strip);
    inner->addReturn();
    output->addHandle("black", 0.0f);
    output->addHandle("white", 1.0f);
    output->setRange(0.0f, 1.0f);
    inner->addElement(output);
    inner->addReturn();
    for (size_t i = 3; i < 5; ++i) {
        SmartReference<TextBox> box(new TextBox());
        c.boxes[i] = box.get();
        inner->addElement(box);
        if (i < 4)
            inner->addStretchSpace();
    }
    inner->addReturn();
    // Binding comes last, when the handles and boxes exist, and uses the editor the panel
    // currently has selected.
    setupEditorChannelUI(panels[channel].editor, channel);
    return inner;
}

// Can be called again at any time: new callbacks replace the old ones, and controls that are still
// null are skipped. The controls refer to values inside `levels` and the callbacks capture `this`,
// so the effect must outlive their use.
void EffectLevels::setupEditorChannelUI(int32_t editor, uint32_t channel)
{
    if (channel >= kEffectChannels || editor < 0 || editor >= kEditorCount)
        return;
    LevelControls& c = controls[channel];
    LevelData& d = levels[channel][size_t(editor)];
    // Makes a callback for one field. Channel and editor are captured by value, so it keeps
    // addressing the record it was made for.
    const auto changed = [this, channel, editor](int32_t field) {
        return [this, channel, editor, field]() { onLevelsChanged(channel, editor, field); };
    };
    if (c.inputRange) {
        c.inputRange->trackValue("black", d.inputBlack);
        c.inputRange->trackValue("gamma", d.gammaHandle);
        c.inputRange->trackValue("white", d.inputWhite);
        c.inputRange->setHandleTooltip("black", "painteffect_levels_color_black");
        c.inputRange->setHandleTooltip("gamma", "painteffect_levels_color_gamma");
        c.inputRange->setHandleTooltip("white", "painteffect_levels_color_white");
        // The multi-slider reports which handle moved only through its value: every
        // handle's limit is applied, which leaves untouched ones as they are.
        c.inputRange->changeCallback = [this, channel, editor]() {
            // Black is limited before white, so if the two have crossed they meet at white's
            // value: black 0.5 and white 0.3 both end at 0.3.
            onLevelsChanged(channel, editor, kLevelsInputBlack);
            onLevelsChanged(channel, editor, kLevelsInputWhite);
            onLevelsChanged(channel, editor, kLevelsGammaHandle);
        };
    }
    if (c.outputRange) {
        c.outputRange->trackValue("black", d.outputBlack);
        c.outputRange->trackValue("white", d.outputWhite);
        c.outputRange->setHandleTooltip("black", "painteffect_levels_output_black");
        c.outputRange->setHandleTooltip("white", "painteffect_levels_output_white");
        c.outputRange->changeCallback = [this, channel, editor]() {
            onLevelsChanged(channel, editor, kLevelsOutputBlack);
            onLevelsChanged(channel, editor, kLevelsOutputWhite);
        };
    }
    struct BoxBinding {
        float* value;
        const char* tooltip;
        int32_t field;
    };
    // Row i belongs to box i. The gamma box reports the typed field, so a typed number moves the
    // handle and not the other way round.
    const BoxBinding bindings[5] = {
        {&d.inputBlack, "painteffect_levels_color_black", kLevelsInputBlack},
        {&d.gamma, "painteffect_levels_color_gamma", kLevelsGammaTyped},
        {&d.inputWhite, "painteffect_levels_color_white", kLevelsInputWhite},
        {&d.outputBlack, "painteffect_levels_output_black", kLevelsOutputBlack},
        {&d.outputWhite, "painteffect_levels_output_white", kLevelsOutputWhite},
    };
    for (size_t i = 0; i < 5; ++i) {
        if (TextBox* box = c.boxes[i]) {
            box->trackValue(*bindings[i].value);
            box->setTooltip(bindings[i].tooltip, false);
            box->changeCallback = changed(bindings[i].field);
        }
    }
}

void EffectLevels::selectEditor(int32_t editor, uint32_t channel)
{
    EffectColorLUT::selectEditor(editor, channel);
    setupEditorChannelUI(editor, channel);
    // The two calls above receive the channel unchecked; this test guards the indexing of `panels`
    // below.
    if (channel >= kEffectChannels)
        return;
    if (panels[channel].resetButton)
        panels[channel].resetButton->setTooltip("painteffect_levels_reset", false);
    if (panels[channel].resetAllButton)
        panels[channel].resetAllButton->setTooltip("painteffect_levels_reset_all", false);
}

void EffectLevels::resetEditor(int32_t editor, uint32_t channel)
{
    if (channel >= kEffectChannels || editor < 0 || editor >= kEditorCount)
        return;
    // Assigns into the existing record, so the addresses the controls are bound to stay valid.
    levels[channel][size_t(editor)] = LevelData();
    setupEditorChannelUI(editor, channel);
}

// The handle position counts too, although the curve does not use it, so two records with equal
// curves but different handles hash apart. A channel out of range gets the base's hash alone.
uint64_t EffectLevels::getHash(uint32_t channel, const UDIMTile& tile) const
{
    Hash h(EffectColorLUT::getHash(channel, tile));
    if (channel < kEffectChannels)
        for (const LevelData& d : levels[channel])
            h.mix(d.inputBlack).mix(d.gamma).mix(d.gammaHandle).mix(d.inputWhite).mix(d.outputBlack).mix(d.outputWhite);
    return h.value;
}

void EffectLevels::write(Serializer& serializer) const
{
    EffectColorLUT::write(serializer);
    {
        // The extra scope ends this block before the first record's block begins.
        WriteBlock block("EfLevels", serializer);
        block.write("channels", kLevelsAllChannels);
        block.commit();
    }
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        // Position alone tells which channel and editor a record belongs to: 24 channels of five
        // records make 120 blocks.
        for (const LevelData& d : levels[c]) {
            WriteBlock block("EfLevEd", serializer);
            block.write("iblack", d.inputBlack);
            block.write("igamma", d.gamma);
            block.write("igammaT", d.gammaHandle);
            block.write("iwhite", d.inputWhite);
            block.write("oblack", d.outputBlack);
            block.write("owhite", d.outputWhite);
            block.commit();
        }
    }
}

void EffectLevels::read(Serializer& serializer)
{
    EffectColorLUT::read(serializer);
    // Stays 0 when the block or its field is missing; then no record is read and the levels keep
    // their values.
    uint32_t channels = 0;
    if (serializer.nextBlockIs("EfLevels")) {
        ReadBlock block("EfLevels", serializer);
        if (block.found())
            block.read("channels", &channels);
    }
    channels &= kLevelsAllChannels;
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        // A channel outside the set has no records in the stream, so nothing may be consumed for
        // it. With bits 0 and 2 set, the first five records go to channel 0 and the next five to
        // channel 2.
        if (!(channels & (1u << c)))
            continue;
        for (LevelData& d : levels[c]) {
            // Looks ahead before opening a block, so one of another kind is left for whoever reads
            // next.
            if (!serializer.nextBlockIs("EfLevEd"))
                continue;
            ReadBlock block("EfLevEd", serializer);
            if (!block.found())
                continue;
            // Values are taken as stored, without the panel's limits; evaluateStage accepts the
            // input points in either order and handles a tiny gamma itself.
            block.read("iblack", &d.inputBlack);
            block.read("igamma", &d.gamma);
            block.read("igammaT", &d.gammaHandle);
            block.read("iwhite", &d.inputWhite);
            block.read("oblack", &d.outputBlack);
            block.read("owhite", &d.outputWhite);
        }
    }
    // A clone is read without readFinalize: its tables follow what was read at once.
    readFinalize();
}

} // namespace qorv
