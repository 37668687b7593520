#pragma once

// The search field of the list windows: typed text goes to the owner for live
// filtering; Return turns the phrase into chips, one per word, in a row left of the
// field; Backspace in an empty field removes the rightmost chip; each chip has a close
// button. The owner reads getTags and getText and hears of chip changes through
// changeFunction.
//
// Main thread only.

#include "core/Function.h"
#include "gui/Buttons.h"
#include "gui/SearchTag.h"
#include "gui/TextBox.h"

#include <string>
#include <vector>

namespace qorv {

class SearchBar : public Control {
public:
    SearchBar();

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void setBounds(const GUIRect& rect) override;
    void drawSelf() const override;
    void drawSelfPost() const override;
    void animateSelf() override;
    // animateSelf with an explicit tick length.
    void animateBy(float step);
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    // A menu with the single item "Clear Search" (clearSearchTags).
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;

    void rearrangeTextBox();
    using Control::setFocused;
    void setFocused(); // focuses the text box
    bool isFocused() const;
    std::string getText() const { return textBox->getText(); }
    const std::vector<SearchTag*>& getTags() const { return tags; }
    void setHighlight(bool on) { highlight = on; }
    void replaceString(const char* text);
    void forceString(const char* text);
    void forceBackspace();
    void forceEnter() { parseSearchPhrase(); }
    void forceTags(const char* text);
    void removeAllTags();
    void clearSearchTags();
    void processInputKey(const Input& input);
    void updateSearchList();
    void parseSearchPhrase();
    void handleRemoveTag(SearchTag* tag);
    void scrollHorizontal(bool right);

    TextBox* getTextBox() const { return textBox.get(); }
    Button* getClearButton() const { return clearButton.get(); }

    Function<void()> changeFunction;
    Function<void()> escapeFunction;
    Function<void(const std::string&)> typedTextFunction;
    bool splitWords = true;

private:
    void setFieldText(const char* text);
    void editStep();
    void removeTag(SearchTag* tag);
    float tagsRight() const;

    SmartReference<TextBox> textBox;
    SmartReference<Button> clearButton;
    std::string searchText;
    bool textPending = false;
    SmartReference<GUITexture> searchIcon;
    SmartReference<GUITexture> frameImage;
    std::vector<SearchTag*> tags;
    bool highlight = false;
    float rightScrollRepeat = -1.0f;
    float leftScrollRepeat = -1.0f;
};

}  // namespace qorv
