#pragma once

// A tile of the library browser: one node of the shown folder, in the list layout (size
// 0, one row 18 high) or a thumbnail layout (sizes 1 to 5, a square preview above a
// 36-high name strip). It draws the node's preview, name, download state and marker; a
// click selects (Shift: a range, Ctrl: add or take out), a second plain click within
// 0.4 s downloads, updates or loads the asset; a folder tile opens its folder. Dragging a
// downloaded asset hands out its payload. The preview image loads on the main job queue;
// everything else runs on the main thread.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "gui/ContextMenu.h"
#include "gui/Control.h"
#include "gui/GUIDraw.h"
#include "library/Library.h"
#include "library/ui/LibraryEntry.h"

#include <array>
#include <cstdint>

namespace qorv {

class LibraryItemLabel;
class LibraryWindow;
class TextureLoadJob;
class TextureResource;



// The marker badge of an asset tile: the icon of the node's marker number. A press on a
// downloaded asset that is not being downloaded opens the eight markers to pick from.
class FilterDisplay : public Control {
public:
    explicit FilterDisplay(Library::Node* node) : node(node) {}
    ~FilterDisplay() override;
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    // Picks a marker: written into the node, the pop-up closed, then the callback.
    void pick(int marker);
    void closeWindow();
    // The eight marker icons (0: none), loaded by every browser window.
    static std::array<SmartReference<GUITexture>, 8> sIcons;

    Function<void(int)> callback;
    Library::Node* node = nullptr;
    SmartReference<ContextMenu> popup;
};

// What is shown under the pointer while one asset is dragged.
class DragImage : public Control {
public:
    explicit DragImage(const SmartReference<GUITexture>& image);
    void drawSelf() const override;
    SmartReference<GUITexture> texture;
};

class LibraryItem : public Control {
public:
    static constexpr uint64_t sDefaultItemSize = 2;
    static constexpr uint64_t sItemSizeCount = 6;
    // Nominal thumbnail edge of each size; 0 is the list layout.
    static constexpr float kItemSizes[sItemSizeCount] = {0.0f, 64.0f, 96.0f, 128.0f, 160.0f, 192.0f};
    static constexpr double kDoubleClickSeconds = 0.4;
    static constexpr float kLabelHeight = 36.0f;
    static constexpr float kRowHeight = 18.0f;

    LibraryItem(LibraryEntry* entry, LibraryWindow* window);
    ~LibraryItem() override;

    Library::Node* getNode() const { return entry ? entry->mNode.get() : nullptr; }
    // The tile's size from the item pane's width and the number of tiles shown.
    void resetBounds();
    // The tile's size for a pane width, a size index and a tile count (see resetBounds).
    static void tileSize(float paneWidth, uint64_t sizeIndex, size_t tileCount, float& width, float& height);
    // Starts loading the preview; true when there is one or a load is pending.
    bool loadPreview();
    // Takes a finished preview load (never blocks on a running one).
    void finalizePreview();
    // Writes the marker into the node and has the window store it. Folders have none.
    void setFilter(int marker);
    void closeFilterDisplay();
    const SmartReference<GUITexture>& getPreviewTexture() const { return preview; }
    bool isThumbnail() const { return sizeIndex != 0; }

    void animateSelf() override;
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void globalInputKey(const Input& input) override;
    bool isDraggable(float x, float y) const override;
    SmartReference<DragPayload> getDragPayload(float x, float y) override;

    Function<void(int)> filterCallback;
    LibraryWindow* window = nullptr;
    SmartReference<LibraryEntry> entry;
    SmartReference<TextureLoadJob> previewJob;
    bool previewFailed = false;
    SmartReference<GUITexture> preview;
    bool commandDown = false;
    bool shiftDown = false;
    double lastClickTime = 0.0;
    double lastClickEventTime = 0.0;  // the press event's own time of that click
    FilterDisplay* filterDisplay = nullptr;
    uint64_t sizeIndex = sDefaultItemSize;
    float hoverZoom = 0.0f;
    LibraryItemLabel* label = nullptr;

    // The clock the double click reads (the application clock; tests set their own).
    static double (*clockSeconds)();

private:
    bool hovered() const;
    bool focused() const;
};

}  // namespace qorv
