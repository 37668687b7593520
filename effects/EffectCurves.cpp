/*
 * Holds five editable splines for each channel and supplies the values for the look-up table that
 * the base class applies. The panel's editors work directly on these splines, and each edit asks
 * for that channel's table again through updateColorLUT. Scripts can change the same splines
 * without the panel, so getHash covers their points. Storage depends on position: write and read
 * must walk channels and curves in the same order, because the curve blocks carry no index.
 */
#include "effects/EffectCurves.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectFactory.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "spline/SplineEditor.h"

#include <algorithm>
#include <vector>

namespace qorv {

namespace {

constexpr uint32_t kCurvesChannelNormal = 1;
constexpr uint32_t kCurvesChannelAnisotropicDir = 16;
// One bit per channel, 24 in all; it is both the set that is written and the mask for a set that
// is read.
constexpr uint32_t kCurvesAllChannels = 0xFFFFFFu;

// Indexed by editor number, so the order must follow the editor constants.
const vec4 kCurvesEditorColors[EffectColorLUT::kEditorCount] = {
    vec4(0.85f, 0.85f, 0.85f, 1.0f), vec4(1.0f, 0.0f, 0.0f, 1.0f), vec4(0.0f, 1.0f, 0.0f, 1.0f),
    vec4(0.0f, 0.25f, 1.0f, 1.0f),   vec4(1.0f, 1.0f, 0.0f, 1.0f),
};

float curvesClamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

} // namespace

EffectCurves::EffectCurves()
{
    channelMask.set(int32_t(kCurvesChannelNormal), false);
    channelMask.set(int32_t(kCurvesChannelAnisotropicDir), false);
    // Every curve starts as the identity, so a new layer passes its input through until a curve is
    // changed.
    for (auto& channel : curves)
        for (Spline& s : channel)
            resetSpline(s);
    pyVars.trackValue("spline", &curves);
}

uint32_t EffectCurves::getType() const { return effectTypeCode("CURV"); }

void EffectCurves::resetSpline(Spline& spline)
{
    spline.handles.clear();
    spline.handles.push_back({0.0f, 0.0f, 0.0f});
    // The third value of a handle is its second derivative, given as 0 and then worked out from
    // the points. It has to be recomputed whenever the handles change, or eval works with stale
    // slopes.
    spline.computeDerivatives();
    spline.handles.push_back({1.0f, 1.0f, 0.0f});
    spline.computeDerivatives();
}

vec4 EffectCurves::evaluate(uint32_t channel, float x) const
{
    // An unknown channel passes its input through instead of indexing past the array.
    if (channel >= kEffectChannels)
        return vec4(x, x, x, x);
    const auto& c = curves[channel];
    // The colour's own curve runs first and the master takes its result. If red gives 0.8 and the
    // master halves, red ends at 0.4. Only the final value is clamped, since a spline can swing
    // beyond its points; alpha bypasses the master.
    return vec4(curvesClamp01(c[EditorRGB].eval(c[EditorRed].eval(x))),
                curvesClamp01(c[EditorRGB].eval(c[EditorGreen].eval(x))),
                curvesClamp01(c[EditorRGB].eval(c[EditorBlue].eval(x))), curvesClamp01(c[EditorAlpha].eval(x)));
}

AutoWindow* EffectCurves::placeChannelSettingsDrawer(AutoWindow* window, uint32_t channel)
{
    if (channel >= kEffectChannels)
        return nullptr;
    // These references keep the editors alive while the member array holds only plain pointers.
    // The pointers are stored before the base builds the drawer, so a selectEditor call during
    // that step would already find them.
    std::array<SmartReference<SplineEditor>, kEditorCount> made;
    for (int32_t k = 0; k < kEditorCount; ++k) {
        made[size_t(k)] = SmartReference<SplineEditor>(new SplineEditor());
        editors[channel][size_t(k)] = made[size_t(k)].get();
    }
    AutoWindow* inner = EffectColorLUT::placeChannelSettingsDrawer(window, channel);
    // Looked up only after the base call, which sets up the channel's panel.
    AutoWindow* frame = panels[channel].frame;
    for (int32_t k = 0; k < kEditorCount; ++k) {
        SplineEditor* editor = made[size_t(k)].get();
        editor->setColor(kCurvesEditorColors[k]);
        editor->setBackdropImages(false, false);
        if (frame)
            editor->setBounds(frame->getBounds());
        editor->setHidden(k != panels[channel].editor);
        editor->setEnabled(true);
        // An element of the frame (its arrangement re-adds only elements), after the
        // histogram; only the current editor is shown.
        if (frame)
            frame->addElement(made[size_t(k)]);
    }
    for (int32_t k = 0; k < kEditorCount; ++k) {
        SplineEditor* editor = made[size_t(k)].get();
        // The editor gets the address of the effect's own spline and changes it in place. The
        // fixed-size arrays never move their elements, but the effect must outlive the editors.
        editor->setSpline(&curves[channel][size_t(k)]);
        editor->setTag(channel);
        editor->changeCallback = [this, channel]() { updateColorLUT(channel); };
    }
    SplineEditor* master = made[EditorRGB].get();
    // The master shows the three colour curves faintly behind its own, as their results feed into
    // it. Alpha is left out because it does not pass through the master.
    master->addBackdropCurve(&curves[channel][EditorRed], vec4(0.2f, 0.0f, 0.0f, 0.2f));
    master->addBackdropCurve(&curves[channel][EditorGreen], vec4(0.0f, 0.15f, 0.0f, 0.2f));
    master->addBackdropCurve(&curves[channel][EditorBlue], vec4(0.0f, 0.05f, 0.3f, 0.3f));
    return inner;
}

void EffectCurves::selectEditor(int32_t editor, uint32_t channel)
{
    EffectColorLUT::selectEditor(editor, channel);
    if (channel >= kEffectChannels)
        return;
    for (int32_t k = 0; k < kEditorCount; ++k)
        if (SplineEditor* e = editors[channel][size_t(k)])
            e->setHidden(k != editor);
    if (panels[channel].resetButton && panels[channel].resetAllButton) {
        panels[channel].resetButton->setTooltip("painteffect_curves_reset", false);
        panels[channel].resetAllButton->setTooltip("painteffect_curves_reset_all", false);
    }
}

void EffectCurves::resetEditor(int32_t editor, uint32_t channel)
{
    if (channel >= kEffectChannels || editor < 0 || editor >= kEditorCount)
        return;
    // Changes the points only; the table is not rebuilt in this method.
    resetSpline(curves[channel][size_t(editor)]);
}

uint64_t EffectCurves::getHash(uint32_t channel, const UDIMTile& tile) const
{
    Hash h(EffectColorLUT::getHash(channel, tile));
    if (channel >= kEffectChannels)
        return h.value;
    for (const Spline& s : curves[channel]) {
        // The count goes in ahead of the points, so that moving a point from the end of one curve
        // to the start of the next still changes the hash.
        h.value = (h.value * Hash::Prime) ^ uint64_t(s.handles.size() & 0xFFu);
        for (const Spline::Handle& p : s.handles)
            h.mix(p.secondDerivative).mix(p.x).mix(p.y);
    }
    return h.value;
}

void EffectCurves::write(Serializer& serializer) const
{
    EffectColorLUT::write(serializer);
    {
        WriteBlock block("EfCurve", serializer);
        block.write("channels", kCurvesAllChannels);
        block.commit();
    }
    std::vector<float> points;
    for (const auto& channel : curves) {
        for (const Spline& s : channel) {
            WriteBlock block("EfCurvEd", serializer);
            const uint32_t count = uint32_t(s.handles.size());
            block.write("hcount", count);
            // An empty curve is stored as its count alone, and read turns that into the identity.
            // Second derivatives are not stored, because read computes them from the points.
            if (count) {
                points.clear();
                for (const Spline::Handle& p : s.handles) {
                    points.push_back(p.x);
                    points.push_back(p.y);
                }
                block.write("hbuff", points.data(), uint32_t(points.size()));
            }
            block.commit();
        }
    }
}

void EffectCurves::read(Serializer& serializer)
{
    EffectColorLUT::read(serializer);
    if (!serializer.nextBlockIs("EfCurve"))
        return;
    uint32_t channels = 0;
    {
        ReadBlock block("EfCurve", serializer);
        if (!block.found())
            return;
        block.read("channels", &channels);
    }
    // Drops bits above the 24 channels the arrays hold.
    channels &= kCurvesAllChannels;
    std::vector<float> points;
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        // A channel outside the set has no blocks in the stream, so nothing may be consumed for
        // it.
        if (!(channels & (1u << c)))
            continue;
        for (Spline& s : curves[c]) {
            if (!serializer.nextBlockIs("EfCurvEd"))
                continue;
            ReadBlock block("EfCurvEd", serializer);
            if (!block.found())
                continue;
            uint32_t count = 0;
            block.read("hcount", &count);
            if (count == 0) {
                resetSpline(s);
                continue;
            }
            // The count is the file's word: nothing is allocated before the field has
            // proved it holds that many points.
            const Serializer::FieldHeader* field = block.findField("hbuff");
            // A point is two 4-byte floats, so 3 points need exactly 24 bytes. The product is
            // taken in 64 bits because a huge count could wrap in 32 bits and match a small field.
            if (count > kMaxStoredPoints || !field || field->size != uint64_t(count) * 8u) {
                if (field)
                    block.readSizeError(uint64_t(count) * 8u, *field);
                continue;
            }
            points.assign(size_t(count) * 2, 0.0f);
            // The spline is untouched up to here, so a failed read keeps the curve it had.
            if (!block.read("hbuff", points.data(), count * 2))
                continue;
            s.handles.clear();
            for (uint32_t i = 0; i < count; ++i)
                s.handles.push_back({points[i * 2], points[i * 2 + 1], 0.0f});
            s.computeDerivatives();
        }
    }
    // A clone is read without readFinalize: its tables follow what was read at once.
    readFinalize();
}

} // namespace qorv
