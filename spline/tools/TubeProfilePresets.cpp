// The tube profile panel's preset row: the saved profiles in an icon list, the one the
// profile equals selected, "Custom" once it was edited; Edit, Delete and Save, and the
// modal "Save Preset..." dialog. File names and deletion go through the preset store,
// which keeps every write and delete directly inside the user's preset folder.
#include "spline/tools/TubeProfilePanel.h"

#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/JSONObject.h"
#include "gui/Buttons.h"
#include "gui/GUI.h"
#include "gui/IconListBox.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "gui/UIFrame.h"
#include "image/texture/TextureResource.h"
#include "scene/Editor.h"
#include "spline/BezierEditor.h"
#include "spline/BezierSpline.h"
#include "spline/SplineProfilePresets.h"
#include "spline/tools/BezierWindow.h"


namespace qorv {

namespace {

// The two spline hashes taken with this seed are compared with splineHash values from ContourData,
// so equal profiles are recognised only while both sides hash with the same seed.
constexpr uint64_t kProfileHashSeed = 0xcbf29ce484222325ull;

// Returns true only for the affirmative answer. When askHook is set it answers in place of the
// dialog. Plain notices also come through here with yesNo false, and their callers ignore the
// result.
bool profileAsk(const std::string& question, bool yesNo)
{
    if (TubeProfilePanel::askHook)
        return TubeProfilePanel::askHook(question, yesNo);
    const auto type = yesNo ? WindowSystem::DIALOG_YES_NO : WindowSystem::DIALOG_OK_CANCEL;
    return WindowSystem::dialogBox(type, question.c_str(), "Profile Presets") == WindowSystem::DIALOG_RESULT_AFFIRMATIVE;
}

std::string profilePresetName(const std::string& path)
{
    return FileSystem::removeFileExtension(FileSystem::removeDirectory(path.c_str()).c_str());
}

} // namespace

// The function static outlives each panel and dialog, so the text box can track it by reference,
// and the next dialog starts with the name entered last.
std::string& TubeProfilePanel::presetName()
{
    static std::string name = "My Profile";
    return name;
}

void TubeProfilePanel::placePresetRow()
{
    SmartReference<IconListBox> list(new IconListBox());
    list->setTooltip("painteffect_vector_profile_presets", false);
    list->setFixedHeight(32.0f);
    list->setStretchable(true, false);
    list->setIconSize(24.0f, 24.0f, 48.0f, 48.0f);
    list->setLargeMenuSize(48.0f, 48.0f);
    list->setMediumMenuSize(24.0f, 24.0f);
    list->setSmallMenuSize(12.0f, 12.0f);
    list->trackValue(presetIndex);
    list->openCallback = [this](Control*) { listPresets(); };
    list->selectCallback = [this](Control*) {
        const int32_t index = presetIndex;
        // "Custom" stands behind the presets and has no entry: with three presets it is index 3,
        // which fails this test, so choosing it loads nothing.
        if (index >= 0 && size_t(index) < presetEntries.size()) {
            // Copied because applyPreset takes the path by reference while listPresets replaces
            // presetEntries; a reference into the vector would dangle if a listing ran during the
            // call.
            const SplineProfilePresets::Entry chosen = presetEntries[size_t(index)];
            applyPreset(chosen.path, index, chosen.deletable);
        }
    };
    addElement(list);
    presetList = list.get();
    addReturn();

    SmartReference<Button> edit(new Button("Edit"));
    edit->setTooltip("painteffect_vector_profile_edit", false);
    edit->setStretchable(true, false);
    edit->callback = [](Control*) { BezierWindow::requestShow(); };
    addElement(edit);
    SmartReference<Button> remove(new Button("Delete Preset"));
    remove->setTooltip("painteffect_vector_profile_remove", false);
    remove->setStretchable(true, false);
    remove->callback = [this](Control*) { deletePreset(); };
    addElement(remove);
    deleteButton = remove.get();
    SmartReference<Button> save(new Button("Save Preset"));
    save->setTooltip("painteffect_vector_profile_save", false);
    save->setStretchable(true, false);
    save->callback = [this](Control*) { openSaveDialog(); };
    addElement(save);

    // The window edits this panel's spline directly. Each change it reports counts as a
    // modification with no preset path, which turns off Delete and brings up "Custom".
    if (BezierWindow* window = BezierWindow::registered()) {
        editorOwner = this;
        window->trackSpline(spline);
        window->setOnSplineChange([this](BezierEditor*) { profileChanged(true, std::string(), false); });
    }
    // Has to be set before listPresets runs below, because that calls the hook whenever no preset
    // matches.
    presetHook = [this](Control*) { addCustomEntry(); };
    // Only a recognised preset of the user's can be deleted.
    deleteButton->setEnabled(false);
    // Follows the disabling above, since a matching deletable preset can enable the button again
    // through profileChanged.
    listPresets();
}

// Rebuilds the list from the store and finds the current profile by comparing hashes, not names or
// paths. Items are added in the order of presetEntries, so a list index is also an entry index;
// selectCallback relies on this.
void TubeProfilePanel::listPresets()
{
    if (!presetList)
        return;
    presetList->clearItems();
    presetEntries = SplineProfilePresets::list();
    // While this is set, profileChanged does not call changed(): recognising a preset alters the
    // selection, not the profile.
    listing = true;
    if (presetEntries.empty()) {
        listing = false;
        presetHook(this);
        return;
    }
    const uint64_t current = spline ? spline->getHash(kProfileHashSeed) : 0;
    bool matched = false;
    for (size_t i = 0; i < presetEntries.size(); ++i) {
        const SplineProfilePresets::Entry& entry = presetEntries[i];
        const ContourData thumbnail = ContourData::generateThumbnailForProfile(entry.path, false);
        presetList->addItem(entry.name.c_str(), thumbnail.thumbnailTexture);
        // A thumbnail hash of 0 never counts as a match. The loop runs on after a match, so of two
        // presets with the same profile the later one ends up selected and in presetPath.
        if (spline && thumbnail.splineHash != 0 && thumbnail.splineHash == current) {
            profileChanged(false, entry.path, entry.deletable);
            presetList->selectItem(int(i), false);
            // Repeated here because profileChanged returns before its own reset when the panel has
            // no parent.
            presetModified = false;
            matched = true;
        }
    }
    listing = false;
    if (!matched)
        presetHook(this);
}

bool TubeProfilePanel::applyPreset(const std::string& path, int index, bool deletable)
{
    if (presetList)
        presetList->selectItem(index, false);
    if (!spline)
        return false;
    // Loaded into a local first, so a preset that fails to load leaves the current profile as it
    // was.
    BezierSpline read;
    if (!SplineProfilePresets::load(path, read))
        return false;
    *spline = std::move(read);
    profileChanged(false, path, deletable);
    return true;
}

void TubeProfilePanel::addCustomEntry()
{
    if (!presetList)
        return;
    // Shows the panel's own picture of the profile, which profileChanged refreshes before it runs
    // the hook.
    presetList->addItem("Custom", displayTexture);
    presetList->selectItem(int(presetList->getItemCount()) - 1, false);
}

// The meeting point for edits, loaded presets and matches found while listing. A non-empty path
// names the preset the profile now equals; an edit passes modified with an empty path.
void TubeProfilePanel::profileChanged(bool modified, const std::string& path, bool deletable)
{
    if (!getParent())
        return;
    // The contour and its picture are rebuilt only when the hash differs, so repeated calls for an
    // unchanged profile skip that work.
    if (spline && spline->getHash(kProfileHashSeed) != contour.splineHash) {
        contour = ContourData::generateContourData(*spline, false);
        refreshDisplayTexture();
    }
    if (deleteButton)
        deleteButton->setEnabled(deletable && !modified);
    presetPath = path;
    if (!path.empty()) {
        presetModified = false;
        if (BezierWindow* window = BezierWindow::registered())
            if (window->bezierEditor)
                window->bezierEditor->checkChanged(false);
    }
    // Only the step from unmodified to modified runs the hook, so the many changes of one drag do
    // not each append a "Custom" entry.
    if (!presetModified && modified) {
        presetModified = true;
        presetHook(this);
    }
    if (!listing)
        changed();
}

void TubeProfilePanel::deletePreset()
{
    std::string userFolder;
    // The path is empty once the profile was edited, so there is no preset to delete then.
    if (presetPath.empty() || !SplineProfilePresets::userFolder(userFolder))
        return;
    // Shipped presets stay: a preset directly in the shipped folder is never deleted
    // (a user folder that lies under the program's folder, as in a portable install,
    // still holds deletable presets). The store itself deletes nothing outside the
    // user's folder.
    if (FileSystem::getDirectoryOf(presetPath.c_str()) == SplineProfilePresets::shippedFolder() + "/")
        return;
    const std::string question =
        "Permanently delete the saved profile \"" + profilePresetName(presetPath) + "\"?";
    if (!profileAsk(question, true))
        return;
    if (!SplineProfilePresets::remove(presetPath))
        return;
    // The profile itself survives the deletion of its file. It now counts as modified, which
    // clears presetPath and disables the button.
    profileChanged(true, std::string(), false);
}

// The result tells the dialog whether to close: false, after a refused name, a declined overwrite
// or a failed write, keeps it open for another try.
bool TubeProfilePanel::savePreset(const std::string& name)
{
    if (!spline)
        return false;
    // Checked before the name is used to look up or write a file.
    if (!SplineProfilePresets::nameIsSafe(name)) {
        profileAsk("\"" + name + "\" cannot be used as a preset name: it must not be empty, start with a dot, "
                   "hold \"..\", a slash or a control character.",
                   false);
        return false;
    }
    if (SplineProfilePresets::userPresetExists(name) &&
        !profileAsk("A profile named " + name + " already exists.  Overwrite it?", false))
        return false;
    if (!SplineProfilePresets::save(name, *spline)) {
        profileAsk("The profile could not be saved as \"" + name + "\" (see the log).", false);
        return false;
    }
    const std::string path = SplineProfilePresets::userPresetPath(name);
    // Comes before listPresets, which compares the thumbnail's hash to recognise the preset just
    // saved and select it.
    ContourData::generateThumbnailForProfile(path, true);
    listPresets();
    return true;
}

void TubeProfilePanel::openSaveDialog()
{
    std::string folder;
    if (SplineProfilePresets::userFolder(folder) && !FileSystem::folderExists(folder.c_str()))
        FileSystem::createFolder(folder.c_str());

    SmartReference<AutoWindow> dialog(new AutoWindow("Save Preset..."));
    dialog->setId(kSaveWindowID);
    dialog->setModal();
    dialog->setMinimumWidth(320.0f);
    dialog->setDefaultWidth(320.0f);
    dialog->setMinimumHeight(80.0f);
    dialog->setDefaultHeight(80.0f);
    dialog->addElement(SmartReference<Control>(new Text("Enter a name for this preset.")));
    dialog->addReturn();
    SmartReference<TextBox> name(new TextBox());
    name->setStretchable(true, false);
    name->trackValue(presetName());
    dialog->addElement(name);
    dialog->addReturn();
    dialog->addStretchSpace();

    // Finds the dialog by its ID instead of capturing it; a reference held by the dialog's own
    // buttons would form a cycle and keep it alive.
    const auto close = [] {
        if (Editor::Main)
            Editor::Main->destroyWindow(kSaveWindowID);
    };
    // A raw pointer, because the lambda below is stored in this box's enterCallback, where a
    // counted reference would make the box own itself.
    TextBox* box = name.get();
    // The dialog is modal, so the panel and its host stay while it is open; a panel
    // rebuilt in between saves nothing.
    SmartReference<TubeProfilePanel> panel(this);
    const auto ok = [panel, close, box] {
        // Brings the typed text into presetName(), which savePreset is given next; without this,
        // the name from before the typing could be saved.
        box->textToValue();
        if (!panel->getParent() || panel->savePreset(presetName())) {
            close();
            return;
        }
        GUI::setFocus(SmartReference<Control>(box), GUI::getFocus());
    };
    SmartReference<Button> okButton(new Button("Ok"));
    okButton->callback = [ok](Control*) { ok(); };
    dialog->addElement(okButton);
    SmartReference<Button> cancel(new Button("Cancel"));
    cancel->callback = [close](Control*) { close(); };
    dialog->addElement(cancel);
    name->enterCallback = [ok](Control*) { ok(); };
    // Escape closes it; the box's cancel (a focus lost with the name unchanged, as a
    // press on "Ok" does) must not.
    name->escapeCallback = [close](Control*) { close(); };
    dialog->arrangeElements();

    if (Editor::Main) {
        Editor::Main->registerWindow(kSaveWindowID, dialog);
        UIFrame::showModalWindow(dialog);
    }
    GUI::setFocus(name, GUI::getFocus());
}

} // namespace qorv
