#pragma once

// A scrolling view of a very long, growing text (the console). The text is split into
// groups of at most 72 lines, each measured once and compiled only while visible, so
// drawing costs what is on screen and an append re-measures only the last group and the
// new ones.
//
// Main thread only.

#include "gui/Control.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class LongText : public Control {
public:
    static constexpr uint32_t kLinesPerGroup = 72;

    struct LineGroup {
        SmartReference<Font::CompiledString> compiled;
        float width = 0.0f;
        float height = 0.0f;
        uint32_t start = 0;
        uint32_t length = 0;
    };

    explicit LongText(const char* text);

    void setText(const char* text) override;
    // Takes newText (left empty) as the whole text; a longer text keeps every group but
    // the last.
    void extendText(std::string& newText);
    void setBounds(const GUIRect& rect) override;
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;

    size_t getTextLength() const { return mText.size(); }
    const std::string& getLongText() const { return mText; }
    const std::vector<LineGroup>& getGroups() const { return lineGroups; }
    // Groups measured since construction (appends are meant to add few).
    uint64_t getMeasureCount() const { return mMeasured; }

private:
    void rebuild();

    mutable std::vector<LineGroup> lineGroups;
    std::string mText;
    uint64_t mMeasured = 0;
};

}  // namespace qorv
