/*
 * Collects the details of a new asset in a modal dialog and hands them to a save action. The text
 * boxes are bound straight to the strings in details, while the two lists report through
 * typeChanged and categoryChanged, and a new type refills the category list. open builds the
 * window, installs saveAction and only then registers and shows it. handleSaveClicked first pulls
 * pending text into details, then runs the action and turns its result into an error line where
 * one is due.
 */
#include "library/ui/CreateAssetWindow.h"

#include "app/Input.h"
#include "app/KeyBind.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "core/Log.h"
#include "scene/Editor.h"

namespace qorv {

namespace {

void addCreateAssetLabel(AutoWindow& window, const char* text)
{
    window.addElement(SmartReference<Control>(new Text(text)));
    window.addReturn();
}

// Binds the box to value by reference, so value has to outlive the box; here the strings are
// members of the window's own details. The returned pointer carries no ownership.
TextBox* addCreateAssetTextBox(AutoWindow& window, std::string& value, bool stretch)
{
    SmartReference<TextBox> box(new TextBox());
    box->trackValue(value);
    if (stretch)
        box->setStretchable(true, false);
    else
        box->setFixedWidth(280.0f);
    window.addElement(box);
    window.addReturn();
    return box.get();
}

}  // namespace

CreateAssetWindow::CreateAssetWindow(const LibraryHelper::UserAssetPlacements& placements, AutoWindow* extra)
    : AutoWindow(kWindowId), mPlacements(placements)
{
    setMinimumWidth(300.0f);
    setMinimumHeight(220.0f);
    setDefaultWidth(300.0f);
    setDefaultHeight(220.0f);
    setModal();
    setText("Asset Properties");
    clearElements();

    addCreateAssetLabel(*this, "Name: ");
    addCreateAssetTextBox(*this, details.name, false);

    // Created hidden so that it sits between the name and the type rows; showError fills it and
    // unhides it.
    SmartReference<Text> error(new Text("ERROR"));
    error->setHidden(true);
    mErrorText = error.get();
    addElement(error);
    addReturn();

    SmartReference<ListBox> types(new ListBox());
    SmartReference<ListBox> categories(new ListBox());
    mTypeList = types.get();
    mCategoryList = categories.get();
    // Items go in unsorted and unfiltered, so that a list index is also the index into
    // mPlacements.folders and mPlacements.subfolders. typeChanged relies on this.
    for (const std::string& folder : mPlacements.folders)
        types->addItem(folder.c_str());
    types->setStretchable(true, false);
    categories->setStretchable(true, false);
    types->trackLambda<int>([this] { return mTypeIndex; }, [this](int index) { typeChanged(index); });
    categories->trackLambda<int>([this] { return mCategoryIndex; }, [this](int index) { categoryChanged(index); });

    addCreateAssetLabel(*this, "Type: ");
    addElement(types);
    addReturn();
    // Has to come after both list pointers are set and both lambdas are bound, because the
    // selection runs typeChanged, which fills the category list.
    types->selectItemByName(mPlacements.defaultFolder.c_str(), true);

    addCreateAssetLabel(*this, "Category: ");
    addElement(categories);
    addReturn();
    // Item 0 is "(None)", so item 1 is the first real sub-folder. When the folder has none,
    // selecting item 1 fails and "(None)" is taken.
    if (!categories->selectItem(1, true))
        categories->selectItem(0, true);

    addCreateAssetLabel(*this, "Author: ");
    addCreateAssetTextBox(*this, details.author, true);
    addCreateAssetLabel(*this, "Tags (comma separated):");
    addCreateAssetTextBox(*this, details.tags, true);

    if (extra) {
        extra->setBounds(GUIRect(0.0f, 0.0f, 280.0f, 0.0f));
        extra->setVisibleFrame(false);
        extra->setPadding(0.0f, 0.0f, 4.0f, 4.0f);
        extra->arrangeElements();
        // The reference makes the window a co-owner of the caller's panel, which is laid out
        // before it is added as a single element.
        addElement(SmartReference<Control>(extra));
        addReturn();
    }

    addReturn();
    addStretchSpace();
    SmartReference<Button> cancel(new Button("Cancel"));
    cancel->callback = [] {
        if (Editor::Main)
            Editor::Main->destroyWindow(kWindowId);
    };
    addElement(cancel);
    SmartReference<Button> save(new Button("Save"));
    save->callback = [this] { handleSaveClicked(); };
    save->globalKey = KeyBind("return");
    addElement(save);
    arrangeElements();
    autoSize();
}

CreateAssetWindow::~CreateAssetWindow() = default;

const char* CreateAssetWindow::titleOf(Library::AssetType type)
{
    switch (type) {
    case Library::AssetType::Scene: return "Scene Properties";
    case Library::AssetType::Material: return "Material Properties";
    case Library::AssetType::Sky: return "Skybox Properties";
    case Library::AssetType::Texture: return "Texture Properties";
    case Library::AssetType::SmartMaterial: return "Smart Material Properties";
    case Library::AssetType::SmartMask: return "Smart Mask Properties";
    case Library::AssetType::Brush: return "Brush Properties";
    case Library::AssetType::Object: return "Object Properties";
    default: return "Asset Properties";
    }
}

// Both early returns come before extra is wrapped in a reference, so on those paths the panel is
// left untouched.
bool CreateAssetWindow::open(Library::AssetType type, const std::string& defaultName,
                             const Library::SerializeFunction& serialize, const Library::ThumbnailFunction& thumbnail,
                             AutoWindow* extra)
{
    if (!serialize || !thumbnail) {
        Log::error("a valid serialize function and thumbnail function are mandatory");
        return false;
    }
    Editor* editor = Editor::Main;
    Library* library = Library::get();
    if (!editor || !library) {
        Log::error("no content library to save the asset \"%s\" into", defaultName.c_str());
        return false;
    }
    LibraryHelper::UserAssetPlacements placements;
    LibraryHelper::getUserAssetPlacements(library, type, placements);
    SmartReference<CreateAssetWindow> window(new CreateAssetWindow(placements, extra));
    window->setDefaultName(defaultName);
    // Despite its name, setDefaultFolder picks an entry of the category list, so "Meshes" is a
    // sub-folder of the type already selected.
    if (type == Library::AssetType::Object)
        window->setDefaultFolder("Meshes");
    // Captures by value because the action runs long after open has returned. The library is
    // looked up again at save time, and a library gone by then is reported as Error.
    window->saveAction = [type, serialize, thumbnail](const Library::UserAssetDetails& details) {
        Library* target = Library::get();
        if (!target)
            return Library::Result::Error;
        const Library::Result result = target->createUserAsset(type, serialize, thumbnail, details);
        // The window is only queued for destruction, since this lambda is a member of that window
        // and is still running.
        if (result == Library::Result::Success && Editor::Main)
            Editor::Main->queueWindowDestroy(kWindowId);
        return result;
    };
    window->setText(titleOf(type));
    // Registration comes first because showModalWindow finds the window by its id.
    editor->registerWindow(kWindowId, SmartReference<Window>(window.get()));
    editor->showModalWindow(kWindowId);
    window->autoSize();
    return true;
}

// For example, with folders Brushes, Materials, Skies and index 1, assetFolder becomes
// "Materials", the list becomes "(None)", "Metal", "Wood", and selecting item 1 sets the category
// to "Metal" through categoryChanged.
void CreateAssetWindow::typeChanged(int index)
{
    mTypeIndex = index;
    // An index outside the folders is still recorded for the list's getter, but the details keep
    // their last folder and category.
    if (index < 0 || size_t(index) >= mPlacements.folders.size())
        return;
    details.assetFolder = mPlacements.folders[size_t(index)];
    details.category.clear();
    if (!mCategoryList)
        return;
    mCategoryList->clearItems();
    mCategoryList->addItem("(None)");
    // subfolders may be shorter than folders; a type without an entry there just offers "(None)".
    if (size_t(index) < mPlacements.subfolders.size())
        for (const std::string& sub : mPlacements.subfolders[size_t(index)])
            mCategoryList->addItem(sub.c_str());
    if (!mCategoryList->selectItem(1, true))
        mCategoryList->selectItem(0, true);
}

void CreateAssetWindow::categoryChanged(int index)
{
    mCategoryIndex = index;
    // Index 0 is "(None)" and a negative index means no selection; both are stored as an empty
    // category.
    if (index <= 0 || !mCategoryList) {
        details.category.clear();
        return;
    }
    details.category = mCategoryList->getSelectedItemName();
}

void CreateAssetWindow::setDefaultFolder(const std::string& category)
{
    if (mCategoryList)
        mCategoryList->selectItemByName(category.c_str(), true);
}

// Copies the bound strings into the boxes after details changed in code. Only direct elements are
// visited, so text boxes inside the caller's extra panel are not reached.
void CreateAssetWindow::refreshValues()
{
    for (size_t i = 0; i < getElementCount(); ++i)
        if (auto* box = dynamic_cast<TextBox*>(getElement(i).get()))
            box->valueToText();
}

void CreateAssetWindow::showError(const char* text)
{
    mErrorText->setText(text);
    mErrorText->setHidden(false);
    // The line takes up room once it is visible, so the elements are laid out again before the
    // window is resized.
    arrangeElements();
    autoSizeAdvanced(false, false);
}

void CreateAssetWindow::handleSaveClicked()
{
    // Text still being typed counts.
    for (size_t i = 0; i < getElementCount(); ++i)
        if (auto* box = dynamic_cast<TextBox*>(getElement(i).get()))
            box->textToValue();
    // Checked after textToValue, otherwise a name typed but not yet committed would count as
    // empty.
    if (details.name.empty()) {
        showError("ERROR: Enter an asset name!");
        return;
    }
    if (!saveAction)
        return;
    // The action may drop the editor's hold on this window; the extra reference keeps it alive for
    // the showError calls below.
    const SmartReference<Control> keep(this);
    const Library::Result result = saveAction(details);
    // Success and Cancelled fall through both branches, so neither changes the error line.
    if (result == Library::Result::NameExists)
        showError("ERROR: Asset name already exists in selected category!");
    else if (result == Library::Result::Error)
        showError("INTERNAL ERROR: Invalid arguments");
}

bool CreateAssetWindow::focusedInputKey(const Input& input)
{
    static constexpr KeyBind kReturn("return");
    if (input.hasNewShortcut(kReturn, false, false, true)) {
        handleSaveClicked();
        return true;
    }
    return AutoWindow::focusedInputKey(input);
}

void CreateAssetWindow::onHide()
{
    if (Editor::Main)
        Editor::Main->queueWindowDestroy(getId());
}

}  // namespace qorv
