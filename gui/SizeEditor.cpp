/*
 * Edits a pair of integers through two text boxes, two arrow spinners and a lock button. Typing
 * and arrows both end in widthChanged or heightChanged, which either recompute the partner from
 * the stored ratio or measure the ratio anew, then tag the undo step and report one change. The
 * boxes hold the current numbers, and the getters read them from there.
 */
#include "gui/SizeEditor.h"

#include "gui/GUIDraw.h"

#include <algorithm>
#include <cmath>

namespace qorv {

SizeEditor::SizeEditor(int w, int h)
    : width(w),
      height(h),
      widthBox(new TextBox()),
      widthSpinner(new Spinner(nullptr)),
      heightBox(new TextBox()),
      heightSpinner(new Spinner(nullptr)),
      lockButton(new Button(nullptr)),
      lockOnIcon(GUIDraw::createIcon("linkuvscale_on.tga")),
      lockOffIcon(GUIDraw::createIcon("linkuvscale_off.tga"))
{
    setVisibleFrame(false);
    setPadding(0, 0, 4, 4);
    addElement(widthBox);
    addElement(widthSpinner);
    addElement(lockButton);
    addElement(heightBox);
    addElement(heightSpinner);
    // Both spinners share one counter that holds no size. The arrow handlers only compare it with
    // its last value to learn the direction.
    widthSpinner->trackValue(spinnerValue);
    heightSpinner->trackValue(spinnerValue);
    widthBox->setTooltip("dimensions_width", false);
    widthSpinner->setTooltip("dimensions_width", false);
    heightSpinner->setTooltip("dimensions_height", false);
    heightBox->setTooltip("dimensions_height", false);
    lockButton->setTooltip("dimensions_lock", false);
    GUIRect r = getBounds();
    r.setWidth(136.0f);
    r.setHeight(20.0f);
    setBounds(r);
    lockButton->setIconPadding(2, 2, 2, 2);
    lockButton->setIcon(lockAspect ? lockOnIcon.get() : lockOffIcon.get());
    lockButton->callback = [this] { setLockAspect(!lockAspect); };
    widthBox->changeCallback = [this] { widthChanged(); };
    widthBox->enterCallback = [this] { onSubmit(this); };
    widthSpinner->changeCallback = [this] { widthArrowHit(); };
    heightBox->changeCallback = [this] { heightChanged(); };
    heightBox->enterCallback = [this] { onSubmit(this); };
    heightSpinner->changeCallback = [this] { heightArrowHit(); };
    // Until a caller binds its own variables, the boxes edit the editor's own two members.
    trackValues(width, height);
}

SizeEditor::~SizeEditor() = default;

void SizeEditor::setLockAspect(bool lock)
{
    lockAspect = lock;
    lockButton->setIcon(lock ? lockOnIcon.get() : lockOffIcon.get());
    calcAspect();
}

// A height of zero would divide by zero, so the ratio falls back to 1.
void SizeEditor::calcAspect()
{
    const float h = float(getHeight());
    aspect = h > 0.001f ? float(getWidth()) / h : 1.0f;
}

int SizeEditor::getWidth() const { return widthBox->getConverter().toInt(); }
int SizeEditor::getHeight() const { return heightBox->getConverter().toInt(); }

// Under the lock the other side's maximum also limits this one: with maximums of 4096 x 1024 and a
// ratio of 2, the width stops at 2048.
float SizeEditor::effectiveMaxWidth() const
{
    return lockAspect ? std::min(float(maxWidth), float(maxHeight) * aspect) : float(maxWidth);
}

float SizeEditor::effectiveMaxHeight() const
{
    return lockAspect ? std::min(float(maxHeight), float(maxWidth) / aspect) : float(maxHeight);
}

void SizeEditor::setMaximums(int mw, int mh)
{
    maxWidth = mw, maxHeight = mh;
    const float w = float(getWidth()), h = float(getHeight());
    if (lockAspect) {
        if (w > effectiveMaxWidth()) {
            // Notifying runs widthChanged, which derives the height from the new width, so the
            // height needs no clamp of its own here.
            setWidth(std::min(float(mw), aspect * float(mh)), true);
            return;
        }
        const float limit = std::min(float(mh), float(mw) / aspect);
        if (h > limit)
            setHeight(limit, true);
        return;
    }
    if (w > float(mw)) {
        setWidth(float(mw), true);
        return;
    }
    if (h > float(mh))
        setHeight(float(mh), true);
}

void SizeEditor::setWidth(float value, bool notify)
{
    // The negated test also turns away NaN, which fails every ordered comparison.
    if (!(value >= 1.0f))
        return;
    widthBox->getConverter().fromInt(int(std::min(value, effectiveMaxWidth())));
    widthBox->getConverter().detectChange();
    widthBox->valueToText();
    if (notify)
        widthChanged();
}

void SizeEditor::setHeight(float value, bool notify)
{
    if (!(value >= 1.0f))
        return;
    heightBox->getConverter().fromInt(int(std::min(value, effectiveMaxHeight())));
    heightBox->getConverter().detectChange();
    heightBox->valueToText();
    if (notify)
        heightChanged();
}

// The partner is written without notifying; otherwise the two handlers would call each other and
// onChange would run more than once per edit. The ratio isn't measured again under the lock, so
// rounding doesn't build up: at ratio 2 a width of 5 gives height 2, and the ratio stays 2.
void SizeEditor::widthChanged()
{
    if (lockAspect)
        setHeight(float(getWidth()) / aspect, false);
    else
        calcAspect();
    applyUndoTag();
    onChange(this);
}

void SizeEditor::heightChanged()
{
    if (lockAspect)
        setWidth(float(getHeight()) * aspect, false);
    else
        calcAspect();
    applyUndoTag();
    onChange(this);
}

int SizeEditor::stepped(int e, bool down) const
{
    if (!powerOfTwo)
        return down ? e - 1 : e + 1;
    // p becomes the smallest power of two not below e. From 1000 it is 1024, so down gives 512 and
    // up gives 1024; from 1024 the steps are 512 and 2048. Down from 1 gives 0, which the setters
    // ignore. The loop stops at 1 << 30 because another doubling would overflow int.
    int p = 1;
    while (p < e && p < (1 << 30))
        p <<= 1;
    if (down)
        return p / 2;
    return p != e ? p : (e < (1 << 30) ? 2 * e : e);
}

void SizeEditor::widthArrowHit()
{
    if (spinnerValue == lastSpinnerValue)
        return;
    const bool down = lastSpinnerValue > spinnerValue;
    // The height arrows compare against this same field, so each handler must store the new value
    // before the next arrow of either kind.
    lastSpinnerValue = spinnerValue;
    setWidth(float(stepped(getWidth(), down)), true);
}

void SizeEditor::heightArrowHit()
{
    if (spinnerValue == lastSpinnerValue)
        return;
    const bool down = lastSpinnerValue > spinnerValue;
    lastSpinnerValue = spinnerValue;
    setHeight(float(stepped(getHeight(), down)), true);
}

}  // namespace qorv
