#pragma once

// The one drag in progress: where the press started, the counted payload with optional
// accept and reject actions, and the control that currently accepts it. Once the
// pointer has moved far enough from the press, the payload's picture follows the
// pointer in a small frame of its own.
// Main thread only.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "gui/Control.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class UIFrame;

class DragPayload : public SmartReferenceObject {
public:
    ~DragPayload() override = default;

    // Renders the controls (null entries skipped; nothing for count 0) as they stand in
    // the GUI, each over a grey backing, into one picture of the union of their world
    // rectangles, and makes an image box of it the drag image. Needs the device; without
    // one (or for an empty union) the drag image is left as it was.
    void generateImageDataFromControls(Control** controls, unsigned count);

    SmartReference<Control> dragImage;  // shown in the drag frame; null: a plain window
    float opacity = 0.7f;  // of the drag frame
    Function<void()> onAccepted;  // runs when a control took the drop
    Function<void()> onRefused;  // runs when the drop landed on a frame and no control took it
};

// The drag payload of a content-library item: its node kind and file path. While one is
// dragged the pointer shows the not-allowed cursor until a control takes it.
class DragPayloadLibrary : public DragPayload {
public:
    // The library's node kinds.
    static constexpr int32_t kKindScene = 1;
    static constexpr int32_t kKindMaterial = 2;
    static constexpr int32_t kKindSky = 3;
    static constexpr int32_t kKindTexture = 4;
    static constexpr int32_t kKindSmartMaterial = 5;
    static constexpr int32_t kKindSmartMask = 6;
    static constexpr int32_t kKindBrush = 7;
    static constexpr int32_t kKindObject = 8;

    // A material or a smart material: what shows on meshes while it is dragged.
    bool isMaterial() const { return nodeKind == kKindMaterial || nodeKind == kKindSmartMaterial; }

    int32_t nodeKind = 0;
    std::string path;
};

// Several content-library items dragged at once: each item's node kind and file path,
// in the order they were picked.
class DragPayloadLibraryMulti : public DragPayload {
public:
    struct Asset {
        int32_t nodeKind = 0;
        std::string path;
    };
    std::vector<Asset> assets;
};

class DragDrop {
public:
    // A left press on c: c or its nearest draggable ancestor becomes the origin and (x, y)
    // the click point; without one nothing changes.
    static void mouseDown(Control* c, float x, float y);
    // Pointer motion with the left button held and no drag frame yet (frame points):
    // once the pointer is ceil(5 x the main frame's point-to-pixel multiplier) or more
    // from the click point, asks the origin for its payload and opens the drag frame,
    // which it returns (null until then, and while the origin offers no payload).
    static UIFrame* mouseDrag(float x, float y);
    // How the next drag frame starts following the pointer: forced (the default) or
    // through a begun reposition; a cleared flag applies to one drag only.
    static void setForceRepositionOnDrag(bool force);
    // A left release: the same as clear.
    static void mouseUp() { clear(); }
    static void setPayload(const SmartReference<DragPayload>& payload);
    static const SmartReference<DragPayload>& getPayload();
    // Forgets the origin, the payload and the target.
    static void clear();
    static bool isDragging();
    // The hover test over the control under the pointer (frame points): the control or
    // its nearest ancestor that takes the payload becomes the target (exit to the old
    // target before enter to the new one); whether a target accepts.
    static bool dragMoved(Control* control, float x, float y);
    // Replaces the target without notifications.
    static void setDragTarget(Control* target);
    static Control* getOriginControl();
    static Control* getDragTarget();
    static void getClickPos(float& x, float& y);
    static void getWorldPos(float& x, float& y);
};

}  // namespace qorv
