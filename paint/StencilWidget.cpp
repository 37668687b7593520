/*
 * Builds the stencil panel's controls and turns edits, drops and outside changes into one
 * consistent copy of the settings. Controls read `settings` through getters and write it through
 * setters that end in the change callback, so the owner hears of an edit once the copy already
 * holds it. Changes from outside come in through refresh, which does not notify and so cannot echo
 * back to the owner. The kept U to V ratio and the two icon buttons are not tracked by getters, so
 * code that replaces the settings has to bring them up to date itself.
 */
#include "paint/StencilWidget.h"

#include "app/Preferences.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "gui/Buttons.h"
#include "gui/DragDrop.h"
#include "gui/DragPayloadFiles.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/Slider.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "paint/BrushParameterRow.h"
#include "scene/History.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// The panel's height with the drawer shut and open; getDesiredSize picks between them, so a row
// added to the panel or the drawer needs these numbers raised as well.
constexpr float kStencilWidgetHeight = 208.0f;
constexpr float kStencilWidgetOpenHeight = 314.0f;

// A slider row on one field of the widget's copy; each change notifies.
void stencilWidgetRow(StencilWidget& widget, AutoWindow& window, const char* label, const char* tooltip, float low,
                      float high, float logScale, float BrushStencilSettings::*field)
{
    // The window and the widget are separate arguments because drawer rows sit in another window
    // while still editing the widget's settings. The lambdas hold the widget by reference, so the
    // row must not outlive it. The getter reads the field anew at each call, so a refresh needs no
    // extra step for sliders.
    Slider* slider = addBrushValueRow(window, label, tooltip, low, high,
                                      [&widget, field]() { return widget.settings.*field; },
                                      [&widget, field](float v) {
                                          widget.settings.*field = v;
                                          if (widget.changeCallback)
                                              widget.changeCallback();
                                      });
    // Zero means no log scale is set; only brightness and contrast, which run to 10, pass one.
    if (logScale > 0.0f)
        slider->setLogScale(logScale);
    window.addReturn();
}

}  // namespace

StencilWidget::StencilWidget() : AutoWindow("Stencil Widget")
{
    setUndoTag("Modify Stencil Settings");
    mEnabled = emplaceElement<CheckBox>("Stencil");
    mEnabled->setTooltip("brush_stencil_enabled", false);
    mEnabled->trackLambda<bool>([this]() { return settings.enabled; },
                                [this](bool on) {
                                    settings.enabled = on;
                                    notify();
                                });
    addStretchSpace();
    mInvert = emplaceElement<Button>("");
    mInvert->setTooltip("materialsurfaceeditor_invert_color", false);
    // A plain button has no getter to follow, so the icon is set by hand before the owner is told.
    mInvert->callback = [this]() {
        settings.invert = !settings.invert;
        showToggles();
        notify();
    };
    addReturn();
    stencilWidgetRow(*this, *this, "Fade", "brush_stencil_fade", 0.0f, 1.0f, 0.0f, &BrushStencilSettings::fade);
    stencilWidgetRow(*this, *this, "Brightness", "brush_stencil_brightness", 0.0f, 10.0f, 4.0f,
                     &BrushStencilSettings::brightness);
    stencilWidgetRow(*this, *this, "Contrast", "brush_stencil_contrast", 0.0f, 10.0f, 4.0f,
                     &BrushStencilSettings::contrast);
    stencilWidgetRow(*this, *this, "Blur", "brush_stencil_blur", 0.0f, 1.0f, 0.0f, &BrushStencilSettings::blur);
    // This row edits a global preference and not the stencil, so it cannot go through
    // stencilWidgetRow, which takes a field of the settings. It still notifies; the hide box
    // below, also a preference, does not.
    addBrushValueRow(*this, "Stencil Display", "brush_stencil_display", 0.0f, 1.0f,
                     []() { return Preferences::Global.paint_stencilOpacity; },
                     [this](float v) {
                         Preferences::Global.paint_stencilOpacity = v;
                         notify();
                     });
    addReturn();
    auto* wrap = emplaceElement<CheckBox>("Wrap");
    wrap->setTooltip("brush_stencil_wrap", false);
    wrap->trackLambda<bool>([this]() { return settings.repeat; },
                            [this](bool on) {
                                settings.repeat = on;
                                notify();
                            });
    addStretchSpace();
    auto* hide = emplaceElement<CheckBox>("Hide When Painting");
    hide->setTooltip("brush_stencil_hide", false);
    hide->trackLambda<bool>([]() { return Preferences::Global.paint_hideStencilWhenPainting; },
                            [](bool on) { Preferences::Global.paint_hideStencilWhenPainting = on; });
    addReturn();

    AutoWindow* transform = placeGUIDrawer("Transform", nullptr, nullptr, &mTransform);
    transform->emplaceElement<Text>("Tiling");
    // The link button is made at the start of the second pass, which places it between the U box
    // and the V label.
    for (bool u : {true, false}) {
        if (!u) {
            mLink = transform->emplaceElement<Button>("");
            mLink->setIconPadding(2.0f, 2.0f, 2.0f, 2.0f);
            // Linking changes no tiling by itself and so does not notify; the ratio is applied at
            // the next typed value.
            mLink->callback = [this]() {
                linkTiling = !linkTiling;
                showToggles();
            };
        }
        transform->emplaceElement<Text>(u ? "U" : "V");
        auto* box = transform->emplaceElement<TextBox>();
        box->setTooltip("brush_stencil_transform_tiling", false);
        box->setStretchable(true, false);
        float BrushStencilSettings::*tile = u ? &BrushStencilSettings::tileU : &BrushStencilSettings::tileV;
        box->trackLambda<float>([this, tile]() { return settings.*tile; },
                                [this, tile, u](float v) {
                                    // adjustScaling divides by tilings and by their ratio, so
                                    // zero, negative and non-finite input is dropped and the old
                                    // value stays.
                                    if (!std::isfinite(v) || v <= 0.0f)
                                        return;
                                    settings.*tile = v;
                                    // No notify is needed here, since adjustScaling ends with one,
                                    // after the other tiling has followed.
                                    adjustScaling(u);
                                });
    }
    transform->addReturn();
    stencilWidgetRow(*this, *transform, "Offset U", "brush_stencil_transform_offset", -1.0f, 1.0f, 0.0f,
                     &BrushStencilSettings::offsetX);
    stencilWidgetRow(*this, *transform, "Offset V", "brush_stencil_transform_offset", -1.0f, 1.0f, 0.0f,
                     &BrushStencilSettings::offsetY);
    stencilWidgetRow(*this, *transform, "Rotation", "brush_stencil_transform_rotation", -360.0f, 360.0f, 0.0f,
                     &BrushStencilSettings::rotation);
    auto* reset = transform->emplaceElement<Button>("Reset Transforms");
    reset->setTooltip("brush_stencil_transform_reset", false);
    reset->callback = [this]() {
        settings.tileU = settings.tileV = 1.0f;
        settings.offsetX = settings.offsetY = 0.0f;
        settings.rotation = 0.0f;
        notify();
    };
    transform->addReturn();
    transform->arrangeElements();
    // Both buttons exist only from here on; their icons are set before the elements are arranged.
    showToggles();
    arrangeElements();
}

void StencilWidget::refresh()
{
    const BrushStencilSettings* source = settingsSource ? settingsSource() : nullptr;
    if (!source)
        return;
    settings = *source;
    // The ratio a linked edit will keep: tilings of 4 and 2 give 2. A V tiling of zero or less
    // falls back to 1 instead of dividing by it.
    mAspect = settings.tileV > 0.0f ? settings.tileU / settings.tileV : 1.0f;
    showToggles();
    arrangeElements();
}

// With the tiling linked and a ratio of 2, typing U = 6 sets V to 3, and typing V = 5 sets U to
// 10. Unlinked, U = 6 and V = 4 stay as typed and the ratio becomes 1.5, which a later link then
// keeps.
void StencilWidget::adjustScaling(bool fromU)
{
    if (!linkTiling)
        mAspect = settings.tileU / settings.tileV;
    else if (fromU)
        settings.tileV = settings.tileU / mAspect;
    else
        settings.tileU = mAspect * settings.tileV;
    notify();
}

bool StencilWidget::setStencilTexture(const std::string& path)
{
    if (!FileType::fileIsOfType(path.c_str(), FileType::IMAGE_ALL))
        return false;
    SmartReference<Resource> loaded =
        TextureResource::create(path.c_str(), rux::TextureDesc(), kBrushTextureLoadFlags, true);
    // The cast gives null both for a failed load and for a resource that is no texture, so one
    // check covers the two and the current stencil stays untouched.
    SmartReference<TextureResource> texture(dynamic_cast<TextureResource*>(loaded.get()));
    if (!texture.get()) {
        Log::error("The stencil could not be made from the image %s", path.c_str());
        return false;
    }
    // Set only once the load has succeeded, so a refused file leaves no hint behind, and before
    // notify runs the owner's callback.
    History::setUndoHint("Change Texture");
    // A new stencil starts where a new one belongs: untiled, unrotated, on and sharp.
    const float fade = settings.fade;
    settings = BrushStencilSettings();
    settings.fade = fade;
    settings.enabled = true;
    settings.texture = texture;
    // Goes with the untiled start: a linked U of 3 typed next gives a V of 3 and not the former
    // image's ratio.
    mAspect = 1.0f;
    showToggles();
    notify();
    return true;
}

bool StencilWidget::dragDropped(float x, float y, const SmartReference<DragPayload>& payload)
{
    // Only the first of several files is used. A payload of either known kind is settled here: if
    // it is refused the base class is not asked.
    if (const auto* files = dynamic_cast<const DragPayloadFiles*>(payload.get()))
        return !files->paths.empty() && setStencilTexture(files->paths.front());
    if (const auto* item = dynamic_cast<const DragPayloadLibrary*>(payload.get()))
        return item->nodeKind == DragPayloadLibrary::kKindTexture && setStencilTexture(item->path);
    return AutoWindow::dragDropped(x, y, payload);
}

void StencilWidget::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    // Asks for the width it already has, but never less than the minimum.
    width = std::max(kMinWidth, getBounds().getWidth());
    height = mTransform && mTransform->getOpen() ? kStencilWidgetOpenHeight : kStencilWidgetHeight;
    stretchX = true;
    stretchY = false;
}

void StencilWidget::notify()
{
    if (changeCallback)
        changeCallback();
}

void StencilWidget::showToggles()
{
    // Has to be called after each change of `invert` or `linkTiling`, as nothing else updates
    // these icons.
    if (mInvert)
        mInvert->setIcon(GUIDraw::createIcon(settings.invert ? "invert_on.tga" : "invert_off.tga").get());
    if (mLink)
        mLink->setIcon(GUIDraw::createIcon(linkTiling ? "linkuvscale_on.tga" : "linkuvscale_off.tga").get());
}

}  // namespace qorv
