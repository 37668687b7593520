#pragma once
// The tree list of the shapes of the spline being edited: one row per shape, groups
// holding their children, with name, boolean mode and symmetry columns. Through it the
// user selects, shows and hides, renames, reorders and regroups shapes, picks a mode,
// toggles symmetry, opens the shape menu and deletes the selection.
//
// The table keeps no copy of the shapes: every answer is read from the spline and the
// selection delegate when it is asked. Entry ids are 1 for the root and shape + 2 for
// a shape. The last child of a list is the top row.
//
// Main thread only.

#include "core/Function.h"
#include "gui/Outline.h"

#include <deque>
#include <string>
#include <vector>

namespace qorv {

class SplineBase;
class SplineDelegate;

class SplineShapeTable : public Outline {
public:
    // The delegate of the active spline layer, asked when a table has none of its own
    // (the vector layer registers it).
    static inline Function<SplineDelegate*()> activeDelegate;
    // Highlights a shape in the viewport (-1: none) while the mouse is over its row
    // (the spline tools register it).
    static inline Function<void(int32_t)> hoverShape;
    // Reprocesses the layer that owns the delegate after a symmetry switch.
    static inline Function<void(SplineDelegate*)> reprocess;

    explicit SplineShapeTable(SplineDelegate* delegate);
    ~SplineShapeTable() override;

    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;
    bool focusedInputKey(const Input& input) override;
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;
    void setMouseOver(bool over) override;
    bool getRoot(Entry& root) override;
    bool getChild(const Entry& parent, unsigned index, Entry& child) override;
    bool getParent(const Entry& entry, Entry& parent) override;
    bool addChild(const Entry& parent, const Entry& child, unsigned index) override;
    bool getCell(const Entry& entry, CellData& cell, int column, bool hover, bool pressed) override;
    bool getSelected(Entry& entry, unsigned index) override;
    unsigned getSelectedCount() override;
    void select(const Entry& entry, bool add, bool toggle) override;
    void deselect(const Entry& entry) override;
    void deselectAll() override;
    void setCollapsed(const Entry& entry, bool collapsed) override;
    void setLocked(const Entry& entry, bool locked) override;
    void setVisible(const Entry& entry, bool visible) override;
    void setText(const Entry& entry, int column, const char* text) override;
    void cellClicked(const Entry& entry, unsigned column) override;
    void populateItemEditMenu(Entry& entry, int column, Menu* menu) override;
    virtual std::string getColumnText(const Entry& entry, int column);
    // 0 not editable, 1 inline rename, 2 a menu of choices, 4 a push button.
    virtual int32_t getEditMethod(const Entry& entry, int column);

    SplineDelegate* getDelegate() const;
    SplineBase* getSpline() const;
    // False for an invalid index.
    bool fillEntry(Entry& entry, int32_t shape);

    SplineDelegate* delegate = nullptr;
    SmartReference<GUITexture> groupIcon, shapeIcon;
    // Per boolean mode: plain, hover, click.
    SmartReference<GUITexture> modeIcons[3][3];
    SmartReference<GUITexture> symmetryOn, symmetryOff, symmetryOnPressed, symmetryOffPressed, symmetryOnHover,
        symmetryOffHover;

private:
    // The children of a shape (-1: the root) that still exist, in list order.
    std::vector<int32_t> liveChildren(int32_t shape) const;
    // Row texts by shape, kept until the next question as the outline asks; a deque,
    // so that growing it never moves a text already handed out.
    std::deque<std::string> mNames;
};

} // namespace qorv
