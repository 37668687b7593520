/*
 * A modal window for editing four curves, red, green, blue and the combined RGB one, with one
 * editor per channel stacked in the same place and only the chosen one visible. The caller hands
 * in its splines through setSplines; the window keeps plain pointers and does not delete them. A
 * channel may have several splines: the first is edited, then syncSplines copies it to the others
 * and onCurvesChanged tells the caller. Loading a preset and clearing take the same last two
 * steps.
 */
#include "gui/curves/CurveWindow.h"

#include "core/AtomicFile.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "geometry/Spline.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"  // the window's texture references
#include "gui/CurvePreset.h"
#include "gui/ListBox.h"
#include "spline/SplineEditor.h"

#include <algorithm>

namespace qorv {
namespace {

constexpr const char* kCurvePresetFolder = "data/post/curve";

// One list shared by all windows of this kind. It is created on first use and refilled each time a
// window is constructed.
std::vector<std::string>& curvePresetNames()
{
    static std::vector<std::string> names;
    return names;
}

// The file name without folder and extension.
std::string curvePresetName(const std::string& path)
{
    // Only the last dot is cut, so "data/post/curve/warm.v2.lqcurve" gives "warm.v2".
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Indexed by channel, in the same order as the entries of the channel list: red, green, blue, RGB.
const vec4 kCurveColors[4] = {
    {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.5f, 1.0f, 1.0f}, {0.7f, 0.7f, 0.7f, 1.0f}};

// The editors' plain holder: they all take its bounds.
class CurveEditorStack : public Control {
public:
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override
    {
        width = height = CurveWindow::kSize;
        stretchX = stretchY = false;
    }
    void setBounds(const GUIRect& rect) override
    {
        Control::setBounds(rect);
        // The children's rectangles start at 0, 0 rather than at the holder's corner, and all have
        // its full size, so they cover one another.
        for (unsigned i = 0; i < getChildCount(); ++i)
            getChild(i)->setBounds(GUIRect(0.0f, 0.0f, rect.getWidth(), rect.getHeight()));
    }
};

}  // namespace

CurveWindow::CurveWindow() : AutoWindow("Curve Editor")
{
    setId("curve");
    setModal();
    setMinimumWidth(268.0f);
    setMinimumHeight(314.0f);
    setDefaultWidth(268.0f);
    setDefaultHeight(314.0f);

    mChannelList = emplaceElement<ListBox>("Channel");
    for (const char* item : {"Red", "Green", "Blue", "RGB"})
        mChannelList->addItem(item);
    mChannelList->trackValue(mChannelIndex);
    mChannelList->setTooltip("scene_camera_curves_channel", false);
    // The clamp keeps the index inside the four editors even when the list reports no selection as
    // a negative number.
    mChannelList->selectCallback = [this] { showChannel(Channel(std::clamp(mChannelIndex, 0, 3))); };
    addReturn();

    // The holder has to exist before attachEditors, which adds the editors to it. No splines are
    // set yet, so these first editors are empty.
    mEditorStack = new CurveEditorStack();
    attachEditors();
    addElement(mEditorStack);
    addReturn();

    mPresetList = emplaceElement<ListBox>("Presets");
    mPresetList->setFixedWidth(70.0f);
    mPresetList->setTextAsSelection(true);
    mPresetList->setIconMode(1);
    mPresetList->trackValue(mPresetIndex);
    mPresetList->setTooltip("scene_camera_curves_presets", false);
    mPresetList->addItem("Save...");
    mPresetList->addItem("Load...");
    // The blank entry takes index 2, so the presets start at index 3.
    mPresetList->addItem("");
    std::vector<std::string> files;
    FileSystem::listDirectory(files, kCurvePresetFolder, FileType::TypeList(FileType::TYPE_LQCURVE));
    curvePresetNames().clear();
    for (const std::string& file : files) {
        curvePresetNames().push_back(curvePresetName(file));
        mPresetList->addItem(curvePresetNames().back().c_str());
    }
    mPresetList->selectCallback = [this] {
        // The index is copied because the handlers reset the selection of the same list. An index
        // of 4 picks the second preset, 4 - 3 = 1, and the blank entry does nothing.
        const int chosen = mPresetIndex;
        if (chosen == 0)
            onSave();
        else if (chosen == 1)
            onOpen();
        else if (chosen >= 3 && size_t(chosen - 3) < curvePresetNames().size())
            onPresetCurves(curvePresetNames()[size_t(chosen - 3)]);
        mPresetList->selectNone();
    };
    addStretchSpace();
    auto* clear = emplaceElement<Button>("Clear");
    clear->setTooltip("scene_camera_curves_clear", false);
    clear->callback = [this] { onClear(); };
    showChannel(Master);
}

CurveWindow::~CurveWindow() = default;

const std::vector<std::string>& CurveWindow::presetNames() { return curvePresetNames(); }

void CurveWindow::onDestroy()
{
    // Empties the four lists and rebuilds the editors without curves, so no pointer to the
    // caller's splines outlives the window's use.
    setSplines(nullptr, nullptr, nullptr, nullptr);
    onCurvesChanged = nullptr;
}

void CurveWindow::showChannel(Channel channel)
{
    mShown = channel;
    mChannelIndex = int(channel);
    for (int i = 0; i < 4; ++i)
        mEditors[i]->setHidden(i != int(channel));
}

void CurveWindow::setSplines(Spline* red, Spline* green, Spline* blue, Spline* rgb)
{
    // A null spline becomes an empty list, not a list holding null.
    auto one = [](Spline* s) { return s ? std::vector<Spline*>{s} : std::vector<Spline*>{}; };
    setSplines(one(red), one(green), one(blue), one(rgb));
}

void CurveWindow::setSplines(std::vector<Spline*> red, std::vector<Spline*> green, std::vector<Spline*> blue,
                             std::vector<Spline*> rgb)
{
    mSplines[Red] = std::move(red);
    mSplines[Green] = std::move(green);
    mSplines[Blue] = std::move(blue);
    mSplines[Master] = std::move(rgb);
    // True only when every channel has a first spline. Saving and loading rely on this, because
    // they call front() on all four lists without another check.
    splinesSet = true;
    for (const std::vector<Spline*>& list : mSplines)
        splinesSet = splinesSet && !list.empty() && list.front();
    attachEditors();
}

// Must run after every change of mSplines, since the editors hold pointers taken from those lists.
void CurveWindow::attachEditors()
{
    // Fresh editors: an editor keeps the backdrop curves it was given.
    for (int i = 0; i < 4; ++i) {
        if (mEditors[i])
            mEditorStack->remove(SmartReference<Control>(mEditors[i].get()));
        mEditors[i] = new SplineEditor();
        mEditors[i]->setColor(kCurveColors[i]);
        mEditors[i]->changeCallback = [this] { curveEdited(); };
        mEditors[i]->setSpline(mSplines[i].empty() ? nullptr : mSplines[i].front());
        mEditorStack->add(SmartReference<Control>(mEditors[i].get()));
    }
    // Setting the holder's own bounds again passes them on to the editors just added.
    mEditorStack->setBounds(mEditorStack->getBounds());
    for (int i = 0; i < 3; ++i)
        if (!mSplines[i].empty() && mSplines[i].front()) {
            vec4 c = kCurveColors[i];
            // The backdrop is a quarter as bright and as opaque: red (1, 0, 0, 1) becomes (0.25,
            // 0, 0, 0.25).
            c.x *= 0.25f, c.y *= 0.25f, c.z *= 0.25f, c.w = 0.25f;
            mEditors[Master]->addBackdropCurve(mSplines[i].front(), c);
        }
    showChannel(mShown);
}

// Copies the first spline of each channel over the others. Null entries and repeats of the first
// are skipped.
void CurveWindow::syncSplines()
{
    for (std::vector<Spline*>& list : mSplines)
        for (size_t i = 1; i < list.size(); ++i)
            if (list[i] && list.front() && list[i] != list.front())
                *list[i] = *list.front();
}

void CurveWindow::curvesChanged()
{
    // A copy is called, so the function stays alive even if the call replaces or clears
    // onCurvesChanged.
    const Function<void()> callback = onCurvesChanged;
    if (callback)
        callback();
}

void CurveWindow::curveEdited()
{
    syncSplines();
    curvesChanged();
}

void CurveWindow::onSave()
{
    if (!splinesSet)
        return;
    std::string path;
    // A cancelled dialog or an empty path writes nothing.
    if (FileSystem::fileSave(path, FileType::TypeList(FileType::TYPE_LQCURVE)) && !path.empty()) {
        const Spline* curves[4] = {mSplines[Red].front(), mSplines[Green].front(), mSplines[Blue].front(),
                                   mSplines[Master].front()};
        const std::string text = CurvePreset::write(curves);
        if (!writeFileAtomic(path.c_str(), text.data(), text.size()))
            Log::error("Curve preset %s: could not be written", path.c_str());
    }
    mPresetList->selectNone();
}

bool CurveWindow::loadCurves(const char* path)
{
    if (!splinesSet)
        return false;
    Spline* curves[4] = {mSplines[Red].front(), mSplines[Green].front(), mSplines[Blue].front(),
                         mSplines[Master].front()};
    // On failure the other splines are not overwritten and the caller is not notified.
    if (!CurvePreset::readFile(path, curves))
        return false;
    syncSplines();
    curvesChanged();
    return true;
}

void CurveWindow::onOpen()
{
    if (!splinesSet)
        return;
    std::vector<std::string> chosen;
    // Only the first of the chosen files is loaded.
    if (FileSystem::fileOpen(chosen, FileType::TypeList(FileType::TYPE_LQCURVE)) && !chosen.empty())
        loadCurves(chosen.front().c_str());
    mPresetList->selectNone();
}

void CurveWindow::onPresetCurves(const std::string& name)
{
    if (splinesSet)
        loadCurves((std::string(kCurvePresetFolder) + "/" + name + ".lqcurve").c_str());
    mPresetList->selectNone();
}

void CurveWindow::onClear()
{
    // Each channel is checked by itself, so this also works when only some of them have splines.
    for (std::vector<Spline*>& list : mSplines)
        if (!list.empty() && list.front())
            CurvePreset::setIdentity(*list.front());
    syncSplines();
    curvesChanged();
}

}  // namespace qorv
