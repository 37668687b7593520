/*
 * Hangs an enlarged picture under the root of its anchor's control tree, fades it by accumulated
 * tick time and draws it over a checkerboard. A tick goes from animateSelf to animateBy, which
 * advances the two fade clocks that getOpacity turns into the alpha for drawSelf. Dismissing
 * without now merely sets a flag, so the control has to keep being ticked until animateBy removes
 * it.
 */
#include "gui/PopupImagePreview.h"

#include "core/Timer.h"
#include "gui/GUIDraw.h"
#include "rux/src/Texture.h"
#include "rux/src/TextureDesc.h"

#include <algorithm>

namespace qorv {

PopupImagePreview::PopupImagePreview() : checkerTexture(GUIDraw::createTexture("checkers_bg.png", 1, 0))
{
    // The popup can lie over the button that opened it, so it must not take the pointer from it.
    setPickable(false);
}

void PopupImagePreview::open(float x, float y, Control* anchor, const SmartReference<GUITexture>& picture)
{
    image = picture;
    SmartReference<PopupImagePreview> keep(this);  // removeSelf may drop the last reference
    removeSelf();
    if (!anchor)
        return;
    Control* root = anchor;
    while (root->getParent())
        root = root->getParent();
    root->add(SmartReference<Control>(this));
    // A ratio of zero or less falls back to 1 to keep the divisions finite: a 400-point picture is
    // 200 wide at ratio 2.
    const float ratio = GUIDraw::getPixelRatio() > 0.0f ? GUIDraw::getPixelRatio() : 1.0f;
    const float w = picture ? picture->pointWidth() / ratio : 0.0f;
    const float h = picture ? picture->pointHeight() / ratio : 0.0f;
    anchor->makeWorldSpace(x, y);
    root->makeLocalSpace(x, y);
    GUIRect r = GUIRect::fromXYWH(x - w * 0.5f, y - h * 0.5f, w, h);
    const GUIRect& rb = root->getBounds();
    r.moveWithinParent(GUIRect(0.0f, 0.0f, rb.getWidth(), rb.getHeight()), kMargin);
    setBounds(r);
}

void PopupImagePreview::dismiss(bool now)
{
    dismissed = true;
    if (now)
        removeSelf();
}

void PopupImagePreview::animateSelf() { animateBy(AppClock::Step); }

void PopupImagePreview::animateBy(float step)
{
    fadeIn += step;
    if (!dismissed)
        return;
    fadeOut += step;
    if (fadeOut > kFadeSeconds)
        removeSelf();
}

float PopupImagePreview::getOpacity() const
{
    // fadeIn keeps growing after dismissal, so the two ramps multiply. Dismissed at 0.075 s and
    // ticked 0.05 s more, the result is 0.833 * 0.667, about 0.56.
    float a = std::min(fadeIn / kFadeSeconds, 1.0f);
    if (dismissed)
        a *= 1.0f - fadeOut / kFadeSeconds;
    return a;
}

void PopupImagePreview::drawSelf() const
{
    const float a = getOpacity();
    if (a <= 0.0f || !image)
        return;
    GUIRect r(0.0f, 0.0f, float(image->width), float(image->height));
    r.aspectFitInside(getBounds());
    r.setColor(1.0f, 1.0f, 1.0f, a);
    // The early return comes before this switch, so once the blend is changed the reset at the end
    // is reached.
    GUIDraw::setBlend(GUIDraw::BlendStraight);
    if (checkerTexture && checkerTexture->pointWidth() > 0.0f && checkerTexture->pointHeight() > 0.0f) {
        GUIRect checker = r;
        // One texture unit spans the texture's own width in points: a 160-wide picture over a
        // 16-point texture runs to 10.
        checker.setTexCoord(0.0f, 0.0f, r.getWidth() / checkerTexture->pointWidth(),
                            r.getHeight() / checkerTexture->pointHeight());
        checker.clipToParent(getBounds());
        GUIDraw::begin(checkerTexture.get(), GUIDraw::FillSRGB);
        GUIDraw::rect(checker);
        GUIDraw::end();
    }
    GUIDraw::FillMode mode = GUIDraw::FillStandard;
    if (image->texture) {
        const uint8_t format = image->texture->getDesc().format;
        if (format == 0 || format == 10 || format == 13 || format == 24)
            mode = GUIDraw::FillGray;
        else if (format == 3 || format == 14)
            mode = GUIDraw::FillGrayAlpha;
    }
    GUIDraw::begin(image.get(), mode);
    GUIDraw::rect(r);
    GUIDraw::end();
    GUIDraw::setBlend(GUIDraw::BlendPremultiplied);
}

}  // namespace qorv
