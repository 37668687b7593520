#include "gui/AutoWindow.h"

#include "gui/Drawer.h"
#include "gui/GUIDraw.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

void desired(const Control& c, float& w, float& h, bool& sx, bool& sy)
{
    sx = sy = false;
    c.getDesiredSize(w, h, sx, sy);
    w = std::max(w, 0.0f);
}

}  // namespace

// The name is the window's title (its tab and its floating frame show it) and its id
// until the editor registers the window under an id of its own.
AutoWindow::AutoWindow(const char* id) : Window(id)
{
    if (id)
        setId(id);
}

bool AutoWindow::addElement(const SmartReference<Control>& element)
{
    mElements.push_back(element);
    return true;
}

void AutoWindow::addReturn(unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        mElements.push_back(nullptr);
}

void AutoWindow::addStretchSpace() { addElement(SmartReference<Control>(new AutoWindowStretchSpace())); }

void AutoWindow::addSpace(float width)
{
    SmartReference<Control> space(new Control());
    space->setBounds(GUIRect(0.0f, 0.0f, width, 0.0f));
    addElement(space);
}

bool AutoWindow::hasElement(const SmartReference<Control>& element) const
{
    return std::find(mElements.begin(), mElements.end(), element) != mElements.end();
}

SmartReference<Control> AutoWindow::getElement(size_t index) const
{
    return index < mElements.size() ? mElements[index] : nullptr;
}

bool AutoWindow::removeElement(const SmartReference<Control>& element)
{
    const size_t before = mElements.size();
    mElements.erase(std::remove(mElements.begin(), mElements.end(), element), mElements.end());
    return mElements.size() != before;
}

void AutoWindow::clearElements()
{
    releaseInputFocus();
    clear();
    mElements.clear();
}

void AutoWindow::enableElements(bool enabled)
{
    for (const SmartReference<Control>& e : mElements)
        if (e)
            e->setEnabled(enabled);
}

void AutoWindow::hideElements(bool hidden)
{
    for (const SmartReference<Control>& e : mElements)
        if (e)
            e->setHidden(hidden);
}

void AutoWindow::setPadding(float padX, float padY, float gapX, float gapY)
{
    mPadX = padX, mPadY = padY, mGapX = gapX, mGapY = gapY;
}

void AutoWindow::setBounds(const GUIRect& bounds)
{
    Control::setBounds(bounds);
    arrangeElements();
}

void AutoWindow::checkResize()
{
    arrangeElements();
    Control::checkResize();
}

namespace {

// What measuring a row found: its width and height, its visible, stretchable and
// stretch-space counts, and the entry it ends before.
struct RowMeasure {
    float width = 0.0f, height = 0.0f;
    int visible = 0, stretchable = 0, spaces = 0;
    size_t end = 0;
};

}  // namespace

void AutoWindow::arrangeElements()
{
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    clear();
    mContentWidth = 0.0f;
    float y = H - mPadY;
    size_t index = 0;
    const size_t n = mElements.size();
    // Measures the row from `from` up to a row break, the end of the list, a wrap or
    // `limit`, whichever comes first.
    const auto measure = [&](size_t from, size_t limit) {
        RowMeasure m;
        size_t i = from;
        for (; i < n && i < limit && mElements[i]; ++i) {
            const Control& c = *mElements[i];
            if (c.getHidden())
                continue;
            float w, h;
            bool sx, sy;
            desired(c, w, h, sx, sy);
            if (mAutoRowBreaks && m.visible > 0 && m.width + w + mPadX > W)
                break;
            m.height = std::max(m.height, h);
            if (m.visible > 0)
                m.width += mGapX;
            m.width += w;
            if (sx)
                ++m.stretchable;
            if (sx && dynamic_cast<const AutoWindowStretchSpace*>(&c))
                ++m.spaces;
            ++m.visible;
        }
        m.end = i;
        return m;
    };
    while (index < n) {
        RowMeasure row = measure(index, n);
        // The content width is what the whole row needs, wrapped or not: a window sized
        // to its content shows every row on one line.
        mContentWidth = std::max(mContentWidth, std::ceil(row.width));
        // A row too wide with nothing but stretch spaces to give way (they never go
        // below zero) would run past the right edge and cut its last controls: it
        // breaks before the first control that does not fit, and the rest starts the
        // next row. A stretch space before that control marks where a group of controls
        // begins (a label, its spinner and its box): the row breaks after the space, so
        // the group moves down whole. A row's first control stays on it, however wide.
        // A vertically centred window is one line by design (a tool bar's strip): a
        // second line would sit on the first, so it keeps the row. So does a window not
        // given a width yet: its content height would count a line per control.
        size_t wrapAt = n;
        const bool overflows = W - 2.0f * mPadX - std::ceil(row.width) < 0.0f;
        if (!mAutoRowBreaks && !mCentered && W > 2.0f * mPadX && overflows && row.stretchable == row.spaces) {
            float x = mPadX;
            int fitted = 0;
            size_t afterSpace = n;
            for (size_t i = index; i < row.end; ++i) {
                const Control& c = *mElements[i];
                if (c.getHidden())
                    continue;
                float w, h;
                bool sx, sy;
                desired(c, w, h, sx, sy);
                if (fitted > 0 && x + w + mPadX > W) {
                    wrapAt = afterSpace != n ? afterSpace : i;
                    break;
                }
                if (fitted > 0 && dynamic_cast<const AutoWindowStretchSpace*>(&c))
                    afterSpace = i + 1;
                x += w + mGapX;
                ++fitted;
            }
            if (wrapAt != n)
                row = measure(index, wrapAt);
        }
        float share = 0.0f, extra = 0.0f;
        int stretchable = row.stretchable;
        // A row wider than the window shrinks its stretchable controls, never its stretch
        // spaces: a space of negative width would lay the next control over the one
        // before it.
        const float leftover = W - 2.0f * mPadX - std::ceil(row.width);
        const bool spacesKeepZero = leftover < 0.0f && row.spaces > 0;
        if (spacesKeepZero)
            stretchable -= row.spaces;
        if (!mAutoRowBreaks && stretchable > 0) {
            share = leftover / float(stretchable);
            const float fraction = std::fmod(share, 1.0f);
            if (std::fabs(fraction) > 0.001f) {
                share = std::trunc(share);
                extra = share < 0.0f ? -1.0f : 1.0f;
            } else {
                extra = 0.0f;
            }
        }
        // Place it.
        y -= row.height;
        float x = mPadX;
        int placed = 0, stretchSeen = 0;
        bool lastHiddenIsDrawer = false;  // a hidden drawer takes no row gap either
        size_t i = index;
        for (; i < n && i != wrapAt; ++i) {
            if (!mElements[i]) {
                ++i;
                break;
            }
            Control& c = *mElements[i];
            if (c.getHidden()) {
                lastHiddenIsDrawer = dynamic_cast<Drawer*>(&c) != nullptr;
                continue;
            }
            float w, h;
            bool sx, sy;
            desired(c, w, h, sx, sy);
            if (mAutoRowBreaks && placed > 0 && x + w + mPadX > W)
                break;
            if (sx && spacesKeepZero && dynamic_cast<const AutoWindowStretchSpace*>(&c))
                sx = false;
            if (sx && !mAutoRowBreaks) {
                ++stretchSeen;
                w += share + (stretchSeen == stretchable ? extra : 0.0f);
            }
            const float cy = mCentered ? std::floor(H * 0.5f - h * 0.5f) : y;
            add(mElements[i]);
            c.setBounds(GUIRect(x, cy, x + std::ceil(w), cy + h));
            x += w + mGapX;
            ++placed;
        }
        if (!lastHiddenIsDrawer)
            y -= mGapY;
        index = i;
    }
    mContentWidth += 2.0f * mPadX;
    mContentHeight = (H - y) + mPadY - mGapY;
}

void AutoWindow::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    height = mContentHeight;
    stretchY = true;
}

void AutoWindow::autoSizeAdvanced(bool useContentWidth, bool setDefaultHeight)
{
    Control::autoSize();
    if (!useContentWidth)
        mContentWidth = getBounds().getWidth();
    if (setDefaultHeight)
        Window::setDefaultHeight(mContentHeight);
    if (autoSizeRequest)
        autoSizeRequest(std::ceil(mContentWidth), std::ceil(mContentHeight));
}

AutoWindow* AutoWindow::placeGUIDrawer(const char* title, bool* open, const char* tooltip, Drawer** out)
{
    if (!title)
        return nullptr;
    SmartReference<AutoWindow> contents(new AutoWindow());
    placeGUIDrawerContents(contents, title, open, tooltip, out);
    return contents.get();
}

bool AutoWindow::placeGUIDrawerContents(const SmartReference<Window>& contents, const char* title, bool* open,
                                        const char* tooltip, Drawer** out)
{
    SmartReference<Drawer> drawer(new Drawer(title));
    drawer->setUndoTagFormat("Modify %s Settings", title);
    drawer->setContainedWindow(contents, false);
    if (tooltip)
        drawer->setTooltip(tooltip, false);
    if (open) {
        drawer->setOpen(*open);
        drawer->callback = [open](Control* sender) { *open = static_cast<Drawer*>(sender)->getOpen(); };
    }
    addElement(drawer);
    addReturn();
    if (out)
        *out = drawer.get();
    return true;
}

ContextMenu* AutoWindow::createContextMenu(float, float, const Input&)
{
    return contextMenuBuilder ? contextMenuBuilder() : nullptr;
}


}  // namespace qorv
