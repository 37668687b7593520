#pragma once

// The name under (thumbnail layout) or beside (list layout) a library tile. Thumbnails
// fit the name into two centred lines, cutting the middle out with "..." marks; rows
// print one line shortened in the middle. The tooltip is the whole name. Mouse and key
// input go on to the tile, so the tile reacts alike wherever it is clicked. Main thread
// only.

#include "gui/Control.h"

#include <cstdint>
#include <string>

namespace qorv {

class LibraryItemLabel : public Control {
public:
    static constexpr size_t kMaxWrappedBytes = 1023;

    LibraryItemLabel(const std::string& name, uint64_t sizeIndex);

    void setBounds(const GUIRect& rect) override;
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void globalInputKey(const Input& input) override;

    // Prepares displayText and lineCount from the name and the width (thumbnails only).
    void truncateMultiLine();
    // The origin's height above the label's bottom edge for the prepared text.
    float textBaseline() const { return lineCount == 1 ? 12.0f : 20.0f; }

    uint64_t sizeIndex = 0;
    bool selected = false;
    float inset = 0.0f;
    std::string displayText;
    uint64_t lineCount = 1;
};

}  // namespace qorv
