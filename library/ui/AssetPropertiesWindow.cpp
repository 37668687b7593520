/*
 * Copies a node's name, author, folders and tags into details, which the text boxes and lists
 * edit, and writes them back only on saving. setCurrentAsset starts the path: it fills details,
 * the lists and the tag text, then asks for the preview. A preview job goes to the main job queue
 * and is collected by finalizePreview, which animateSelf calls. The lists report choices to
 * typeChosen and categoryChosen, and these can fire while the lists are being refilled, so the
 * order of those steps matters.
 */
#include "library/ui/AssetPropertiesWindow.h"

#include "core/FileSystem.h"
#include "core/JobQueue.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ImageBox.h"
#include "gui/ListBox.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "image/texture/TextureResource.h"
#include "library/LibraryAssetJob.h"
#include "library/LibraryControls.h"
#include "library/ui/AssetPlacementLists.h"
#include "library/ui/LibraryLoad.h"
#include "scene/Editor.h"

#include <algorithm>
#include <cctype>

namespace qorv {

namespace {

void propertiesLabel(AutoWindow& panel, const char* text, Text** out = nullptr)
{
    SmartReference<Text> label(new Text(text));
    if (out)
        *out = label.get();
    panel.addElement(label);
    panel.addReturn();
}

// The box edits value in place, so the string must outlive it. The returned pointer holds no
// reference and is good only while the panel keeps the box.
TextBox* propertiesTextBox(AutoWindow& panel, std::string& value, unsigned returns = 1)
{
    SmartReference<TextBox> box(new TextBox());
    box->trackValue(value);
    box->setStretchable(true, false);
    panel.addElement(box);
    panel.addReturn(returns);
    return box.get();
}

Button* propertiesButton(AutoWindow& panel, const char* caption, const char* tooltip, Function<void()> click)
{
    SmartReference<Button> button(new Button(caption));
    button->setTooltip(tooltip, false);
    button->callback.action = std::move(click);
    panel.addElement(button);
    return button.get();
}

// Strips the characters of set from both ends: for " Rough " first is 1 and the last kept place 5,
// so five characters are taken. Text made only of such characters gives an empty string.
std::string propertiesTrim(const std::string& text, const char* set)
{
    const size_t first = text.find_first_not_of(set);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(set) - first + 1);
}

}  // namespace

AssetPropertiesWindow::AssetPropertiesWindow() : Window("Asset Properties")
{
    setId(kWindowId);
    setText("Asset Properties");
    setModal();
    setMinimumWidth(740.0f);
    setMinimumHeight(374.0f);
    setDefaultWidth(740.0f);
    setDefaultHeight(374.0f);
    blankTexture = GUIDraw::createTexture("assetpropertiesblank.tga", 0, 1);

    SmartReference<ImageBox> box(new ImageBox(false));
    box->setBounds(GUIRect(2.0f, 2.0f, 370.0f, 370.0f));
    box->setImage(blankTexture);
    previewBox = box.get();
    add(box);

    SmartReference<AutoWindow> right(new AutoWindow());
    right->setBounds(GUIRect(374.0f, 2.0f, 738.0f, 370.0f));
    right->setPadding(0.0f, 0.0f, 4.0f, 4.0f);
    right->setVisibleFrame(false);
    panel = right.get();
    add(right);
    AutoWindow& p = *panel;

    propertiesLabel(p, "Name: ");
    nameBox = propertiesTextBox(p, details.name);
    nameBox->editCallback = [this] {
        // The error text is made further down, hence the check.
        if (errorText)
            errorText->setText("");
    };
    propertiesLabel(p, "Type: ");
    SmartReference<ListBox> types(new ListBox());
    types->setStretchable(true, false);
    types->trackLambda<int>([this] { return mTypeIndex; }, [this](int index) { typeChosen(index); });
    typeList = types.get();
    p.addElement(types);
    p.addReturn();
    propertiesLabel(p, "Category: ");
    SmartReference<ListBox> categories(new ListBox());
    categories->setStretchable(true, false);
    categories->trackLambda<int>([this] { return mCategoryIndex; }, [this](int index) { categoryChosen(index); });
    categoryList = categories.get();
    p.addElement(categories);
    p.addReturn();
    propertiesLabel(p, "Author: ");
    authorBox = propertiesTextBox(p, details.author);
    propertiesLabel(p, "Tags (comma separated):", &tagsLabel);
    tagsBox = propertiesTextBox(p, details.tags, 2);

    SmartReference<Text> error(new Text(""));
    error->getFont().setColor(0.9f, 0.2f, 0.2f, 1.0f);
    errorText = error.get();
    p.addElement(error);
    p.addReturn(20);

    p.addStretchSpace();
    downloadButton = propertiesButton(p, "Download", "library_properties_download", [this] { onDownloadAsset(); });
    SmartReference<LibraryProgressBar> bar(new LibraryProgressBar());
    float w = 0.0f, h = 0.0f;
    bool sx = false, sy = false;
    downloadButton->getDesiredSize(w, h, sx, sy);
    // The bar takes the size of the download button, since setButtonStates shows one in place of
    // the other.
    bar->setBounds(GUIRect(0.0f, 0.0f, w, h));
    bar->setHidden(true);
    progressBar = bar.get();
    p.addElement(bar);
    saveButton = propertiesButton(p, "Save Changes", "library_properties_save", [this] { onSaveAsset(); });
    loadButton = propertiesButton(p, "Load in Scene", "library_properties_load", [this] { onLoadAsset(); });
    p.arrangeElements();
}

AssetPropertiesWindow::~AssetPropertiesWindow()
{
    // A submitted job may still be on the queue, so it is waited for before the window's reference
    // to it goes.
    if (previewJob)
        JobQueue::Main.wait(previewJob.get());
}

void AssetPropertiesWindow::setCurrentAsset(Library::Node* node)
{
    placements = LibraryHelper::UserAssetPlacements();
    LibraryHelper::getUserAssetPlacements(Library::AssetType::Unknown, placements);
    // Assigned in place: the text boxes track the strings of this very object.
    details = Library::UserAssetDetails();
    currentAsset = SmartReference<Library::Node>(node);
    clearPreviewTexture();
    if (!node) {
        progressBar->setNode(nullptr);
        return;
    }
    enableEditing(node->isUser);
    setButtonStates();
    details.name = node->name;
    details.author = node->author;
    // Walks up to the folder just below the root. For Materials/Wood/Dark/Oak the category grows
    // from Dark to Wood/Dark, then Materials becomes assetFolder. A node whose parent has no
    // parent gets neither.
    for (const Library::Node* up = node->parent; up && up->parent; up = up->parent) {
        if (!up->parent->parent) {
            details.assetFolder = up->name;
            break;
        }
        details.category = details.category.empty() ? up->name : up->name + "/" + details.category;
    }
    // Refilling and choosing the type picks a category of its own: keep the node's.
    const std::string nodeCategory = details.category;
    tagsLabel->setText(node->isUser ? "Tags (comma separated):" : "Tags:");
    typeList->setEnabled(node->isUser);
    fillAssetTypeList(*typeList, placements);
    // A folder missing from the user's list falls back to the first entry.
    if (typeList->selectItemByName(details.assetFolder.c_str(), true) < 0)
        typeList->selectItem(0, true);
    details.category = nodeCategory;
    buildCategoryList();
    buildActiveTagString();
    if (!loadPreview()) {
        if (Library* library = Library::get()) {
            // The counted reference keeps the window alive until the callback is gone; by then it
            // may show no asset, or another one, so the callback looks at currentAsset and not at
            // node.
            SmartReference<AssetPropertiesWindow> self(this);
            library->download(node, Library::AssetJob::LargePreview, [self](Library::Node*) {
                if (self->currentAsset)
                    self->loadPreview();
            });
        }
    }
    progressBar->setNode(node);
}

// An index without an item leaves assetFolder as it was. The category list is rebuilt since its
// entries depend on the folder.
void AssetPropertiesWindow::typeChosen(int index)
{
    mTypeIndex = index;
    if (const Menu::MenuItem* item = typeList->getMenu()->getItem(index))
        details.assetFolder = item->caption;
    buildCategoryList();
}

void AssetPropertiesWindow::categoryChosen(int index)
{
    mCategoryIndex = index;
    const Menu::MenuItem* item = categoryList->getMenu()->getItem(index);
    // Entry 0 is "(None)", so it gives an empty category, as does -1 when nothing is chosen.
    details.category = (index > 0 && item) ? item->caption : std::string();
}

void AssetPropertiesWindow::animateSelf()
{
    // The node's local and queued flags change outside the window, so the buttons are set again on
    // each call.
    finalizePreview();
    if (currentAsset)
        setButtonStates();
}

void AssetPropertiesWindow::setButtonStates()
{
    saveButton->setHidden(true);
    loadButton->setHidden(true);
    downloadButton->setHidden(true);
    downloadButton->setEnabled(true);
    progressBar->setHidden(true);
    const Library::Node* node = currentAsset.get();
    if (node) {
        const bool loadable = node->type != Library::AssetType::Texture &&
                              node->type != Library::AssetType::SmartMaterial &&
                              node->type != Library::AssetType::SmartMask;
        // isUser is tested first: a user asset can be saved and is never offered for download.
        if (node->isUser) {
            saveButton->setHidden(false);
            loadButton->setHidden(!loadable);
        } else if (node->isLocal) {
            loadButton->setHidden(!loadable);
        } else if (!node->isQueued) {
            downloadButton->setHidden(false);
        } else {
            downloadButton->setEnabled(false);
            progressBar->setHidden(false);
        }
    }
    panel->arrangeElements();
}

void AssetPropertiesWindow::enableEditing(bool enabled)
{
    nameBox->setEnabled(enabled);
    categoryList->setEnabled(enabled);
    authorBox->setEnabled(enabled);
    tagsBox->setEnabled(enabled);
}

void AssetPropertiesWindow::buildCategoryList()
{
    if (!currentAsset)
        return;
    categoryList->setEnabled(currentAsset->isUser);
    // Emptying the list chooses nothing, which clears the category: keep it.
    const std::string category = details.category;
    fillAssetCategoryList(*categoryList, placements, details.assetFolder);
    // A category that the chosen folder does not have falls back to "(None)".
    if (categoryList->selectItemByName(category.c_str(), true) < 0 && !categoryList->selectItem(0, true))
        details.category.clear();
}

void AssetPropertiesWindow::buildActiveTagString()
{
    details.tags.clear();
    if (!currentAsset)
        return;
    for (const std::string& tag : currentAsset->tags)
        details.tags += (details.tags.empty() ? "" : ", ") + tag;
}

void AssetPropertiesWindow::parseTagList(std::vector<std::string>& tags) const
{
    tags.clear();
    std::string text = details.tags;
    while (!text.empty()) {
        // Without a comma substr takes the whole rest and text becomes empty, which ends the loop.
        // "a, b ,a" gives a, then b, and the second a is dropped as known.
        const size_t comma = text.find(',');
        std::string part = text.substr(0, comma);
        text = comma == std::string::npos ? std::string() : text.substr(comma + 1);
        part = propertiesTrim(propertiesTrim(part, " \t"), ",");
        // tolower is undefined for negative values other than EOF, so a char that may be signed is
        // cast first.
        for (char& c : part)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (!part.empty() && std::find(tags.begin(), tags.end(), part) == tags.end())
            tags.push_back(part);
    }
}

bool AssetPropertiesWindow::loadPreview()
{
    if (!currentAsset)
        return false;
    // An earlier job must end before its reference is replaced.
    if (previewJob)
        JobQueue::Main.wait(previewJob.get());
    previewJob = Library::loadLargePreview(currentAsset.get());
    // A job that already has its resource is wrapped at once and dropped; another is submitted and
    // left for finalizePreview.
    if (previewJob && previewJob->resource) {
        previewTexture = GUIDraw::wrapTexture(previewJob->resource);
        previewJob = SmartReference<TextureLoadJob>();
    } else if (previewJob) {
        JobQueue::Main.submit(previewJob);
    }
    if (previewTexture) {
        previewBox->setImage(previewTexture);
    } else if (!currentAsset->previewSmall.empty()) {
        // The small picture stands in while the large one is missing. It does not count in the
        // result, so setCurrentAsset still requests the large one if no job was made.
        std::string small = Library::getAbsolutePath(currentAsset.get()) + "/" + currentAsset->previewSmall;
        FileSystem::expandPathVariables(small);
        if (FileSystem::fileExists(small.c_str()))
            previewBox->setImage(GUIDraw::createTexture(small.c_str(), 0, 1));
    }
    return previewTexture || previewJob;
}

void AssetPropertiesWindow::finalizePreview()
{
    // Returns early on each call until hint() is true, so the wait is not reached before that.
    if (!previewJob || !previewJob->hint())
        return;
    JobQueue::Main.wait(previewJob.get());
    if (SmartReference<TextureResource> texture = TextureResource::createFromJob(previewJob.get())) {
        previewTexture = GUIDraw::wrapTexture(texture);
        previewBox->setImage(previewTexture);
    }
    // Dropped even if no texture came out of it, so a failed job is not tried again on each call.
    previewJob = SmartReference<TextureLoadJob>();
}

void AssetPropertiesWindow::clearPreviewTexture()
{
    previewBox->setImage(blankTexture);
    // loadPreview counts an existing texture as success, so the last node's must be gone before
    // the next node is loaded.
    previewTexture = SmartReference<GUITexture>();
}

void AssetPropertiesWindow::onDownloadAsset()
{
    Library::Node* node = currentAsset.get();
    Library* library = Library::get();
    if (!node || node->isLocal || node->isQueued || !library)
        return;
    // No callback is needed: animateSelf follows the node's flags.
    library->download(node, Library::AssetJob::Contents, {});
    downloadButton->setHidden(true);
    progressBar->setHidden(false);
    panel->arrangeElements();
}

void AssetPropertiesWindow::onSaveAsset()
{
    Library::Node* node = currentAsset.get();
    Library* library = Library::get();
    if (!node || !node->isUser || !library)
        return;
    if (details.name.empty()) {
        errorText->setText("ERROR: Enter an asset name!");
        return;
    }
    if (!node->parent)
        return;
    // Author and tags go to the node and are saved before the move, so they stay saved when the
    // move is refused.
    node->author = details.author;
    parseTagList(node->tags);
    Library::saveLocalChanges(node);
    // After a move the node's place has changed, so everything shown is read from it again.
    if (library->moveUserAsset(currentAsset, details))
        setCurrentAsset(node);
    else
        errorText->setText("ERROR: Asset name already exists in selected category!");
    // Shows the cleaned tags in place of the typed text, also after a refused move.
    buildActiveTagString();
}

void AssetPropertiesWindow::onLoadAsset()
{
    if (currentAsset && currentAsset->isLocal)
        LibraryLoad::load(currentAsset.get());
}

void AssetPropertiesWindow::onHide()
{
    // There may be no editor, and then hiding does nothing more.
    if (Editor::Main)
        Editor::Main->destroyWindow(kWindowId);
}

void AssetPropertiesWindow::onDestroy() { clearPreviewTexture(); }

}  // namespace qorv
