/*
 * Draws an icon fitted into a button, sorts presses into callbacks and opens a popup preview after
 * the pointer has rested. mouseDown compares each press with the times stored by the one before,
 * then picks one callback. animateBy adds up the rest time and creates the popup, while mouseMove
 * sets that time back to zero and lets the popup go. The popup lives in the root's tree rather
 * than under the button, so the button has to dismiss it explicitly.
 */
#include "gui/PreviewButton.h"

#include "core/Timer.h"
#include "gui/DoubleClick.h"
#include "rux/src/Texture.h"
#include "rux/src/TextureDesc.h"

namespace qorv {

namespace {

// A callback can be held in any of three fields, and one of them is enough.
bool isSet(const ControlCallback& cb) { return cb.function || cb.action || cb.controlAction; }

}  // namespace

PreviewButton::PreviewButton() : Button(nullptr), chexTex(GUIDraw::createTexture("checkers_bg.png", 1, 0)) {}

// Without this a popup still showing would stay under the root with nobody left to dismiss it.
PreviewButton::~PreviewButton() { hidePopup(); }

void PreviewButton::hidePopup()
{
    if (!popup)
        return;
    // The popup stays in the tree to fade out, and the tree's reference keeps it alive. Dropping
    // ours at once lets a later rest create a fresh popup meanwhile.
    popup->dismiss(false);
    popup = nullptr;
}

GUIRect PreviewButton::imageRect() const
{
    const GUIRect& b = getBounds();
    const float W = b.getWidth(), H = b.getHeight();
    const float iw = mIcon ? mIcon->pointWidth() : 0.0f, ih = mIcon ? mIcon->pointHeight() : 0.0f;
    const float left = getIconPaddingLeft();
    float ox = 0.0f, oy = 0.0f;
    // Compares the proportions of the free area and the icon, and centres along the axis with room
    // to spare. With no left padding, a 64 by 32 icon in a 40 by 40 button has ri 2 against rb 1,
    // so oy is (40 - 20) / 2 = 10. Without an icon height both offsets stay 0.
    if (ih != 0.0f && H > 0.0f) {
        const float rb = (W - left) / H, ri = iw / ih;
        if (rb > ri)
            ox = (W - H * ri) * 0.5f;
        else if (ri > rb)
            oy = (H - W / ri) * 0.5f;
    }
    return GUIRect(b.getX0() + left + ox, b.getY0() + oy, b.getX1() - ox, b.getY1() - oy);
}

void PreviewButton::drawSelf() const
{
    if (!mIcon) {
        Button::drawSelf();
        return;
    }
    const GUIRect& b = getBounds();
    if (checkerBackground && chexTex && chexTex->pointWidth() > 0.0f && chexTex->pointHeight() > 0.0f) {
        GUIRect r = b;
        r.setColor(1.0f, 1.0f, 1.0f, 1.0f);
        r.setTexCoord(0.0f, 0.0f, b.getWidth() / chexTex->pointWidth(), b.getHeight() / chexTex->pointHeight());
        GUIDraw::begin(chexTex.get(), GUIDraw::FillSRGB);
        GUIDraw::rect(r);
        GUIDraw::end();
    }
    if (!premultipliedIcon)
        GUIDraw::setBlend(GUIDraw::BlendStraight);
    GUIDraw::FillMode mode = GUIDraw::FillStandard;
    if (const rux::Texture* t = mIcon->texture) {
        const uint8_t format = t->getDesc().format;
        if (rux::TextureDesc::pixelFormatIsSingleChannel(format))
            mode = GUIDraw::FillGray;
        else if (rux::TextureDesc::getPixelFormatChannelCount(format) == 2)
            mode = GUIDraw::FillGrayAlpha;
    }
    GUIRect r = imageRect();
    if (flipVertically)
        r.setTexCoord(0.0f, 1.0f, 1.0f, 0.0f);
    if (!getEnabled())
        r.setColor(0.3f, 0.3f, 0.3f, 0.5f);
    GUIDraw::begin(mIcon.get(), mode);
    GUIDraw::rect(r);
    GUIDraw::end();
    if (!premultipliedIcon)
        GUIDraw::setBlend(GUIDraw::BlendPremultiplied);
    if (borderTexture)
        GUIDraw::frame(borderTexture.get(), b, true);
    if (getLit()) {
        const GUIRect outline(b.getX0() - 1.0f, b.getY0() - 1.0f, b.getX1() + 1.0f, b.getY1() + 1.0f);
        GUIDraw::outlineRect(outline, 1.0f, highlightColor.x, highlightColor.y, highlightColor.z, highlightColor.w,
                             GUIDraw::EdgeAll);
    }
}

void PreviewButton::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    const DoubleClickPress press{pressEventSeconds(input, button), double(Timer::now()) * 1e-6};
    const double now = press.handledSeconds;
    if (isDoubleClick({lastPressEventTime, lastPressTime}, press, kDoubleClickSeconds)) {
        // A third quick press is not another double click.
        lastPressTime = now - kDoubleClickSeconds;
        lastPressEventTime = press.eventSeconds > 0.0 ? press.eventSeconds - kDoubleClickSeconds : 0.0;
        // Without a double-click callback, or with another button, the second press falls through
        // and is treated as an ordinary one.
        if (button == Input::LMB && isSet(doubleClickCallback)) {
            doubleClickCallback(this);
            return;
        }
    } else {
        lastPressTime = now;
        lastPressEventTime = press.eventSeconds;
    }
    if (button == Input::LMB && input.keys[Input::Shift].down && isSet(shiftClickCallback)) {
        shiftClickCallback(this);
        // Calls the Control version, not Button's, so a Shift press does not leave the button
        // pressed.
        Control::mouseDown(button, x, y, input);
        return;
    }
    if (button == Input::MMB)
        middleClickCallback(this);
    else
        pressCallback(this);
    Button::mouseDown(button, x, y, input);
}

void PreviewButton::mouseMove(float x, float y, float dx, float dy, const Input& input)
{
    Control::mouseMove(x, y, dx, dy, input);
    hoverTime = 0.0f;
    hidePopup();
}

void PreviewButton::animateSelf() { animateBy(AppClock::Step); }

void PreviewButton::animateBy(float step)
{
    if (!getMouseOver() || !popupEnabled) {
        hidePopup();
        return;
    }
    hoverTime += step;
    // The delay must be exceeded, not just reached, and an existing popup blocks a second one
    // during the same rest.
    if (hoverTime <= kPopupDelay || popup)
        return;
    SmartReference<GUITexture> image = previewImageSource ? previewImageSource() : nullptr;
    if (!image)
        image = mIcon;
    if (!image)
        return;
    const float r = GUIDraw::getPixelRatio() > 0.0f ? GUIDraw::getPixelRatio() : 1.0f;
    const float w = image->pointWidth() * 0.5f, h = image->pointHeight() * 0.5f;
    popup = new PopupImagePreview();
    // Centres the popup a quarter of its size up and left of the local origin. A 400-point wide
    // image at ratio 1 has w = 200 and is centred at x = -100, spanning -300 to 100 before open
    // moves it inside the root.
    popup->open(-w / (2.0f * r), -h / (2.0f * r), this, image);
}

}  // namespace qorv
