/*
 * Keeps a colour well in step with its binding, draws it, and moves its colour through the
 * clipboard. Reads go through getColors, which prefers the multi-object getter, then the single
 * getter, then the floats at colorStorage. Writes update colorStorage first and also go to
 * whichever setters are bound. Colours stay linear in the control and are converted at the
 * clipboard, in copyColor and findPasteColor.
 */
#include "gui/ColorPicker.h"

#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "core/StringFormat.h"
#include "gui/ContextMenu.h"
#include "gui/GUIDraw.h"
#include "gui/PickerWindow.h"
#include "gui/PrintAt.h"
#include "image/ColorSpace.h"
#include "rux/src/Mat.h"

#include <cmath>
#include <cstring>

namespace qorv {

ColorPicker::ColorPicker(const char* caption)
    : wellTexture(GUIDraw::createTexture("colorpickerwell.tga", 0, 1)),
      mixedTexture(GUIDraw::createTexture("colorpickermixed.tga", 0, 1)),
      mixedGrayTexture(GUIDraw::createTexture("colorpickermixedgray.tga", 0, 1))
{
    setText(caption);
}

// Passes itself to the picker so that the window does not go on editing a swatch that is gone.
ColorPicker::~ColorPicker() { PickerWindow::hidePicker(this); }

// Keeps the pointer, not a copy, so the three floats must outlive the binding. Null falls back to
// ownColor, which means colorStorage can be read and written without a null check.
void ColorPicker::trackColor(float* rgb) { colorStorage = rgb ? rgb : ownColor; }

void ColorPicker::trackLambda(const Function<void(float*)>& get, const Function<void(const float*)>& set)
{
    // Drops any floats tracked earlier, so later writes land in ownColor and not in the old
    // target.
    colorStorage = ownColor;
    getter = get;
    setter = set;
}

void ColorPicker::trackLambdaMulti(const Function<void(std::vector<vec4>&)>& get,
                                   const Function<void(const VectWrapper&)>& set)
{
    colorStorage = ownColor;
    multiGetter = get;
    multiSetter = set;
}

void ColorPicker::getColors(std::vector<vec4>& out) const
{
    out.clear();
    if (multiGetter) {
        multiGetter(out);
    } else if (getter) {
        // Alpha starts at 1, so a getter that fills just three floats yields an opaque colour.
        float c[4] = {0, 0, 0, 1};
        getter(c);
        out.push_back(vec4(c[0], c[1], c[2], c[3]));
    } else {
        out.push_back(vec4(colorStorage[0], colorStorage[1], colorStorage[2], 1.0f));
    }
}

vec4 ColorPicker::getColor() const
{
    std::vector<vec4> colors;
    getColors(colors);
    // A multi-value getter that delivers nothing reads as white rather than past the end.
    return colors.empty() ? vec4(1.0f, 1.0f, 1.0f, 1.0f) : colors[0];
}

// Compares exactly, alpha included, against the first colour. An empty list counts as agreeing:
// the loop does not run, so colors[0] is not touched.
bool ColorPicker::valuesAgree() const
{
    if (!multiGetter)
        return true;
    std::vector<vec4> colors;
    getColors(colors);
    for (const vec4& c : colors)
        if (c.x != colors[0].x || c.y != colors[0].y || c.z != colors[0].z || c.w != colors[0].w)
            return false;
    return true;
}

void ColorPicker::setColor(const float* rgb, bool notify)
{
    // The storage is written even when setters are bound; with a lambda binding it is ownColor, a
    // local copy of the last colour set.
    colorStorage[0] = rgb[0], colorStorage[1] = rgb[1], colorStorage[2] = rgb[2];
    if (setter)
        setter(rgb);
    if (multiSetter) {
        VectWrapper w;
        // colors stays null here, which tells the multi setter to give this one colour to all
        // objects.
        w.color = vec4(rgb[0], rgb[1], rgb[2], 1.0f);
        multiSetter(w);
    }
    if (notify)
        onChange(this);
}

void ColorPicker::setColors(const std::vector<vec4>& colors, bool notify)
{
    // Nothing to write, and colors[0] below needs at least one element.
    if (colors.empty())
        return;
    const float first[3] = {colors[0].x, colors[0].y, colors[0].z};
    colorStorage[0] = first[0], colorStorage[1] = first[1], colorStorage[2] = first[2];
    if (setter)
        setter(first);
    if (multiSetter) {
        VectWrapper w;
        // The wrapper borrows the caller's vector, so a setter must copy what it wants to keep
        // after the call.
        w.colors = &colors;
        multiSetter(w);
    }
    if (notify)
        onChange(this);
}

// Hides the picker before showing it for this swatch, then reports through onOpen. It returns true
// in all cases.
bool ColorPicker::openWindow()
{
    PickerWindow::pickerHide();
    PickerWindow::pickerShow(this);
    onOpen(this);
    return true;
}

void ColorPicker::mouseUp(MouseButton button, float, float, const Input&)
{
    if (button != Input::LMB || !getEnabled())
        return;
    PickerWindow::pickerShow(this);
    onOpen(this);
}

void ColorPicker::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    height = 20.0f;
    // Follows the layout in drawSelf at 20 points high: with a caption the swatch is 2 * 20 wide
    // and the text starts 2 further on, which gives 42 plus the text. Without one it is a 20-point
    // square plus 2.
    width = getText()[0] ? getFont().getStringWidth(getText()) + 42.0f : 22.0f;
}

void ColorPicker::drawSelf() const
{
    const GUIRect& b = getBounds();
    const float w = getEnabled() ? 1.0f : 0.3f;
    const float h = b.getHeight();
    const float s = getText()[0] ? 2.0f * h : h;
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, b.getX0() + 1.0f, b.getY0(), 0, 1};
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push(shift);
    GUIRect swatch(0.0f, 0.0f, s, h);
    if (valuesAgree()) {
        vec4 c = getColor();
        // Grayscale wells treat the stored value as sRGB unless linearGrayscale is set, so it is
        // converted for display. The red component then stands for all three.
        if (grayscale && !linearGrayscale) {
            float in[3] = {c.x, c.y, c.z}, out[3];
            ColorSpace::sRGBToLinear(out, in);
            c = vec4(out[0], out[1], out[2], c.w);
        }
        if (grayscale)
            c.y = c.z = c.x;
        // Colour and alpha are scaled together, so a disabled swatch fades to 0.3 as a
        // premultiplied colour.
        swatch.setColor(c.x * w, c.y * w, c.z * w, w);
        GUIDraw::begin(nullptr, GUIDraw::FillStandard);
        GUIDraw::rect(swatch);
        GUIDraw::end();
    } else {
        GUIDraw::begin((grayscale ? mixedGrayTexture : mixedTexture).get());
        GUIDraw::rect(swatch);
        GUIDraw::end();
    }
    GUIRect frameRect(0.0f, 0.0f, s, h);
    GUIDraw::frame(wellTexture.get(), frameRect, true);
    if (overlay)
        GUIDraw::frame(overlay.get(), frameRect, true);
    printAt(getFont(), getText(), s + 2.0f, 0.0f);
    rux::Mat::pop();
}

std::string ColorPicker::hexText(const vec4& linear)
{
    const float in[3] = {linear.x, linear.y, linear.z};
    float srgb[3];
    ColorSpace::linearTosRGB(srgb, in);
    char buffer[16];
    StringFormat::printHexColor(buffer, srgb[0], srgb[1], srgb[2], 1.0f);
    // Cuts the text after '#' and six digits, which drops the alpha digits.
    buffer[7] = 0;
    return buffer;
}

bool ColorPicker::copyColor() const
{
    vec4 c = getColor();
    c.w = 1.0f;
    const float in[3] = {c.x, c.y, c.z};
    float srgb[4] = {0, 0, 0, 1};
    ColorSpace::linearTosRGB(srgb, in);
    const bool text = WindowSystem::copyToClipboard(hexText(c).c_str());
    SmartReference<CopyPayload> payload(new CopyPayload(kPayloadKind));
    // Writes 16 bytes, four floats with alpha 1, the least that parseClipboardColor accepts as a
    // payload.
    payload->stream.write(srgb, sizeof(srgb));
    // The payload is added even if the text copy failed, because it is evaluated first; true means
    // that both succeeded.
    return WindowSystem::addPayloadToClipboard(payload) && text;
}

bool ColorPicker::parseClipboardColor(const std::vector<uint8_t>* payload, const char* text, vec4& sRGB)
{
    // The payload comes from other programs: it must hold four finite floats.
    if (payload && payload->size() >= 16) {
        float f[4];
        std::memcpy(f, payload->data(), sizeof(f));
        if (std::isfinite(f[0]) && std::isfinite(f[1]) && std::isfinite(f[2]) && std::isfinite(f[3])) {
            sRGB = vec4(f[0], f[1], f[2], f[3]);
            return true;
        }
        // A payload that is long enough but not finite ends the parse here, without trying text.
        // findPasteColor makes a separate call for the text.
        return false;
    }
    // Empty text would read as all 'F' digits: white from nothing.
    if (!text || !text[text[0] == '#' ? 1 : 0])
        return false;
    // The start value of -1 lies outside the accepted range, so a component the scan leaves unset
    // fails the check below. The negated test also rejects NaN.
    float rgba[4] = {-1, -1, -1, -1};
    StringFormat::scanHexColor(text, rgba);
    for (float v : rgba)
        if (!(v >= 0.0f && v <= 1.0f))
            return false;
    sRGB = vec4(rgba[0], rgba[1], rgba[2], rgba[3]);
    return true;
}

// Tries the payload first, as it carries full floats where the text has rounded hexadecimal
// digits; text is read if the payload is absent or unusable. linear is left untouched when the
// result is false.
bool ColorPicker::findPasteColor(vec4& linear)
{
    vec4 srgb;
    bool found = false;
    if (SmartReference<PastePayload> p = WindowSystem::getPayloadFromClipboard(kPayloadKind)) {
        // The length comes from the clipboard, so it is clamped to 0 to 64 before allocating; 16
        // bytes are enough for a colour.
        std::vector<uint8_t> bytes(size_t(std::max<int64_t>(0, std::min<int64_t>(p->stream.length(), 64))));
        p->stream.setPosition(0);
        bytes.resize(size_t(p->stream.read(bytes.data(), int64_t(bytes.size()))));
        found = parseClipboardColor(&bytes, nullptr, srgb);
    }
    std::string text;
    if (!found && WindowSystem::pasteFromClipboard(text))
        found = parseClipboardColor(nullptr, text.c_str(), srgb);
    if (!found)
        return false;
    const float in[3] = {srgb.x, srgb.y, srgb.z};
    float out[3];
    ColorSpace::sRGBToLinear(out, in);
    // Alpha is not gamma encoded, so it passes through unconverted.
    linear = vec4(out[0], out[1], out[2], srgb.w);
    return true;
}

void ColorPicker::pasteColor(const vec4& linear)
{
    const float rgb[3] = {linear.x, linear.y, linear.z};
    std::vector<vec4> current;
    getColors(current);
    // Pasting the colour already shown returns early, with no undo tag and no onChange. A mixed
    // selection does not count as the same, even if its first colour matches, because the other
    // objects would still change.
    const bool same = valuesAgree() && !current.empty() && current[0].x == rgb[0] && current[0].y == rgb[1] &&
                      current[0].z == rgb[2];
    if (same)
        return;
    colorStorage[0] = rgb[0], colorStorage[1] = rgb[1], colorStorage[2] = rgb[2];
    applyUndoTag();
    onChange(this);
    if (setter)
        setter(rgb);
    // A multi-object binding is written too: otherwise the paste would change none of
    // the selected objects.
    if (multiSetter) {
        VectWrapper w;
        w.color = vec4(rgb[0], rgb[1], rgb[2], 1.0f);
        multiSetter(w);
    }
}

ContextMenu* ColorPicker::createContextMenu(float, float, const Input&)
{
    auto* menu = new ContextMenu();
    ControlCallback copy;
    // The menu items hold a reference to the swatch, so it stays alive for as long as they can be
    // chosen.
    SmartReference<ColorPicker> self(this);
    copy = [self] { self->copyColor(); };
    menu->addItem("Copy Color", copy);
    // The clipboard is read once, when the menu is built: an unusable one disables the item.
    vec4 found;
    const bool usable = findPasteColor(found);
    ControlCallback paste;
    // The colour is captured by value, so the item pastes what was found when the menu was built,
    // even if the clipboard changes while it is open.
    paste = [self, found] { self->pasteColor(found); };
    const unsigned pasteIndex = menu->addItem("Paste Color", paste);
    menu->setEnabledFunc(int(pasteIndex), [usable](int) { return usable; });
    // Runs last, so the owner's items follow Copy Color and Paste Color.
    if (extendContextMenu)
        extendContextMenu(menu);
    return menu;
}

}  // namespace qorv
