// The curve editor's typed key values: while values are shown, a press on a selected
// key's value opens a text box over it; the confirmed number becomes the key's value.

#include "anim/PropertyCurveEditor.h"

#include "anim/AnimatedProperty.h"
#include "anim/GraphCurveData.h"
#include "core/Log.h"
#include "gui/TextBox.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qorv {

bool PropertyCurveEditor::clickToEditKeyFrameValue(float x, float y)
{
    if (!showValues)
        return false;
    makeLocalSpace(x, y);
    const float fs = getFont().getSize();
    // The press is shifted by one and a half lines before the label test. With a font size of 10,
    // a label at y0 takes presses from y0 - 15 to y0 - 5, and the text box opens at y0 - 14, over
    // that same strip.
    y += 1.5f * fs;
    const GUIRect& b = getBounds();
    for (uint32_t c = 0; c < curves.size(); ++c) {
        const GraphCurveData& curve = *curves[c];
        // A curve without a property runs no iteration, so the sequence below is never reached
        // through null.
        for (uint32_t i = 0; curve.property && i < curve.numSelectedKnots(); ++i) {
            uint32_t k = 0;
            // i counts selected knots while k is the key's index in the sequence; a knot that
            // yields no key is passed over.
            if (!curve.selectedKnotKeyFrameIndex(i, k))
                continue;
            const KeyFrame& key = curve.property->sequence.keys()[k];
            float u = 0.0f, w = 0.0f;
            curve.graphPosXYFromValueAndFrame(float(key.value), key.frame, u, w);
            // Keys outside the curve's rectangle cannot be pressed; the negated form drops NaN
            // positions as well.
            if (!(u >= 0.0f && u <= 1.0f && w >= 0.0f && w <= 1.0f))
                continue;
            char text[64];
            // The width of this text sets how far the press area reaches, so the format has to
            // match the drawn label.
            std::snprintf(text, sizeof text, "%.3f", key.value);
            // The label as drawn (8 points right of the knot), in local space.
            const float x0 = curve.renderBounds.getX0() - b.getX0() + u * curve.renderBounds.getWidth() + 8.0f;
            const float y0 = curve.renderBounds.getY0() - b.getY0() + w * curve.renderBounds.getHeight();
            const float width = getFont().getStringWidth(text);
            if (!(x >= x0 && x <= x0 + width && y >= y0 && y <= y0 + fs))
                continue;
            editCurveIndex = c;
            // The frame is remembered and not the index k, so the key is still found if others are
            // added or removed before it while the box is open.
            editKeyFrame = key.frame;
            // The buffer is reused once the label is measured. The box offers more digits than the
            // label: 0.12345 is shown as 0.123 but edited as 0.123450.
            std::snprintf(text, sizeof text, "%f", key.value);
            mValueBox = new ContextTextBox();
            mValueBox->setText(text);
            // The editor travels as the callback's plain context pointer and comes back as the
            // second argument of getEntryFromFloatingTextBox.
            mValueBox->enterCallback = ControlCallback(&getEntryFromFloatingTextBox, this);
            mValueBox->open(x0 - 3.0f, y0 - (1.5f * fs - 1.0f), this);
            return true;
        }
    }
    return false;
}

void PropertyCurveEditor::getEntryFromFloatingTextBox(Control* box, void* editor)
{
    auto* self = static_cast<PropertyCurveEditor*>(editor);
    if (!self || !box)
        return;
    // The curve list can shrink between the press and the confirmation, so the stored index is
    // checked again before use.
    if (self->editCurveIndex >= self->curves.size()) {
        Log::warn("PropertyCurveEditor::getEntryFromFloatingTextBox curve index %i exceeds %i", int(self->editCurveIndex),
                  int(self->curves.size()));
        return;
    }
    GraphCurveData& curve = *self->curves[self->editCurveIndex];
    // Whether the curve may be edited is decided at confirmation; a refusal leaves the key alone
    // without a warning.
    if (!curve.property || !curve.allowEdits())
        return;
    KeyFrameSequence& sequence = curve.property->sequence;
    for (uint32_t k = 0; k < sequence.numKeyFrames(); ++k) {
        if (sequence.keys()[k].frame != self->editKeyFrame)
            continue;
        // A typo must not silently zero the key: only a whole, finite number is taken.
        const std::string& text = box->getText();
        char* end = nullptr;
        // A number too large for a float, such as 1e50, comes back infinite and is turned down by
        // the finite test below.
        const float value = std::strtof(text.c_str(), &end);
        while (end && (*end == ' ' || *end == '\t'))
            ++end;
        if (text.empty() || end == text.c_str() || (end && *end) || !std::isfinite(value)) {
            Log::warn("PropertyCurveEditor::getEntryFromFloatingTextBox - \"%s\" is not a number; the key keeps its value",
                      text.c_str());
            return;
        }
        // The whole key is copied and only its value replaced, so its frame and other settings
        // survive the overwrite.
        KeyFrame key = sequence.getKeyFrame(k);
        key.value = value;
        if (sequence.overwriteKeyFrame(k, key))
            self->refreshSceneToReflectChanges();
        return;
    }
    // Reached when no key is left on the remembered frame, for example after it was moved or
    // deleted while the box was open.
    Log::warn("PropertyCurveEditor::getEntryFromFloatingTextBox knot frame index %i not found", int(self->editKeyFrame));
}

void PropertyCurveEditor::selectAllKeyFramesAtFrameIndex(uint32_t frame)
{
    if (!SelectedObjectPropertiesHook)
        return;
    for (const ObjectProperty& shown : SelectedObjectPropertiesHook()) {
        if (!shown.property)
            continue;
        const std::vector<KeyFrame>& keys = shown.property->sequence.keys();
        // Tested before any registration, so a property without a key on exactly this frame does
        // not gain a curve in the editor.
        if (std::none_of(keys.begin(), keys.end(), [frame](const KeyFrame& key) { return key.frame == frame; }))
            continue;
        if (!findCurveDataForProperty(shown.property))
            registerCurveDataForObject(shown.property, shown.objectId);
        // Looked up again because the curve may have been registered just above; a key that is
        // already selected is left as it is.
        if (GraphCurveData* curve = findCurveDataForProperty(shown.property); curve && !curve->keyFrameKnotIsSelected(frame))
            curve->selectKeyFrame(frame, true);
    }
}

}  // namespace qorv
