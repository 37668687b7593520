#pragma once

// A panel that lays its controls out in rows: left to right and top to bottom inside
// padding, with gaps, each row as tall as its tallest control, bottom edges aligned,
// stretchable controls sharing the row's leftover width (a row too wide shrinks them, but
// never a stretch space below zero, so controls never overlap), and optional wrapping.
// A row too wide with no stretchable control to shrink continues on the next line from
// the first control that does not fit, so no control runs past the right edge.
// A null element is a row break; hidden elements take no place.
//
// Coordinates are the panel's own (origin bottom left, y up); rows run from the top.

#include "gui/Control.h"
#include "gui/Window.h"

#include <vector>

namespace qorv {

// An invisible element of no size that stretches across the free width of its row.
class AutoWindowStretchSpace : public Control {
public:
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override
    {
        width = height = 0.0f;
        stretchX = true;
        stretchY = false;
    }
};

class Drawer;

class AutoWindow : public Window {
public:
    explicit AutoWindow(const char* id = nullptr);

    // Appends; null is a row break. Always true.
    bool addElement(const SmartReference<Control>& element);
    void addReturn(unsigned count = 1);
    void addStretchSpace();
    // A fixed gap of width points.
    void addSpace(float width);
    template <typename T, typename... Args>
    T* emplaceElement(Args&&... args)
    {
        T* control = new T(std::forward<Args>(args)...);
        addElement(SmartReference<Control>(control));
        return control;
    }
    bool hasElement(const SmartReference<Control>& element) const;
    size_t getElementCount() const { return mElements.size(); }
    SmartReference<Control> getElement(size_t index) const;
    bool removeElement(const SmartReference<Control>& element);
    void clearElements();
    void enableElements(bool enabled);
    void hideElements(bool hidden);
    void setPadding(float padX, float padY, float gapX, float gapY);
    // A drawer with a new panel as its contents, appended with a row break; the panel is
    // returned for the caller to fill (null for a null title). open (when given) sets the
    // drawer's state and follows it.
    AutoWindow* placeGUIDrawer(const char* title, bool* open, const char* tooltip, Drawer** out);
    bool placeGUIDrawerContents(const SmartReference<Window>& contents, const char* title, bool* open,
                                const char* tooltip, Drawer** out);
    void setAutoRowBreaks(bool on) { mAutoRowBreaks = on; }
    void centerVertically() { mCentered = true; }

    // Virtual: a strip may fold what its one line cannot show.
    virtual void arrangeElements();
    void setBounds(const GUIRect& bounds) override;
    void checkResize() override;
    // Width and horizontal stretch as the base reports them; the content height, stretching.
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void autoSize() override { autoSizeAdvanced(true, false); }
    void autoSizeAdvanced(bool useContentWidth, bool setDefaultHeight);
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;

    float getContentWidth() const { return mContentWidth; }
    float getContentHeight() const { return mContentHeight; }
    Function<ContextMenu*()> contextMenuBuilder;

private:
    std::vector<SmartReference<Control>> mElements;
    float mContentWidth = 0.0f;
    float mContentHeight = 16.0f;
    float mPadX = 6.0f, mPadY = 6.0f, mGapX = 4.0f, mGapY = 4.0f;
    bool mAutoRowBreaks = false;
    bool mCentered = false;
};

}  // namespace qorv
