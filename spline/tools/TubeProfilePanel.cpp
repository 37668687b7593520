// The tube profile panel's rows: tracking the host's values and laying the rows out.
// The preset row is in TubeProfilePresets.cpp.
#include "spline/tools/TubeProfilePanel.h"

#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/MenuButton.h"
#include "gui/MultiSlider.h"
#include "gui/Slider.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "image/texture/TextureResource.h"
#include "spline/BezierSpline.h"
#include "spline/tools/BezierWindow.h"

#include <algorithm>

namespace qorv {

namespace {

constexpr uint32_t kDisplayTextureTag = 1001;

// The narrow number box used beside the sliders. A null tooltip leaves the box without one, as the
// minimum width and the front and back tapers do.
SmartReference<TextBox> profileTextBox(const char* tooltip)
{
    SmartReference<TextBox> box(new TextBox());
    if (tooltip)
        box->setTooltip(tooltip, false);
    box->setFixedWidth(44.0f);
    return box;
}

} // namespace

Function<bool(const std::string& question, bool yesNo)> TubeProfilePanel::askHook;

// Starts on the default contour, so the panel has a profile to show before a host tracks one. The
// display texture takes its description from that contour's thumbnail and is made without an
// image; its pixels first arrive through refreshDisplayTexture(). With no thumbnail there is no
// display texture, and refreshing then does nothing.
TubeProfilePanel::TubeProfilePanel()
{
    setVisibleFrame(false);
    setStretchable(true, true);
    contour = ContourData::defaultContourData();
    if (contour.thumbnailTexture)
        displayTexture = TextureResource::create(contour.thumbnailTexture->getDesc(), SmartReference<Image>(), 0,
                                                 kDisplayTextureTag);
}

TubeProfilePanel* TubeProfilePanel::editorOwner = nullptr;

TubeProfilePanel::~TubeProfilePanel()
{
    // The window must not keep editing a curve its host may drop after the panel. A
    // rebuilt host lays out its new panel before the old one goes: only the panel the
    // window reports to lets it go.
    if (editorOwner != this)
        return;
    // Cleared before the window is looked up, so the static pointer never outlives the panel, even
    // when no window is registered.
    editorOwner = nullptr;
    if (BezierWindow* window = BezierWindow::registered())
        if (spline && window->untrackSpline(spline))
            window->clearOnSplineChange();
}

// Points the panel at the host's curve and amount without copying either; only the contour is
// generated from the curve here. A null curve keeps the contour of the one before, while the path
// and the amount are still replaced. Rows already laid out keep the old amount's address, so
// placeContourEditor() has to follow.
void TubeProfilePanel::trackContour(BezierSpline* tracked, float* trackedAmount, const std::string& path)
{
    spline = tracked;
    if (spline)
        contour = ContourData::generateContourData(*spline, false);
    presetModified = !path.empty();
    presetPath = path;
    amount = trackedAmount;
    refreshDisplayTexture();
}

// The panel shows its own copy of the thumbnail, so this must run after the contour is regenerated
// or the old picture stays.
void TubeProfilePanel::refreshDisplayTexture()
{
    if (displayTexture && contour.thumbnailTexture)
        displayTexture->getTexture().copyFrom(contour.thumbnailTexture->getTexture());
}

// Both may be null: without params the length, random width, warp, rounding and taper rows are
// left out, without overlap its check box.
void TubeProfilePanel::trackParams(SplineDeformationParams* tracked, bool* overlap)
{
    params = tracked;
    overlapTubes = overlap;
}

// The scale converts the stored width to the shown one: 0.05 stored with scale 20 shows as 1. The
// maximum is in shown units, as it becomes the slider's end.
void TubeProfilePanel::trackWidthValue(float* tracked, float /*unused*/, float scale, float maximum)
{
    width = tracked;
    widthScale = scale;
    widthMax = maximum;
}

// Tracking a minimum beside the width is what makes brushMode() true and so changes the row order
// and the lower limit. With scale 1 the shown width is the stored one.
void TubeProfilePanel::trackBrushWidthValue(float* tracked, float* minimum, uint8_t* mode)
{
    width = tracked;
    minWidth = minimum;
    pressureMode = mode;
    widthScale = 1.0f;
    widthMax = 1000.0f;
}

// The one way out to the host for the rows built here. A host that installed no function is simply
// not told.
void TubeProfilePanel::changed()
{
    if (onChanged)
        onChanged();
}

// One row's slider and text box, both tracking the same float, so either one edits the host's
// value in place. A null value adds no control, which is how a host without an amount is handled.
// The caller ends the row with addReturn().
void TubeProfilePanel::placeSliderRow(const char* label, const char* tooltip, float* value, float min, float max,
                                      float logScale)
{
    if (!value)
        return;
    SmartReference<Slider> slider(new Slider(label));
    slider->setRange(min, max);
    slider->setLogScale(logScale);
    if (tooltip)
        slider->setTooltip(tooltip, false);
    slider->setStretchable(true, false);
    slider->trackValue(*value);
    // Capturing the bare panel pointer fits here because the control is an element of this panel.
    slider->changeCallback = [this](Control*) { changed(); };
    addElement(slider);
    SmartReference<TextBox> text = profileTextBox(tooltip);
    text->trackValue(*value);
    text->changeCallback = [this](Control*) { changed(); };
    addElement(text);
}

void TubeProfilePanel::placeWidthRow()
{
    const bool brush = brushMode();
    // The lower limit is in shown units, so it is compared with the value before the scale is
    // divided out.
    const float lower = brush ? 0.125f : 0.1f;
    // Reads the width and scale through the panel at each call, so a width tracked later is picked
    // up without a new layout. The minimum below is bound to its address instead.
    const Function<float()> get = [this] { return width ? *width * widthScale : 0.0f; };
    // A value under the slider's end, 0 among them, stores the end: a stroke never
    // vanishes through its width.
    const Function<void(float)> set = [this, lower](float v) {
        // Typing 0 on a layer with scale 20 stores 0.1 / 20 = 0.005; on a brush with scale 1 it
        // stores 0.125. A scale of 0 or less is refused, since the division would give no usable
        // width. There is no upper limit in this setter.
        if (width && widthScale > 0.0f)
            *width = std::max(v, lower) / widthScale;
    };
    SmartReference<Slider> slider(new Slider("Width"));
    slider->setRange(lower, widthMax);
    slider->setLogScale(brush ? 2.2f : 3.5f);
    slider->setTooltip("painteffect_vector_profile_width", false);
    slider->setStretchable(true, false);
    slider->trackLambda(get, set);
    slider->changeCallback = [this](Control*) { changed(); };
    addElement(slider);
    SmartReference<TextBox> text = profileTextBox("painteffect_vector_profile_width");
    text->trackLambda(get, set);
    text->changeCallback = [this](Control*) { changed(); };
    addElement(text);
    // No addReturn() comes before the minimum or the pen button, which keeps them in the width's
    // row.
    if (minWidth) {
        SmartReference<Slider> min(new Slider("Min"));
        min->setRange(0.0f, 1.0f);
        min->setStretchable(true, false);
        min->trackValue(*minWidth);
        min->changeCallback = [this](Control*) { changed(); };
        addElement(min);
        // Typed or dragged, a new minimum changes the stroke alike.
        SmartReference<TextBox> minText = profileTextBox(nullptr);
        minText->trackValue(*minWidth);
        minText->changeCallback = [this](Control*) { changed(); };
        addElement(minText);
    }
    if (pressureMode) {
        SmartReference<MenuButton> pen(new MenuButton());
        pen->setIcon(GUIDraw::createIcon("brusheditortablet.tga").get());
        pen->setCheckable(true);
        pen->setFixedWidth(20.0f);
        pen->setFixedHeight(20.0f);
        pen->setTooltip("brusheditor_pen_pressure_options", false);
        pen->setShowSelectedIcon(true);
        // The order is the stored mode itself: item 0 is Off, 1 Pressure, 2 Tilt and 3 Fade.
        // Reordering the items would change what saved numbers select.
        const char* items[4][2] = {{"Off", "brusheditordynamicsoff.tga"},
                                   {"Pressure", "brusheditortablet.tga"},
                                   {"Tilt", "brusheditortilt.tga"},
                                   {"Fade", "brusheditorfade.tga"}};
        for (const auto& item : items)
            pen->addItem(item[0], GUIDraw::createIcon(item[1]));
        pen->trackLambda([this] { return pressureMode ? int(*pressureMode) : 0; },
                         [this](int v) {
                             // Clamped while still an int: -1 cast straight to uint8_t would
                             // become 255, here it becomes 0.
                             if (pressureMode)
                                 *pressureMode = uint8_t(std::clamp(v, 0, 3));
                         });
        pen->selectCallback = [this](Control*) { changed(); };
        addElement(pen);
    }
}

// Needs params to be set. The lambdas keep the pointer held at layout time, not the member, so
// tracking other parameters takes a new layout before these controls edit them.
void TubeProfilePanel::placeTaperRow()
{
    SplineDeformationParams* p = params;
    SmartReference<TextBox> left = profileTextBox("painteffect_vector_profile_taper");
    // The two tapered lengths together never exceed the whole stroke. With taperEndPos at 0.3,
    // typing 0.9 stores 0.7, and typing -1 stores 0.
    left->trackLambda<float>([p] { return p->taperStartPos; },
                             [p](float v) { p->taperStartPos = std::min(std::max(v, 0.0f), 1.0f - p->taperEndPos); });
    left->changeCallback = [this](Control*) { changed(); };
    addElement(left);

    SmartReference<MultiSlider> taper(new MultiSlider("Taper"));
    taper->setRange(0.0f, 1.0f);
    taper->setTooltip("painteffect_vector_profile_taper", false);
    taper->setStretchable(true, false);
    // The ends are measured from their own end of the stroke: the handles show them
    // from the start, and each stops at the other.
    taper->addHandle("start", p->taperStartPos);
    // A taperEndPos of 0.3 puts this handle at 0.7.
    taper->addHandle("end", 1.0f - p->taperEndPos);
    // The two falloffs run in opposite directions: a start falloff of 0.75 sits at 0.25, while an
    // end falloff of 0.6 sits at 0.6. The getters and setters below must use the same conversions
    // as these first positions.
    taper->addHandle("startFO", 1.0f - p->taperStartFalloff);
    taper->addHandle("endFO", p->taperEndFalloff);
    taper->trackLambda("start", [p] { return p->taperStartPos; },
                       [p](float v) { p->taperStartPos = std::min(v, 1.0f - p->taperEndPos); });
    // With the start at 0.7, dragging this handle to 0.5 asks for a length of 0.5, but only 1 -
    // 0.7 = 0.3 is free. So 0.3 is stored and the handle stays at 0.7.
    taper->trackLambda("end", [p] { return 1.0f - p->taperEndPos; },
                       [p](float v) { p->taperEndPos = std::min(1.0f - v, 1.0f - p->taperStartPos); });
    taper->trackLambda("startFO", [p] { return 1.0f - p->taperStartFalloff; },
                       [p](float v) { p->taperStartFalloff = std::clamp(1.0f - v, 0.0f, 1.0f); });
    taper->trackLambda("endFO", [p] { return p->taperEndFalloff; },
                       [p](float v) { p->taperEndFalloff = std::clamp(v, 0.0f, 1.0f); });
    for (const char* name : {"start", "end", "startFO", "endFO"})
        taper->setHandleTooltip(name, "painteffect_vector_profile_taper");
    taper->setHandlePadding("start", 0.0f, 8.5f);
    taper->setHandlePadding("end", 8.5f, 0.0f);
    taper->setHandleRubberBounds("startFO", nullptr, "start", false);
    taper->setHandleRubberBounds("endFO", "end", nullptr, false);
    // Smaller knobs tell the falloff handles from the two that set the taper's ends.
    for (const char* name : {"startFO", "endFO"})
        if (Slider* knob = taper->getHandleByName(name))
            knob->setKnobTexture("sliderknobsmall.tga", "sliderknobsmallhover.tga");
    taper->changeCallback = [this](Control*) { changed(); };
    addElement(taper);

    // Shows the end's position from the start of the stroke, like the handle, not the stored
    // length. Typing 0.6 stores 0.4 if the start leaves that much room; typing 1.5 gives -0.5,
    // which is raised to 0.
    SmartReference<TextBox> right = profileTextBox("painteffect_vector_profile_taper");
    right->trackLambda<float>([p] { return 1.0f - p->taperEndPos; },
                              [p](float v) { p->taperEndPos = std::min(std::max(1.0f - v, 0.0f), 1.0f - p->taperStartPos); });
    right->changeCallback = [this](Control*) { changed(); };
    addElement(right);
}

// Lays out box, slider, link, slider, box, mirrored around the link. Box and slider of one side
// share a getter and setter, so the link rule holds for typed and dragged values alike. Needs
// params, and keeps its pointer as the taper row does.
void TubeProfilePanel::placeFrontBackTaperRow()
{
    SplineDeformationParams* p = params;
    // While linked, either taper sets both.
    const Function<void(float)> setFront = [p](float v) {
        // Clamped before it is copied, so both amounts end up equal and within 0 to 1.
        p->taperStartAmount = std::clamp(v, 0.0f, 1.0f);
        if (p->taperMirror)
            p->taperEndAmount = p->taperStartAmount;
    };
    const Function<void(float)> setBack = [p](float v) {
        p->taperEndAmount = std::clamp(v, 0.0f, 1.0f);
        if (p->taperMirror)
            p->taperStartAmount = p->taperEndAmount;
    };
    const Function<float()> getFront = [p] { return p->taperStartAmount; };
    const Function<float()> getBack = [p] { return p->taperEndAmount; };

    SmartReference<TextBox> frontText = profileTextBox(nullptr);
    frontText->trackLambda(getFront, setFront);
    frontText->changeCallback = [this](Control*) { changed(); };
    addElement(frontText);
    SmartReference<Slider> front(new Slider("Front Taper"));
    front->setRange(0.0f, 1.0f);
    front->setStretchable(true, false);
    front->trackLambda(getFront, setFront);
    front->changeCallback = [this](Control*) { changed(); };
    addElement(front);

    SmartReference<ToggleButton> link(new ToggleButton());
    link->setIcons(GUIDraw::createIcon("layeropacitylinkabsolute.tga").get(),
                   GUIDraw::createIcon("layeropacitylinkoff.tga").get());
    // Unlinking only clears the flag: both amounts stay, so the host is not told. Linking sets
    // both to their mean, 0.2 and 0.6 becoming 0.4, and calls changed() itself because this button
    // has no change callback.
    link->trackLambda([p] { return p->taperMirror; },
                      [this, p](bool on) {
                          p->taperMirror = on;
                          if (!on)
                              return;
                          const float mean = (p->taperStartAmount + p->taperEndAmount) * 0.5f;
                          p->taperStartAmount = p->taperEndAmount = mean;
                          changed();
                      });
    addElement(link);

    SmartReference<Slider> back(new Slider("Back Taper"));
    back->setRange(0.0f, 1.0f);
    back->setStretchable(true, false);
    back->trackLambda(getBack, setBack);
    back->changeCallback = [this](Control*) { changed(); };
    addElement(back);
    SmartReference<TextBox> backText = profileTextBox(nullptr);
    backText->trackLambda(getBack, setBack);
    backText->changeCallback = [this](Control*) { changed(); };
    addElement(backText);
}

// Which rows appear depends on the pointers tracked so far, so the track functions come first.
// Tracking a different amount, minimum or parameter set afterwards needs another call, as those
// controls are bound to the old addresses.
void TubeProfilePanel::placeContourEditor(bool showRounding, bool showTaper)
{
    clearElements();
    // These are bare pointers to controls of the layout just cleared, so they are reset before
    // anything can use them.
    presetList = nullptr;
    deleteButton = nullptr;
    placePresetRow();
    addReturn();
    if (overlapTubes) {
        SmartReference<CheckBox> overlap(new CheckBox("Overlap Tubes"));
        overlap->trackValue(*overlapTubes);
        overlap->callback = [this](Control*) { changed(); };
        addElement(overlap);
        addReturn();
    }
    const bool brush = brushMode();
    // Held in a lambda because the two rows have two possible places: above the width for a layer,
    // below it for a brush. The length is part of params and is dropped without them.
    const auto amountAndLength = [this] {
        placeSliderRow("Profile Amount", "painteffect_vector_profile_amount", amount, -2.0f, 2.0f, 1.0f);
        addReturn();
        if (params) {
            placeSliderRow("Length", "painteffect_vector_profile_length", &params->stretch, 0.1f, 10.0f, 3.5f);
            addReturn();
        }
    };
    if (!brush)
        amountAndLength();
    if (width) {
        placeWidthRow();
        addReturn();
    }
    if (brush)
        amountAndLength();
    // The rows below take addresses inside params, so a null pointer has to skip the whole block.
    if (params) {
        placeSliderRow("Random Width", "painteffect_vector_profile_randomWidth", &params->modulation, 0.0f, 1.0f,
                       1.0f);
        addReturn();
        placeSliderRow("Random Width Frequency", "painteffect_vector_profile_randomWidthFrequency",
                       &params->modulationFreq, 0.25f, 10.0f, 1.0f);
        addReturn();
        placeSliderRow("Warp", "painteffect_vector_profile_warp", &params->warp, 0.0f, 1.0f, 1.0f);
        addReturn();
        placeSliderRow("Warp Frequency", "painteffect_vector_profile_warpFrequency", &params->warpFreq, 0.25f, 10.0f,
                       1.0f);
        addReturn();
        if (showRounding) {
            placeSliderRow("Rounding", "painteffect_vector_profile_rounding", &params->endRounding, 0.0f, 10.0f,
                           3.5f);
            addReturn();
        }
        // Independent of the rounding flag. The two taper rows come together, and this block's
        // check of params is what lets them use the pointer unchecked.
        if (showTaper) {
            placeTaperRow();
            addReturn();
            placeFrontBackTaperRow();
            addReturn();
        }
    }
    arrangeElements();
    autoSize();
}

} // namespace qorv
