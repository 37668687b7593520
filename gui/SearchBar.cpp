/*
 * Turns typed text into a live filter and, on Return, into a row of chips placed before the field.
 * Edits in the text box run editStep, which makes room and then lets updateSearchList choose
 * between reporting text and removing a chip. Chips are children of the bar, and the tags vector
 * holds plain pointers to them in left-to-right order, so both must change together. Chip
 * positions live solely in their bounds: scrolling or removing shifts them, and the field is then
 * placed after the last one. The change callback reports chips, while the typed-text callback
 * reports the filter.
 */
#include "gui/SearchBar.h"

#include "core/Timer.h"
#include "gui/ContextMenu.h"
#include "gui/GUI.h"
#include "gui/Theme.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace qorv {

namespace {

// Left edge of the first chip, clear of the icon that ends at 20.
constexpr float kRowStart = 26.0f;
// The field's left edge is not pushed below this by typing or by scrolling right.
constexpr float kMinFieldLeft = 56.0f;
constexpr float kRepeatDelay = 0.4f;
constexpr float kRepeatInterval = 0.03f;

// Strips spaces alone, not tabs; a string of nothing but spaces becomes empty.
std::string trimSpaces(const std::string& s)
{
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

bool equalNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // The casts matter because std::tolower is undefined for negative char values.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i]))
            return false;
    return true;
}

void searchBarShiftX(Control* c, float dx)
{
    GUIRect r = c->getBounds();
    r.shift(dx, 0.0f);
    c->setBounds(r);
}

}  // namespace

SearchBar::SearchBar()
    : textBox(new TextBox()),
      clearButton(new Button(nullptr)),
      searchIcon(GUIDraw::createIcon("browsersearch.tga")),
      frameImage(GUIDraw::createTexture("textboxframe.tga", 0, 1))
{
    setStretchable(true, false);
    textBox->setFrameless(true);
    textBox->trackValue(searchText);
    textBox->setSelectOnFocus(false);
    textBox->escapeCallback = [this] {
        if (escapeFunction)
            escapeFunction();
    };
    textBox->enterCallback = [this] { parseSearchPhrase(); };
    textBox->editCallback = [this] { editStep(); };
    textBox->globalKeyFunction = [this](const Input& input) { processInputKey(input); };
    clearButton->setFrameless(true);
    clearButton->setIcon(GUIDraw::createIcon("browsertagclose.tga").get());
    clearButton->setHidden(true);
    clearButton->setPickPriority(PickHigh);
    // The owner hears two changes: the first with the text gone but the chips still there, the
    // second with both gone. The empty filter is reported last.
    clearButton->callback = [this] {
        replaceString("");
        removeAllTags();
        if (typedTextFunction)
            typedTextFunction(textBox->getText());
    };
    add(clearButton);
    add(textBox);
}

void SearchBar::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    height = Theme::controlHeight;
}

void SearchBar::setBounds(const GUIRect& rect)
{
    Control::setBounds(rect);
    rearrangeTextBox();
}

// Gives 0 without chips, so callers handle an empty row themselves.
float SearchBar::tagsRight() const
{
    float right = 0.0f;
    for (const SearchTag* t : tags)
        right = std::max(right, t->getBounds().getX1());
    return right;
}

void SearchBar::rearrangeTextBox()
{
    const float W = getBounds().getWidth();
    const float x = tags.empty() ? kRowStart : tagsRight() + 2.0f;
    clearButton->setBounds(GUIRect(W - 20.0f, 2.0f, W - 4.0f, 18.0f));
    // The field is 36 points tall and reaches past a 20-point bar equally above and below; it ends
    // where the clear button begins.
    textBox->setBounds(GUIRect(x, -8.0f, W - 20.0f, 28.0f));
}

void SearchBar::drawSelf() const
{
    const GUIRect& b = getBounds();
    if (frameImage)
        GUIDraw::frame(frameImage.get(), b, true);
    if (searchIcon)
        GUIDraw::frame(searchIcon.get(), GUIRect(b.getX0() + 4.0f, b.getY0() + 2.0f, b.getX0() + 20.0f, b.getY0() + 18.0f), true);
    // The frame and icon are drawn before the clip starts. From here on drawing is limited to the
    // part right of the icon, so chips scrolled left cannot cover it. drawSelfPost must pop this
    // scissor.
    float x = kRowStart, y = 0.0f;
    makeWorldSpace(x, y);
    GUIDraw::pushScissor(GUIRect::fromXYWH(x, y, std::max(0.0f, b.getWidth() - kRowStart), b.getHeight()), true);
}

void SearchBar::drawSelfPost() const
{
    GUIDraw::popScissor();
    SearchTag::sFirstTagHandled = false;
}

void SearchBar::animateSelf() { animateBy(AppClock::Step); }

// A negative countdown means the arrow is idle. Crossing below zero scrolls one step and starts
// the shorter interval, so a single long tick still gives one step.
void SearchBar::animateBy(float step)
{
    for (float* repeat : {&leftScrollRepeat, &rightScrollRepeat}) {
        if (*repeat < 0.0f)
            continue;
        *repeat -= step;
        if (*repeat < 0.0f) {
            scrollHorizontal(repeat == &rightScrollRepeat);
            *repeat = kRepeatInterval;
        }
    }
}

void SearchBar::mouseDown(MouseButton button, float, float, const Input&)
{
    if (button == Input::LMB)
        setFocused();
}

ContextMenu* SearchBar::createContextMenu(float, float, const Input&)
{
    auto* menu = new ContextMenu();
    ControlCallback clear;
    // The menu item holds a reference, so the bar outlives its menu entry.
    SmartReference<SearchBar> self(this);
    clear = [self] { self->clearSearchTags(); };
    menu->addItem("Clear Search", clear);
    return menu;
}

void SearchBar::setFocused() { GUI::setFocus(SmartReference<Control>(textBox), nullptr); }

bool SearchBar::isFocused() const { return GUI::getFocus().get() == textBox.get(); }

void SearchBar::setFieldText(const char* text)
{
    // The field shows its bound value: set the value and refresh the field from it.
    searchText = text ? text : "";
    textBox->valueToText();
}

// Reports through changeFunction, not typedTextFunction, and leaves the chips as they are.
void SearchBar::replaceString(const char* text)
{
    setFieldText(text);
    clearButton->setHidden(!text || !*text);
    if (changeFunction)
        changeFunction();
}

void SearchBar::forceString(const char* text)
{
    setFocused();
    textBox->focusedInputText(text);
    textPending = true;
    updateSearchList();
}

// Sends a made-up key press through the text box, so it takes the same path as a real Backspace,
// including the removal of a chip when the field is empty.
void SearchBar::forceBackspace()
{
    setFocused();
    Input input;
    input.keys[Input::Backspace].down = input.keys[Input::Backspace].pressed = true;
    textBox->focusedInputKey(input);
    setFocused();
}

void SearchBar::forceTags(const char* text)
{
    setFieldText(text);
    parseSearchPhrase();
}

// Takes the chip out of both the vector and the children, with no shifting and no callback;
// callers do those once they are finished.
void SearchBar::removeTag(SearchTag* tag)
{
    auto it = std::find(tags.begin(), tags.end(), tag);
    if (it == tags.end())
        return;
    tags.erase(it);
    remove(SmartReference<Control>(tag));
}

// Keeps the typed text and takes the focus, whereas clearSearchTags also empties the text and
// leaves the focus alone.
void SearchBar::removeAllTags()
{
    while (!tags.empty())
        removeTag(tags.back());
    rearrangeTextBox();
    if (changeFunction)
        changeFunction();
    setFocused();
}

void SearchBar::clearSearchTags()
{
    while (!tags.empty())
        removeTag(tags.back());
    searchText.clear();
    // Binding the value again makes the field show the emptied string.
    textBox->trackValue(searchText);
    textBox->setBounds(GUIRect(kRowStart, -8.0f, getBounds().getWidth(), 28.0f));
    if (changeFunction)
        changeFunction();
}

void SearchBar::processInputKey(const Input& input)
{
    const Input::Key keys[2] = {Input::Left, Input::Right};
    float* repeats[2] = {&leftScrollRepeat, &rightScrollRepeat};
    // A new press starts the long delay and a released key stops the repeat. A key that is merely
    // held falls through both tests, so its countdown keeps running.
    for (int i = 0; i < 2; ++i) {
        if (input.keys[keys[i]].pressed)
            *repeats[i] = kRepeatDelay;
        else if (!input.keys[keys[i]].down)
            *repeats[i] = -1.0f;
    }
}

void SearchBar::editStep()
{
    const GUIRect& field = textBox->getBounds();
    const float t = field.getX0();
    const float T = getFont().getStringWidth(textBox->getText());
    if (t > kMinFieldLeft && T + 8.0f > field.getWidth()) {
        // Moves the chips left by just the missing width. With the field from 200 to 380 and text
        // 190 wide, d is 18; the field then starts at 182 and is 198 wide, the text plus 8. At a
        // left edge of 60 the move is at most 4.
        const float d = T + 8.0f - field.getWidth();
        if (!tags.empty()) {
            for (SearchTag* tag : tags)
                searchBarShiftX(tag, -std::min(d, t - kMinFieldLeft));
            rearrangeTextBox();
        }
    }
    clearButton->setHidden(!*textBox->getText() && tags.empty());
    updateSearchList();
}

// The flag separates two meanings of an empty field. After "x", the first Backspace reports an
// empty filter and keeps the chips; the next one finds nothing pending and removes the rightmost
// chip.
void SearchBar::updateSearchList()
{
    const std::string text = textBox->getText();
    if (!trimSpaces(text).empty()) {
        textPending = true;
        if (typedTextFunction)
            typedTextFunction(text);
        return;
    }
    if (textPending) {
        if (typedTextFunction)
            typedTextFunction(text);
    } else if (!tags.empty()) {
        SearchTag* rightmost = tags[0];
        for (SearchTag* tag : tags)
            if (tag->getBounds().getX0() > rightmost->getBounds().getX0())
                rightmost = tag;
        handleRemoveTag(rightmost);
    }
    textPending = false;
}

void SearchBar::parseSearchPhrase()
{
    std::string phrase = trimSpaces(textBox->getText());
    std::vector<std::string> words;
    if (!splitWords) {
        words.push_back(phrase);
    } else {
        while (!phrase.empty()) {
            const size_t p = phrase.find(' ');
            // Words that begin with a bracket are dropped, but "a(b" stays. Without splitting, the
            // phrase becomes one chip, brackets included.
            const bool parenthesised = phrase[0] == '(';
            if (p != std::string::npos) {
                if (!parenthesised)
                    words.push_back(phrase.substr(0, p));
                // Skips a single space, so "red  car" also yields an empty word, which the loop
                // below ignores.
                phrase = phrase.substr(p + 1);
            } else {
                if (!parenthesised)
                    words.push_back(phrase);
                phrase.clear();
            }
        }
    }
    float x = std::max(kRowStart, tagsRight()) + (tags.empty() ? 0.0f : 2.0f);
    const Font& font = getFont();
    for (const std::string& word : words) {
        if (word.empty())
            continue;
        bool duplicate = false;
        // Chips made earlier in this loop are already in tags, so "red Red" gives one chip.
        for (const SearchTag* tag : tags)
            duplicate = duplicate || equalNoCase(tag->getText(), word);
        if (duplicate)
            continue;
        const float w = std::ceil(2.0f * font.getStringWidth("_") + font.getStringWidth(word.c_str()) +
                                  font.getStringWidth("_x_"));
        SmartReference<SearchTag> tag(new SearchTag(word));
        tag->setBounds(GUIRect(x, 1.0f, x + w, 19.0f));
        SearchTag* raw = tag.get();
        // Captures a plain pointer, because a counted reference stored inside the chip itself
        // would keep it alive for ever.
        tag->removeFunction = [this, raw] { handleRemoveTag(raw); };
        add(tag);
        tags.push_back(raw);
        x += w + 2.0f;
    }
    // From here an empty field counts as having no filter, so the next Backspace removes a chip.
    // The change callback runs even if the phrase added nothing.
    textPending = false;
    searchText.clear();
    textBox->trackValue(searchText);
    textBox->setBounds(GUIRect(x, -8.0f, getBounds().getWidth() - 20.0f, 28.0f));
    if (changeFunction)
        changeFunction();
    setFocused();
}

void SearchBar::handleRemoveTag(SearchTag* tag)
{
    if (!tag || std::find(tags.begin(), tags.end(), tag) == tags.end())
        return;
    // Measured before the removal, after which the chip may no longer exist.
    const float left = tag->getBounds().getX0();
    const float width = tag->getBounds().getWidth();
    for (SearchTag* other : tags)
        if (other->getBounds().getX0() > left)
            searchBarShiftX(other, -(width + 2.0f));
    removeTag(tag);
    // A row scrolled far left could end up out of sight. If the last chip now ends at 30, all
    // chips move right by 26 so that it ends at 56.
    if (!tags.empty() && tags.back()->getBounds().getX1() < kMinFieldLeft) {
        const float d = kMinFieldLeft - tags.back()->getBounds().getX1();
        for (SearchTag* other : tags)
            searchBarShiftX(other, d);
    }
    rearrangeTextBox();
    if (changeFunction)
        changeFunction();
    setFocused();
}

void SearchBar::scrollHorizontal(bool right)
{
    if (tags.empty())
        return;
    const float t = textBox->getBounds().getX0();
    const float f = tags.front()->getBounds().getX0();
    float s;
    if (right) {
        if (t <= 31.0f)
            return;
        // Moves the row left 5 points at a time, with a shorter last step: from 58 it moves 2 and
        // stops at 56.
        s = std::max(-5.0f, kMinFieldLeft - t);
    } else {
        // The exact comparison works because the last step is the remaining distance: from 23 it
        // adds 3 and lands on 26.
        if (f == kRowStart)
            return;
        s = std::min(5.0f, kRowStart - f);
    }
    float widths = 0.0f;
    for (const SearchTag* tag : tags)
        widths += tag->getBounds().getWidth();
    const float W = getBounds().getWidth();
    // An unscrolled row that fits beside the text has nothing to reveal. A row that is already
    // shifted may still move.
    if (f == kRowStart && W - 20.0f > widths + 2.0f + getFont().getStringWidth(textBox->getText()))
        return;
    for (SearchTag* tag : tags)
        searchBarShiftX(tag, s);
    GUIRect field = textBox->getBounds();
    field.shift(s, 0.0f);
    // Shifting moved both edges, so the right one is set back to the clear button.
    field = GUIRect(field.getX0(), field.getY0(), W - 20.0f, field.getY1());
    textBox->setBounds(field);
}

}  // namespace qorv
