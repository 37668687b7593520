/*
 * Builds and drives two shared modal windows, one for colour and one for grayscale, that edit the
 * colour of one active well. Input on the bars, blocks, swatches and entry boxes becomes a hue,
 * saturation and value triple that goes through setHSV, which stores it, writes it to the well and
 * then redraws the controls from it. The active well, the shown flags, both windows and the
 * application's hooks live in one function-local state that the static methods share. A session
 * starts in pickerShow, which picks the window by the well's kind, and showPickerWindow takes a
 * copy of the well's colours. Cancel, Escape and closing the frame put that copy back, while OK
 * keeps what is already in the well, and pickerHide then ends the session.
 */
#include "gui/PickerWindow.h"

#include "app/Input.h"
#include "app/KeyBind.h"
#include "app/Preferences.h"
#include "core/Log.h"
#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/ImageBox.h"
#include "gui/ListBox.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "gui/UIFrame.h"
#include "image/ColorSpace.h"
#include "rux/src/Mat.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace qorv {

namespace {

// The session is shared by both windows. The shown flags are kept apart from the window references
// because pickerShow can mark a picker as shown without a window existing.
struct PickerState {
    // Not owned. The sampler and frame callbacks hold the well's raw pointer too, and compare it
    // with this one before they read through it, so a callback for an earlier well does nothing.
    ColorPicker* active = nullptr;
    bool colorShown = false;
    bool grayShown = false;
    SmartReference<PickerWindow> colorWindow;
    SmartReference<PickerWindow> grayWindow;
    PickerWindowHooks hooks;
};

PickerState& pickerState()
{
    // Built on first use, so setHooks can be called before this file's other statics matter, and
    // both windows see the same object.
    static PickerState s;
    return s;
}

constexpr float kPickerSwatchSize = 14.0f;
// One point more than the swatch size, which leaves a one-point gap between neighbours.
constexpr float kPickerSwatchStep = 15.0f;
// The grayscale column spans y = 10 to 244, and 234 / 11 = 21.2727, one share for each step from
// 0.0 to 1.0 in tenths.
constexpr float kPickerBlockHeight = 21.272728f;

// A window made only here: the constructor is protected so that the two shared windows
// stay the only ones.
class PickerWindowInstance : public PickerWindow {
public:
    // The controls are built after the base constructor has run, because initGUI ends by sizing
    // the window from the default width and height set there.
    explicit PickerWindowInstance(bool grayscale) : PickerWindow(grayscale) { initGUI(); }
};

// Accepts null, so the same refresh code works for boxes that one of the two windows does not
// have. Alpha is fixed at 1.
void pickerSetBoxColor(ImageBox* box, const float* rgb)
{
    if (box)
        box->getBounds().setColor(rgb[0], rgb[1], rgb[2], 1.0f);
}

// Centres a cursor on (x, y) of the window, floored to whole points.
void pickerPlaceCursor(ImageBox* cursor, float x, float y)
{
    if (!cursor)
        return;
    const float w = cursor->getBounds().getWidth(), h = cursor->getBounds().getHeight();
    // For an 11-point cursor centred on x = 18, 18 - 5.5 = 12.5, which floors to 12.
    cursor->setBounds(GUIRect::fromXYWH(std::floor(x - w * 0.5f), std::floor(y - h * 0.5f), w, h));
}

}  // namespace

// Replaces the whole set. A hook may be left empty: the code here tests each one before calling
// it.
void PickerWindow::setHooks(PickerWindowHooks hooks) { pickerState().hooks = std::move(hooks); }

PickerWindow::PickerWindow(bool grayscale) : Window(grayscale ? "Grayscale Picker" : "Color Picker"), mGrayscale(grayscale)
{
    // The id is also the key under which the show and hide hooks and UIFrame::getFrame know the
    // window.
    setId(grayscale ? kGrayscaleId : kColorId);
    setModal();
    // The minimum equals the default size because the controls sit at fixed coordinates, reaching
    // x = 490 and y = 296 in colour, and x = 216 and y = 244 in grayscale.
    const float w = grayscale ? 226.0f : 500.0f, h = grayscale ? 253.0f : 305.0f;
    setMinimumWidth(w);
    setMinimumHeight(h);
    setDefaultWidth(w);
    setDefaultHeight(h);
}

// Makes the window on the first call and returns the same one afterwards. The shared reference
// keeps it alive, so the returned pointer holds until freePickerWindow drops that reference.
PickerWindow* PickerWindow::allocColorPickerWindow()
{
    PickerState& s = pickerState();
    if (!s.colorWindow)
        s.colorWindow = new PickerWindowInstance(false);
    return s.colorWindow.get();
}

PickerWindow* PickerWindow::allocGrayscalePickerWindow()
{
    PickerState& s = pickerState();
    if (!s.grayWindow)
        s.grayWindow = new PickerWindowInstance(true);
    return s.grayWindow.get();
}

// Drops the two shared references and nothing else: the active well and the shown flags stay as
// they are, since ending a session is the work of pickerHide. A later alloc call builds a new
// window.
void PickerWindow::freePickerWindow()
{
    PickerState& s = pickerState();
    s.colorWindow = nullptr;
    s.grayWindow = nullptr;
}

// Label and box come from one rectangle: the label moves down a point to line up with the text,
// the box moves right by shift and keeps the width. With x from 354 to 409 and a shift of 16, the
// box spans 370 to 425. The box works on value itself: the change callbacks read that member after
// an edit, and refreshEntryTexts turns it back into text, so it has to live as long as the box.
template <typename T>
void PickerWindow::addEntry(SmartReference<TextBox>& box, const char* label, GUIRect labelRect, float shift, T& value)
{
    SmartReference<Text> text(new Text(label));
    GUIRect down = labelRect;
    down.shift(0.0f, -1.0f);
    text->setBounds(down);
    add(SmartReference<Control>(text.get()));
    box = new TextBox();
    box->trackValue(value);
    GUIRect entry = labelRect;
    entry.shift(shift, 0.0f);
    box->setBounds(entry);
    add(SmartReference<Control>(box.get()));
}

// The given y belongs to the top row, and y grows upwards, so lower rows subtract from it. The
// resulting order, column first, is the one that saveSwatch and the loop over the preferences in
// initGUI rely on when they index the boxes.
void PickerWindow::placeSwatches(SmartReference<ImageBox>* boxes, int32_t count, float x, float y, bool sampleDrag)
{
    // Column by column, each from the top row down.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t column = i / int32_t(PickerSwatches::kRows), row = i % int32_t(PickerSwatches::kRows);
        boxes[i] = new ImageBox(true);
        boxes[i]->setDragSamples(sampleDrag);
        boxes[i]->setsRGBDisplay(true);
        boxes[i]->setBounds(GUIRect::fromXYWH(x + kPickerSwatchStep * float(column), y - kPickerSwatchStep * float(row),
                                              kPickerSwatchSize, kPickerSwatchSize));
        // The click callback is stored in the box itself, so it captures a plain pointer; a
        // counted reference there would keep the box alive for good.
        ImageBox* box = boxes[i].get();
        box->onClick = [this, box]() {
            float rgb[4];
            // The swatch's colour is kept nowhere but in its bounds, where pickerSetBoxColor gave
            // all corners the same one, so reading a single corner is enough. It is a display
            // colour, hence pickDisplayColor and not pickLinearColor.
            box->getBounds().getColorCorner(GUIRect::BottomLeft, rgb[0], rgb[1], rgb[2], rgb[3]);
            pickDisplayColor(rgb);
        };
        add(SmartReference<Control>(box));
    }
}

// Builds the controls for one kind of window. Members that belong to the other kind stay null,
// which is why the refresh code tests them before use.
void PickerWindow::initGUI()
{
    const bool gray = mGrayscale;
    auto makeBox = [this](SmartReference<ImageBox>& box, const char* image, GUIRect rect, bool frame) {
        box = new ImageBox(false);
        if (image)
            box->setImage(GUIDraw::createTexture(image, 0, 1));
        box->setDrawFrame(frame);
        box->setBounds(rect);
        add(SmartReference<Control>(box.get()));
    };
    if (!gray) {
        makeBox(square, "colorpickergamma.tga", GUIRect(10, 40, 266, 296), false);
        square->setsRGBDisplay(true);
        // The location is a fraction of the box: u becomes the saturation and v the value.
        // pickerUpdateGUIFromColor multiplies them by width and height again to place the cursor,
        // so the two must stay in step.
        square->onSample = [this]() {
            float u, v;
            square->getLastSampleLocation(u, v);
            editSquare(u, v);
        };
        makeBox(hueBar, "colorpickerhue.tga", GUIRect(276, 40, 292, 296), true);
        hueBar->onSample = [this]() {
            float u, v;
            hueBar->getLastSampleLocation(u, v);
            editHueBar(v);
        };
        makeBox(saturationBar, nullptr, GUIRect(302, 40, 318, 296), true);
        saturationBar->onSample = [this]() {
            float u, v;
            saturationBar->getLastSampleLocation(u, v);
            editSaturationBar(v);
        };
    } else {
        makeBox(grayBlocks, nullptr, GUIRect(10, 10, 26, 244), false);
        grayBlocks->onSample = [this]() {
            float u, v;
            grayBlocks->getLastSampleLocation(u, v);
            editGrayBlock(v);
        };
    }
    makeBox(valueBar, nullptr, gray ? GUIRect(36, 10, 52, 244) : GUIRect(328, 40, 344, 296), true);
    valueBar->onSample = [this]() {
        float u, v;
        valueBar->getLastSampleLocation(u, v);
        editValueBar(v);
    };
    // A drag reports many samples but ends once, and the well hears of that end through
    // onSampleFinished. The well is looked up when the drag ends, not captured, because the window
    // outlives any one session and serves many wells.
    for (ImageBox* bar : {square.get(), hueBar.get(), saturationBar.get(), valueBar.get(), grayBlocks.get()})
        if (bar)
            bar->onSampleEnd = []() {
                if (ColorPicker* well = getActiveSwatch())
                    well->onSampleFinished(well);
            };

    // Used by both windows: it marks the point in the colour square, or the current block in the
    // grayscale column.
    makeBox(squareCursor, "colorpickercursor.tga", GUIRect::fromXYWH(0, 0, 11, 11), false);
    squareCursor->setAlphaBlend(true);
    // The cursor lies over the control it marks, so it must not take the mouse; otherwise a press
    // on it would not reach the square or bar below.
    squareCursor->setPickable(false);
    // In the colour window the cursors 0, 1 and 2 belong to hue, saturation and value. The
    // grayscale window has just the value bar, and its cursor is number 0.
    for (int i = 0; i < (gray ? 1 : 3); ++i) {
        makeBox(barCursors[i], "colorpickerslidercursor.tga", GUIRect::fromXYWH(0, 0, 24, 7), false);
        barCursors[i]->setAlphaBlend(true);
        barCursors[i]->setPickable(false);
    }

    const GUIRect current = gray ? GUIRect(62, 217.5f, 132, 244) : GUIRect(354, 269.5f, 414, 296);
    makeBox(currentBox, nullptr, current, true);
    currentBox->setsRGBDisplay(true);
    // The starting colour sits directly under the current one with the same size: in the colour
    // window the current box spans y = 269.5 to 296 and this one 243 to 269.5.
    GUIRect previous = current;
    previous.shift(0.0f, -current.getHeight());
    makeBox(previousBox, nullptr, previous, true);
    previousBox->setsRGBDisplay(true);
    previousBox->onClick = [this]() {
        // Revert: back to the first colour the well had when the picker opened.
        if (!mStartColors.empty() && getActiveSwatch()) {
            // Goes through the same steps as a sampled colour, so the picker stays open and
            // editing can go on from here. Unlike revert, it applies one colour to the well and
            // does not call onCancel.
            const float rgb[3] = {mStartColors[0].x, mStartColors[0].y, mStartColors[0].z};
            pickerUpdateFromColor(rgb);
            pickerUpdateColor();
            pickerUpdateGUIFromColor();
        }
    };

    if (!gray) {
        similarButton = new Button("Similar");
        similarButton->setBounds(GUIRect(354, 211, 414, 231));
        similarButton->callback = [this]() { similar(); };
        add(SmartReference<Control>(similarButton.get()));
        placeSwatches(variationBoxes, PickerColorModel::kVariationCount, 354, 193, false);
    }
    saveButton = new Button("Save");
    saveButton->setBounds(gray ? GUIRect(156, 159, 216, 177) : GUIRect(430, 211, 490, 231));
    saveButton->callback = [this]() { saveSwatch(); };
    add(SmartReference<Control>(saveButton.get()));
    samplerToggle = new Button();
    samplerToggle->setIcon(GUIDraw::createTexture("togglescreensampler.tga", 0, 1));
    samplerToggle->setBounds(gray ? GUIRect(196, 56, 216, 76) : GUIRect(10, 10, 30, 30));
    samplerToggle->setTooltip("colorpicker_togglescreensampler", false);
    samplerToggle->callback = [this]() { toggleScreenSampler(); };
    add(SmartReference<Control>(samplerToggle.get()));
    // Both lists stay hidden until a well asks for them (setGUI).
    fromList = new ListBox();
    fromList->addItem("All Layers", uint64_t(0));
    fromList->addItem("Current Layer", uint64_t(1));
    fromList->addItem("Current Group", uint64_t(2));
    fromList->setBounds(gray ? GUIRect(62, 33, 216, 53) : GUIRect(40, 10, 180, 30));
    fromList->setTooltip("colorpicker_fromlist", false);
    fromList->setHidden(true);
    fromList->selectCallback = [this]() {
        uint64_t id = 0;
        // getSelectedItemID returns false when there is no selection to report, and then the
        // sampling scope is left alone.
        if (fromList->getSelectedItemID(id) && pickerState().hooks.setSamplingScope)
            pickerState().hooks.setSamplingScope(uint32_t(id));
    };
    add(SmartReference<Control>(fromList.get()));
    mapList = new ListBox();
    mapList->setBounds(gray ? GUIRect(62, 10, 216, 30) : GUIRect(290, 10, 418, 30));
    mapList->setTooltip("colorpicker_maplist", false);
    mapList->setHidden(true);
    mapList->selectCallback = [this]() { refreshSourceChannel(); };
    add(SmartReference<Control>(mapList.get()));
    placeSwatches(swatchBoxes, int32_t(PickerSwatches::kColumns * PickerSwatches::kRows), gray ? 156.0f : 430.0f,
                  gray ? 143.0f : 193.0f, true);
    // The boxes are numbered column by column but the preferences are stored row by row. Column 2,
    // row 1 is box 2 * kRows + 1 and reads colour 2 + kColumns * 1.
    uint32_t slot = 0;
    for (int32_t column = 0; column < int32_t(PickerSwatches::kColumns); ++column)
        for (int32_t row = 0; row < int32_t(PickerSwatches::kRows); ++row, ++slot) {
            const float* c = Preferences::Global.pickerSwatchColors.colors[column + int32_t(PickerSwatches::kColumns) * row];
            pickerSetBoxColor(swatchBoxes[slot].get(), c);
        }

    if (!gray) {
        addEntry(hexBox, "#:", GUIRect(354, 104, 409, 122), 16.0f, mHexEntry);
        addEntry(redBox, "R:", GUIRect(354, 80, 394, 98), 16.0f, mRedEntry);
        addEntry(greenBox, "G:", GUIRect(354, 60, 394, 78), 16.0f, mGreenEntry);
        addEntry(blueBox, "B:", GUIRect(354, 40, 394, 58), 16.0f, mBlueEntry);
        addEntry(hueBox, "H (\xc2\xb0):", GUIRect(416, 80, 456, 98), 34.0f, mHueEntry);
        addEntry(saturationBox, "S (%):", GUIRect(416, 60, 456, 78), 34.0f, mSaturationEntry);
        addEntry(valueBox, "V (%):", GUIRect(416, 40, 456, 58), 34.0f, mValueEntry);
        // An edit changes one member, and the other two still hold what the last refresh put
        // there, so the three together form a complete colour. The HSV callback below works the
        // same way.
        auto rgbChanged = [this]() { editRGB(mRedEntry, mGreenEntry, mBlueEntry); };
        redBox->changeCallback = rgbChanged;
        greenBox->changeCallback = rgbChanged;
        blueBox->changeCallback = rgbChanged;
        auto hsvChanged = [this]() { editHSV(mHueEntry, mSaturationEntry, mValueEntry); };
        hueBox->changeCallback = hsvChanged;
        saturationBox->changeCallback = hsvChanged;
        valueBox->changeCallback = hsvChanged;
    } else {
        addEntry(hexBox, "#:", GUIRect(62, 159, 117, 177), 16.0f, mHexEntry);
        addEntry(greenBox, "G:", GUIRect(62, 125, 102, 143), 16.0f, mGreenEntry);
        addEntry(valueBox, "V:", GUIRect(62, 95, 102, 113), 16.0f, mValueEntry);
        greenBox->changeCallback = [this]() { editGray(mGreenEntry); };
        valueBox->changeCallback = [this]() { editGrayValue(mValueEntry); };
    }
    // Keeps the low 24 bits, so a longer entry such as 1FF8000 is read as FF8000.
    hexBox->changeCallback = [this]() { editHex(uint32_t(int32_t(mHexEntry)) & 0xFFFFFFu); };

    cancelButton = new Button("Cancel");
    cancelButton->callback = [this]() { cancel(); };
    add(SmartReference<Control>(cancelButton.get()));
    okButton = new Button("OK");
    okButton->callback = [this]() { accept(); };
    add(SmartReference<Control>(okButton.get()));
    // Has to come after both buttons exist, because setBounds leaves without placing anything
    // while either is null.
    setBounds(GUIRect(0, 0, getDefaultWidth(), getDefaultHeight()));
    pickerUpdateGUIFromColor();
}

// Only Cancel and OK are placed here. They keep 10 points from the right edge, so they follow the
// width, while y is fixed to the default layout. At the colour window's 500 points, x = 500 - 60 -
// 10 = 430, Cancel starts at y = 291 - 40 = 251 and OK at 276, which puts its top at 296, level
// with the bars.
void PickerWindow::setBounds(const GUIRect& rect)
{
    Window::setBounds(rect);
    if (!cancelButton || !okButton)
        return;
    const float w = 60.0f, h = 20.0f;
    const float x = rect.getWidth() - w - 10.0f;
    const float y = (mGrayscale ? 239.0f : 291.0f) - 2.0f * h;
    cancelButton->setBounds(GUIRect::fromXYWH(x, y, w, h));
    okButton->setBounds(GUIRect::fromXYWH(x, y + h + 5.0f, w, h));
}

// Loads mHSV from a linear colour and touches neither the well nor the controls. In grayscale only
// the red component counts, and its reading depends on the active well's linearGrayscale, so the
// well has to be made active before this is called.
void PickerWindow::pickerUpdateFromColor(const float* linearRGB)
{
    if (mGrayscale) {
        const ColorPicker* well = getActiveSwatch();
        mHSV = PickerHSV{0.0f, 0.0f,
                         PickerColorModel::grayscaleValueFromWell(linearRGB[0], well && well->linearGrayscale)};
        return;
    }
    mHSV = PickerColorModel::hsvFromLinear(linearRGB);
}

// The opposite direction: turns mHSV into the well's colour and writes it.
void PickerWindow::pickerUpdateColor()
{
    ColorPicker* well = getActiveSwatch();
    if (!well)
        return;
    float rgb[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (mGrayscale) {
        rgb[0] = rgb[1] = rgb[2] = PickerColorModel::grayscaleWellFromValue(mHSV.value, well->linearGrayscale);
    } else {
        PickerColorModel::linearFromHSV(mHSV, rgb);
    }
    const vec4 now = well->getColor();
    // An unchanged colour is not written again, which also spares the undo tag. When the well's
    // values disagree, the write happens even if the colour reported matches, since it is what
    // brings them all to one colour.
    if (!well->valuesAgree() || now.x != rgb[0] || now.y != rgb[1] || now.z != rgb[2]) {
        well->setColor(rgb, true);
        well->applyUndoTag();
    }
}

void PickerWindow::refreshEntryTexts()
{
    // The box being typed in keeps its text; it takes the value when the edit ends.
    for (TextBox* box : {hexBox.get(), redBox.get(), greenBox.get(), blueBox.get(), hueBox.get(),
                         saturationBox.get(), valueBox.get()})
        if (box && !box->hasFocus(false))
            box->valueToText();
}

// Redraws the controls from mHSV without writing to the well. Entries, gradients and cursors are
// all derived here, so code that changes mHSV must call this to keep the window consistent.
void PickerWindow::pickerUpdateGUIFromColor()
{
    float rgb[3];
    if (mGrayscale) {
        mHSV.hue = mHSV.saturation = 0.0f;
        const float v = mHSV.value;
        // A value of 0.5 gives 50 percent and 127.5, which rounds to 128, hence hex 808080. A
        // typed percentage is not limited, so 150 gives 383; the clamp below brings that to 255,
        // as a larger factor would carry from one hex byte into the next.
        mValueEntry = int32_t(std::lround(100.0f * v));
        mGreenEntry = mRedEntry = mBlueEntry = int32_t(std::lround(255.0f * v));
        mHexEntry = ValueTracker::HexInt(std::clamp(mGreenEntry, 0, 255) * 0x10101);
        rgb[0] = rgb[1] = rgb[2] = v;
        pickerSetBoxColor(currentBox.get(), rgb);
        // The value bar runs from black at the bottom to white at the top, the scale its
        // cursor moves on.
        if (valueBar) {
            GUIRect& b = valueBar->getBounds();
            b.setColor(0.0f, 0.0f, 0.0f, 1.0f);
            b.setColorCorner(GUIRect::TopLeft, 1.0f, 1.0f, 1.0f, 1.0f);
            b.setColorCorner(GUIRect::TopRight, 1.0f, 1.0f, 1.0f, 1.0f);
        }
        // The cursor goes to the middle of its block: x = 18 is the centre of the column from 10
        // to 26, and block 5 gives y = 10 + 21.2727 * 5.5 = 127.
        const int32_t block = PickerColorModel::grayscaleBlockOf(v);
        pickerPlaceCursor(squareCursor.get(), 18.0f, 10.0f + kPickerBlockHeight * (float(block) + 0.5f));
        if (valueBar)
            pickerPlaceCursor(barCursors[0].get(), valueBar->getBounds().getCenterX(),
                              valueBar->getBounds().getY0() + v * valueBar->getBounds().getHeight());
        refreshEntryTexts();
        return;
    }
    mEntries = PickerColorModel::entriesFromHSV(mHSV);
    mRedEntry = mEntries.red;
    mGreenEntry = mEntries.green;
    mBlueEntry = mEntries.blue;
    mHueEntry = mEntries.hue;
    mSaturationEntry = mEntries.saturation;
    mValueEntry = mEntries.value;
    mHexEntry = ValueTracker::HexInt(int32_t(mEntries.hex));
    refreshEntryTexts();
    PickerColorModel::displayFromHSV(mHSV, rgb);
    pickerSetBoxColor(currentBox.get(), rgb);
    // The current hue at full saturation and value. It colours the square's right corners while
    // the left ones stay white, so saturation grows to the right as u does in editSquare.
    float pure[3];
    PickerColorModel::displayFromHSV(PickerHSV{mHSV.hue, 1.0f, 1.0f}, pure);
    if (square) {
        GUIRect& b = square->getBounds();
        b.setColor(1.0f, 1.0f, 1.0f, 1.0f);
        b.setColorCorner(GUIRect::TopRight, pure[0], pure[1], pure[2], 1.0f);
        b.setColorCorner(GUIRect::BottomRight, pure[0], pure[1], pure[2], 1.0f);
    }
    // Each bar shows what moving its own component would give with the other two held. Here the
    // bottom is the gray of the current value, saturation 0, and the top is full saturation.
    if (saturationBar) {
        float top[3];
        PickerColorModel::displayFromHSV(PickerHSV{mHSV.hue, 1.0f, mHSV.value}, top);
        GUIRect& b = saturationBar->getBounds();
        b.setColor(mHSV.value, mHSV.value, mHSV.value, 1.0f);
        b.setColorCorner(GUIRect::TopLeft, top[0], top[1], top[2], 1.0f);
        b.setColorCorner(GUIRect::TopRight, top[0], top[1], top[2], 1.0f);
    }
    // Same idea for the value: black at the bottom, and at the top the current hue and saturation
    // at full value.
    if (valueBar) {
        float top[3];
        PickerColorModel::displayFromHSV(PickerHSV{mHSV.hue, mHSV.saturation, 1.0f}, top);
        GUIRect& b = valueBar->getBounds();
        b.setColor(0.0f, 0.0f, 0.0f, 1.0f);
        b.setColorCorner(GUIRect::TopLeft, top[0], top[1], top[2], 1.0f);
        b.setColorCorner(GUIRect::TopRight, top[0], top[1], top[2], 1.0f);
    }
    if (square) {
        const ColorPicker* well = getActiveSwatch();
        const bool agree = !well || well->valuesAgree();
        const GUIRect& b = square->getBounds();
        // When the well's values differ there is no single point to mark. A fraction of -1 puts
        // the cursor a full size away from the square, at x = 10 - 256 = -246 and y = 40 - 256 =
        // -216, outside the window.
        const float s = agree ? mHSV.saturation : -1.0f, v = agree ? mHSV.value : -1.0f;
        pickerPlaceCursor(squareCursor.get(), b.getX0() + s * b.getWidth(), b.getY0() + v * b.getHeight());
    }
    // Brings the three components to the 0 to 1 scale of the bars. Hue 120 is a third of the way
    // up: 40 + 256 / 3 = 125.3.
    const float barValues[3] = {mHSV.hue / 360.0f, mHSV.saturation, mHSV.value};
    ImageBox* bars[3] = {hueBar.get(), saturationBar.get(), valueBar.get()};
    for (int i = 0; i < 3; ++i)
        if (bars[i])
            pickerPlaceCursor(barCursors[i].get(), bars[i]->getBounds().getCenterX(),
                              bars[i]->getBounds().getY0() + barValues[i] * bars[i]->getBounds().getHeight());
    // Recomputed at each refresh from the current colour and the seed. The seed changes only in
    // similar.
    PickerColorModel::variations(mHSV, mVariationSeed, mVariations);
    for (int32_t i = 0; i < PickerColorModel::kVariationCount; ++i)
        pickerSetBoxColor(variationBoxes[i].get(), mVariations[i]);
}

// The common path for edits. mHSV comes first because both calls read it, and the well is written
// before the redraw because the square's cursor depends on whether the well's values agree.
void PickerWindow::setHSV(const PickerHSV& hsv)
{
    mHSV = hsv;
    pickerUpdateColor();
    pickerUpdateGUIFromColor();
}

// The components not being edited are taken from mHSV and not worked out again from the well's
// RGB. Dragging the value down to black and up again therefore keeps the hue and saturation, which
// black itself could not give back.
void PickerWindow::editSquare(float u, float v) { setHSV(PickerHSV{mHSV.hue, u, v}); }
void PickerWindow::editHueBar(float v) { setHSV(PickerHSV{v * 360.0f, mHSV.saturation, mHSV.value}); }
void PickerWindow::editSaturationBar(float v) { setHSV(PickerHSV{mHSV.hue, v, mHSV.value}); }
void PickerWindow::editValueBar(float v) { setHSV(PickerHSV{mHSV.hue, mHSV.saturation, v}); }
void PickerWindow::editGrayBlock(float v) { setHSV(PickerHSV{0.0f, 0.0f, PickerColorModel::grayscaleBlockValue(v)}); }
void PickerWindow::editHex(uint32_t hex) { setHSV(PickerColorModel::hsvFromHex(hex)); }

void PickerWindow::editRGB(int32_t red, int32_t green, int32_t blue)
{
    PickerHSV hsv = PickerColorModel::hsvFromRGBEntries(red, green, blue);
    mRedEntry = red, mGreenEntry = green, mBlueEntry = blue;
    setHSV(hsv);
}

void PickerWindow::editHSV(int32_t hue, int32_t saturation, int32_t value)
{
    PickerHSV hsv = PickerColorModel::hsvFromHSVEntries(hue, saturation, value);
    setHSV(hsv);
}

void PickerWindow::editGrayValue(int32_t percent) { setHSV(PickerHSV{0.0f, 0.0f, float(percent) / 100.0f}); }

void PickerWindow::editGray(int32_t gray)
{
    int32_t r = gray, g = gray, b = gray;
    setHSV(PickerColorModel::hsvFromRGBEntries(r, g, b));
}

// Without an active well mHSV stays as it is, so the window never shows a colour that had nowhere
// to go.
void PickerWindow::pickLinearColor(const float* linearRGB)
{
    if (!getActiveSwatch())
        return;
    pickerUpdateFromColor(linearRGB);
    pickerUpdateColor();
    pickerUpdateGUIFromColor();
}

// Entry for sampler results. They are dropped while this kind of window is not marked as shown, so
// a late result cannot change a well behind a hidden picker.
void PickerWindow::setPreviewColor(const float* linearRGB)
{
    const PickerState& s = pickerState();
    if (!(mGrayscale ? s.grayShown : s.colorShown))
        return;
    pickLinearColor(linearRGB);
}

// Fits the shared window to one well's options. It runs each time a well is shown, because the
// lists and sampler settings may still be those of the previous well.
void PickerWindow::setGUI(const ColorPicker::ColorPickerOptions& options)
{
    const PickerWindowHooks& hooks = pickerState().hooks;
    if (fromList) {
        fromList->setHidden(!options.showFromList);
        fromList->setEnabled(options.showFromList);
        fromList->selectItemByID(hooks.samplingScope ? hooks.samplingScope() : 0u, false);
    }
    if (mapList) {
        mapList->setHidden(!options.showMapList);
        mapList->setEnabled(options.showMapList);
        mapList->clearItems();
        if (options.showMapList) {
            // Beside the scope list the channel list starts at x = 190, past that list's end at
            // 180; alone it takes the place at 40. The grayscale window gives each list its own
            // row, so nothing moves there.
            if (!mGrayscale)
                mapList->setBounds(options.showFromList ? GUIRect(190, 10, 344, 30) : GUIRect(40, 10, 194, 30));
            // "Match" samples the channel the well edits.
            mapList->addItem("Match", uint64_t(uint32_t(options.channel)));
            const uint32_t channels = getGlobalAvailableChannels();
            for (int32_t c = 0; c < 24; ++c) {
                // One bit per channel: a mask of 5 lists channels 0 and 2. A channel without a
                // name from the hook appears under its number, such as "Channel 7".
                if (!(channels & (1u << c)))
                    continue;
                const char* name = hooks.channelName ? hooks.channelName(c) : nullptr;
                const std::string text = name ? std::string(name) : "Channel " + std::to_string(c);
                mapList->addItem(text.c_str(), uint64_t(c));
            }
            mapList->selectItem(0, false);
        }
    }
    // Both start at the well's channel. A later choice in the list moves only the source, and the
    // target stays what the well edits.
    sSourceChannel = sTargetChannel = options.channel;
    sDefaultSourceType = options.useMaterialSource ? 0u : 1u;
    if (samplerToggle)
        samplerToggle->setLit(sFullScreenSampling);
}

void PickerWindow::refreshSourceChannel()
{
    uint64_t id = 0;
    if (!mapList || !mapList->getSelectedItemID(id))
        return;
    // Undoes the widening in setGUI: a channel of -1 is stored as the id 4294967295 and becomes -1
    // again here.
    sSourceChannel = int32_t(uint32_t(id));
    if (pickerState().hooks.samplerSourceChannel)
        pickerState().hooks.samplerSourceChannel(getRequestedSourceChannel());
}

uint32_t PickerWindow::getGlobalAvailableChannels()
{
    const PickerWindowHooks& hooks = pickerState().hooks;
    uint32_t channels = 0;
    // With no project to ask, or when the hook reports failure, all 24 channels are offered.
    // Otherwise bit 1 is masked out: a project mask of 7 becomes 5.
    if (!hooks.projectChannels || !hooks.projectChannels(channels))
        return 0xFFFFFFu;
    // A project's normals are not colours to pick.
    return channels & 0xFFFFFFu & ~(1u << 1);
}

void PickerWindow::toggleScreenSampler()
{
    if (!isColorPickerActive())
        return;
    // A press while full-screen sampling is on, however it was turned on, ends it and drops a
    // pending single pick.
    if (sFullScreenSampling) {
        sSingleShotFullScreen = false;
        forceFullScreenMode(false);
        return;
    }
    // Marks the mode as lasting for one pick. samplerSelect ends it after that pick, and until
    // then globalInputKey ignores Ctrl, whose release would otherwise switch it off.
    sSingleShotFullScreen = true;
    forceFullScreenMode(true);
}

void PickerWindow::startSampler(ColorPicker* well)
{
    const PickerWindowHooks& hooks = pickerState().hooks;
    if (!hooks.startSampler)
        return;
    PickerSamplerRun run;
    run.sourceChannel = getRequestedSourceChannel();
    // A well without a target channel has a negative one, and the sampler is then given channel 2.
    run.targetChannel = getTargetChannel() < 0 ? 2 : getTargetChannel();
    run.sourceType = sDefaultSourceType;
    run.description = well->targetDescription;
    // The callbacks keep the raw well pointer and may arrive after the session has moved on.
    // samplerSelect and samplerCancel compare it with the active well before using it.
    run.select = [well] { samplerSelect(well, true); };
    run.preview = [well] { samplerSelect(well, false); };
    run.cancel = [well] { samplerCancel(well); };
    if (!hooks.startSampler(run))
        Log::warning("The screen colour sampler could not start for the picker");
}

// Handles both hovering and picking: pick is false for a preview, which only updates the colour,
// and true for a real pick, which also settles the sampler's mode.
void PickerWindow::samplerSelect(ColorPicker* well, bool pick)
{
    PickerState& s = pickerState();
    if (!well || well != s.active)
        return;
    float rgb[3];
    if (s.hooks.samplerResult && s.hooks.samplerResult(getRequestedSourceChannel(), rgb)) {
        const bool gray = well->getGrayscale();
        PickerWindow* window = (gray ? s.grayWindow : s.colorWindow).get();
        // The encoding applies only to a single-shot pick for a grayscale well. Previews and picks
        // made while Ctrl or Shift+P holds the mode on pass the sample through as read.
        if (window && gray && pick && sSingleShotFullScreen)
            for (float& c : rgb)
                c = ColorSpace::encode(c);
        if (window)
            window->setPreviewColor(rgb);
    }
    if (!pick)
        return;
    // Must run before the flags are cleared below. The toggle goes dark after a single-shot pick
    // and stays lit if the mode was turned on by key.
    for (PickerWindow* window : {s.colorWindow.get(), s.grayWindow.get()})
        if (window && window->samplerToggle)
            window->samplerToggle->setLit(sFullScreenSampling && !sSingleShotFullScreen);
    if (sSingleShotFullScreen) {
        // One pick was asked for: back to where the sampler read before.
        sSingleShotFullScreen = false;
        sFullScreenSampling = false;
        if (s.hooks.samplerSourceType)
            s.hooks.samplerSourceType(sDefaultSourceType);
    }
}

void PickerWindow::samplerCancel(ColorPicker* well)
{
    PickerState& s = pickerState();
    if (!well || well != s.active)
        return;
    cancelColorSampler();
    // cancelColorSampler hid the windows and stopped the sampler through pickerHide.
    s.active = nullptr;
}

// Installed as the frame's close callback with the well it was opened for. If another well has
// become active since, closing must not revert that one.
void PickerWindow::onCloseFrame(ColorPicker* well)
{
    PickerState& s = pickerState();
    if (!well || well != s.active)
        return;
    cancelColorSampler();
    s.active = nullptr;
}

// Restores the well and ends the session. The revert has to come before pickerHide, which clears
// the active well that revert works on. No undo hint is passed, unlike in cancel.
void PickerWindow::cancelColorSampler()
{
    PickerState& s = pickerState();
    ColorPicker* well = s.active;
    if (PickerWindow* window = well ? (well->getGrayscale() ? s.grayWindow : s.colorWindow).get() : nullptr)
        window->revert(nullptr);
    pickerHide();
}

// Puts back the colours copied by showPickerWindow. The well's onCancel runs even when no colour
// had changed, so it can be relied on as the signal that the session was cancelled.
void PickerWindow::revert(const char* undoHint)
{
    PickerState& s = pickerState();
    ColorPicker* well = s.active;
    if (!well)
        return;
    std::vector<vec4> now;
    well->getColors(now);
    // Comparing the sizes first also guards the loop: it indexes both lists only when they are
    // equally long, and stops at the first difference.
    bool differs = now.size() != mStartColors.size();
    for (size_t i = 0; !differs && i < now.size(); ++i)
        differs = now[i].x != mStartColors[i].x || now[i].y != mStartColors[i].y || now[i].z != mStartColors[i].z ||
                  now[i].w != mStartColors[i].w;
    if (differs && !mStartColors.empty())
        well->setColors(mStartColors, true);
    well->onCancel(well);
    if (undoHint && s.hooks.undoHint)
        s.hooks.undoHint(undoHint);
    if (s.hooks.forceHistory)
        s.hooks.forceHistory();
}

void PickerWindow::pickDisplayColor(const float* displayRGB) { setHSV(PickerColorModel::hsvFromDisplay(displayRGB)); }

// Changes the suggested variations only; the current colour and the well stay as they are.
void PickerWindow::similar()
{
    ++mVariationSeed;
    pickerUpdateGUIFromColor();
}

void PickerWindow::saveSwatch()
{
    float rgb[3];
    PickerColorModel::displayFromHSV(mHSV, rgb);
    // The returned slot counts row by row. Slot kColumns + 2 is row 1, column 2, and so belongs to
    // box 2 * kRows + 1.
    const uint32_t slot = PickerSwatches::save(Preferences::Global, rgb);
    // The boxes run column by column; the preferences row by row.
    const uint32_t column = slot % PickerSwatches::kColumns, row = slot / PickerSwatches::kColumns;
    pickerSetBoxColor(swatchBoxes[column * PickerSwatches::kRows + row].get(), rgb);
    const std::string path = Preferences::getPreferredPath();
    // Passing an error code keeps create_directories from throwing on a file system error. A
    // folder that could not be made shows up as a failed save, which is logged.
    std::error_code error;
    // On a first run the per-user folder may not exist yet; the colour must not be lost.
    if (!path.empty())
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    if (path.empty() || !Preferences::Global.save(path))
        Log::warning("The saved colour could not be written to the preferences file");
}

// Opens this window for a well, or closes it when it is already open for the same one. The well
// becomes active before its colour is read, because the grayscale conversion asks the active well
// how its values are stored.
void PickerWindow::showPickerWindow(ColorPicker* swatch)
{
    PickerState& s = pickerState();
    if (!swatch)
        return;
    bool& shown = mGrayscale ? s.grayShown : s.colorShown;
    if (s.active == swatch && shown) {
        // The well already edited here: its window toggles.
        shown = false;
        if (s.hooks.stopSampler)
            s.hooks.stopSampler();
        if (s.hooks.hide)
            s.hooks.hide(getId().c_str());
        return;
    }
    s.active = swatch;
    setGUI(swatch->options);
    // Taken before any edit can reach the well: this is what revert and a click on the previous
    // colour go back to. Opening again takes a new copy.
    swatch->getColors(mStartColors);
    const vec4 c = swatch->getColor();
    const float rgb[3] = {c.x, c.y, c.z};
    pickerUpdateFromColor(rgb);
    pickerUpdateGUIFromColor();
    float previous[3];
    if (mGrayscale) {
        previous[0] = previous[1] = previous[2] = mHSV.value;
    } else {
        PickerColorModel::displayFromHSV(mHSV, previous);
    }
    // Set here and not in the regular refresh, so it keeps showing the starting colour while the
    // current box follows the edits.
    pickerSetBoxColor(previousBox.get(), previous);
    startSampler(swatch);
    shown = true;
    if (s.hooks.show)
        s.hooks.show(getId().c_str(), this);
    // The user closing the picker's own frame cancels like Cancel does; hiding it does
    // not. A picker docked in the main frame leaves that frame's close alone.
    if (UIFrame* frame = UIFrame::getFrame(getId()); frame && frame != UIFrame::getMainFrame())
        frame->closeCallback = [swatch](Control*) { onCloseFrame(swatch); };
    if (sFullScreenSampling && s.hooks.samplerSourceType)
        s.hooks.samplerSourceType(2);
}

// Reverts first, since pickerHide clears the active well. This path passes an undo hint; Escape
// and closing the frame do not.
void PickerWindow::cancel()
{
    revert("Color Picker Revert");
    pickerHide();
}

// No colour is written here, because edits reach the well as they are made. The history is forced
// before onAccept runs.
void PickerWindow::accept()
{
    PickerState& s = pickerState();
    if (ColorPicker* well = s.active) {
        if (s.hooks.forceHistory)
            s.hooks.forceHistory();
        well->onAccept(well);
    }
    pickerHide();
}

// Does its drawing on top of the finished children, and leaves the matrix mode and stack as it
// found them.
void PickerWindow::drawSelfPost() const
{
    if (!mGrayscale)
        return;
    // The value blocks, opaque, from black at the bottom to white at the top; the block
    // cursor goes over them again. This runs after the children, in the parent's space:
    // the blocks and the cursor are placed in the window's own, so shift by its corner
    // as the children's drawing does.
    const int mode = rux::Mat::getMode();
    rux::Mat::setMode(rux::Mat::MODEL);
    // The offsets stand in the last four elements, where a column-major matrix keeps its
    // translation.
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, getBounds().getX0(), getBounds().getY0(), 0, 1};
    rux::Mat::push(shift);
    GUIDraw::setBlend(0);
    // Display grays, like the current colour box: block i shows the value it gives
    // (0.1 is #1a1a1a), not that value taken as linear light.
    GUIDraw::begin(nullptr, GUIDraw::FillSRGB);
    for (int32_t i = 0; i < PickerColorModel::kGrayscaleBlocks; ++i) {
        GUIRect block = GUIRect::fromXYWH(10.0f, 10.0f + kPickerBlockHeight * float(i), 16.0f, kPickerBlockHeight);
        const float g = float(i) / 10.0f;
        block.setColor(g, g, g, 1.0f);
        GUIDraw::rect(block);
    }
    GUIDraw::end();
    // The blocks are drawn without blending, but the cursor image has transparent parts, so
    // blending is turned back on before it is drawn. It still lies inside the pushed shift.
    GUIDraw::setBlend(GUIDraw::BlendPremultiplied);
    if (squareCursor)
        squareCursor->drawSelf();
    // The pop acts on the current mode's stack, so the model mode is selected again before it in
    // case drawing the cursor changed the mode.
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::pop();
    rux::Mat::setMode(mode);
}

// Starts a session for a well. The other kind's window and any running sampler are closed down
// first, and the full-screen flags are reset, so nothing of the last session carries over.
void PickerWindow::pickerShow(ColorPicker* swatch)
{
    PickerState& s = pickerState();
    if (!swatch)
        return;
    const bool gray = swatch->getGrayscale();
    // The other kind's window goes first.
    if (gray && s.colorShown) {
        s.colorShown = false;
        if (s.hooks.hide)
            s.hooks.hide(kColorId);
    } else if (!gray && s.grayShown) {
        s.grayShown = false;
        if (s.hooks.hide)
            s.hooks.hide(kGrayscaleId);
    }
    if (s.hooks.samplerRunning && s.hooks.samplerRunning() && s.hooks.stopSampler)
        s.hooks.stopSampler();
    sFullScreenSampling = sSingleShotFullScreen = false;
    if (s.hooks.makeWindows)
        gray ? allocGrayscalePickerWindow() : allocColorPickerWindow();
    if (PickerWindow* window = (gray ? s.grayWindow : s.colorWindow).get()) {
        window->showPickerWindow(swatch);
        return;
    }
    // Without a window, the well and the shown flag are still recorded, so isShown and
    // getActiveSwatch answer as usual.
    s.active = swatch;
    (gray ? s.grayShown : s.colorShown) = true;
}

// Ends the session and keeps the well's colours. Calling it twice does no harm: the second time
// there is no active well and no shown flag, so no hook is called.
void PickerWindow::pickerHide()
{
    PickerState& s = pickerState();
    if (s.active && s.hooks.stopSampler)
        s.hooks.stopSampler();
    if (s.hooks.hide) {
        if (s.colorShown)
            s.hooks.hide(kColorId);
        if (s.grayShown)
            s.hooks.hide(kGrayscaleId);
    }
    s.colorShown = s.grayShown = false;
    s.active = nullptr;
}

// Acts only for the well being edited, so another well going away does not close the picker.
void PickerWindow::hidePicker(ColorPicker* swatch)
{
    if (swatch && pickerState().active == swatch)
        pickerHide();
}

ColorPicker* PickerWindow::getActiveSwatch() { return pickerState().active; }

// The text belongs to the well, so the pointer is good only while the well and its description
// last. An empty description counts as none and gives null.
const char* PickerWindow::getTargetDescription()
{
    const ColorPicker* swatch = pickerState().active;
    return swatch && !swatch->targetDescription.empty() ? swatch->targetDescription.c_str() : nullptr;
}
bool PickerWindow::isShown() { return pickerState().colorShown; }
bool PickerWindow::isGrayscaleShown() { return pickerState().grayShown; }

int32_t PickerWindow::sSourceChannel = -1;
int32_t PickerWindow::sTargetChannel = -1;
uint32_t PickerWindow::sDefaultSourceType = 1;
bool PickerWindow::sFullScreenSampling = false;
bool PickerWindow::sSingleShotFullScreen = false;

// Switches between sampling the whole screen, source type 2, and the well's default source. An
// unchanged state returns at once, and the flag is stored even when there is no window to update.
void PickerWindow::forceFullScreenMode(bool on)
{
    if (sFullScreenSampling == on)
        return;
    sFullScreenSampling = on;
    PickerState& s = pickerState();
    ColorPicker* well = s.active;
    PickerWindow* window = well ? (well->getGrayscale() ? s.grayWindow : s.colorWindow).get() : nullptr;
    if (!window)
        return;
    if (s.hooks.samplerSourceType)
        s.hooks.samplerSourceType(on ? 2u : sDefaultSourceType);
    if (window->samplerToggle)
        window->samplerToggle->setLit(on);
}

void PickerWindow::globalInputKey(const Input& input)
{
    Window::globalInputKey(input);
    if (!isColorPickerActive())
        return;
    static const KeyBind escape("escape");
    // Escape takes the same path as a cancel from the sampler: the colours are restored and the
    // picker is hidden.
    if (input.hasNewShortcut(escape, false, false, true)) {
        samplerCancel(getActiveSwatch());
        return;
    }
    // Ctrl is a held switch: it follows the key, press and release, unless one pick
    // with the toggle is pending.
    static bool controlWasDown = false;
    const bool control = input.isControlModDown(true);
    // Acts on changes of the key, not on its state, so a mode set by Shift+P is not switched off
    // just because Ctrl is up. The new state is remembered even while a single pick is pending,
    // and that press or release is then not acted on later.
    if (control != controlWasDown) {
        controlWasDown = control;
        if (!sSingleShotFullScreen)
            forceFullScreenMode(control);
    }
    // Shift+P toggles once per press, however long it is held.
    static bool shiftPWasDown = false;
    const bool shiftP = input.isShiftModDown(true) && input.keys[Input::P].down;
    if (shiftP && !shiftPWasDown)
        forceFullScreenMode(!sFullScreenSampling);
    shiftPWasDown = shiftP;
}

// Gives null when neither picker is marked as shown; the colour window is looked at first.
UIFrame* PickerWindow::getPickerFrame()
{
    if (isShown())
        return UIFrame::getFrame(kColorId);
    if (isGrayscaleShown())
        return UIFrame::getFrame(kGrayscaleId);
    return nullptr;
}

}  // namespace qorv
