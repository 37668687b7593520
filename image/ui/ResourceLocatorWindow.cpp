/*
 * Shows the missing resources as a table of rows and lets the user resolve them by picking a file,
 * searching a folder or downloading library assets. The records belong to ResourceLocator; rows
 * keep a record's path and look it up again when needed, so a row can outlive the list. onShow
 * builds the table, animateSelf keeps the Continue button current, and onContinue or onHide ends
 * the session through a callback. Downloads finish through callbacks that may come after the
 * window has closed, so the download count and the window pointer are file-wide state.
 */
#include "image/ui/ResourceLocatorWindow.h"

#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "gui/Buttons.h"
#include "gui/ScrollBox.h"
#include "gui/Text.h"
#include "library/LibraryControls.h"
#include "rux/src/RenderDevice.h"

#include <algorithm>

namespace qorv {

namespace {

// Not owned: the constructor sets it and the destructor clears it, so code that runs from a
// download callback must test it first.
ResourceLocatorWindow* sInstance = nullptr;
int32_t sCurrentDownloads = 0;
// Shared by the rows and created by the window's constructor, so a row made before any window
// would get no icon.
SmartReference<GUITexture> sFolderIcon;
SmartReference<GUITexture> sDownloadIcon;

const vec4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const vec4 kDimmed(0.5f, 0.5f, 0.5f, 0.5f);

// Returns the first record with this path, or null when the list no longer has one. The pointer
// goes into the locator's vector, so it must not be kept across changes to that list.
ResourceLocator::MissingResource* findRecord(const std::string& path)
{
    for (ResourceLocator::MissingResource& r : ResourceLocator::getMissingResources())
        if (r.path == path)
            return &r;
    return nullptr;
}

bool windowShows()
{
    return sInstance && sInstance->isShown();
}

SmartReference<Text> makeText(Control& parent, const char* text)
{
    SmartReference<Text> t(new Text(text));
    t->setColor(kWhite);
    parent.add(SmartReference<Control>(t.get()));
    return t;
}

// A right or bottom edge that falls short of the left or top one is pulled up to it, so a very
// narrow window gives empty controls and not negative sizes.
void place(Control* c, float x0, float y0, float x1, float y1)
{
    if (c)
        c->setBounds(GUIRect(x0, y0, std::max(x0, x1), std::max(y0, y1)));
}

// Rectangles of one image in the control's coordinates, in one batch.
void drawImage(const GUITexture* image, std::initializer_list<GUIRect> rects)
{
    if (!image)
        return;
    GUIDraw::begin(image);
    for (const GUIRect& r : rects)
        GUIDraw::rect(r);
    GUIDraw::end();
}

std::string truncated(const Text& text, const std::string& s, float width)
{
    // A width too small for any of the text can give an empty string; dots then show that there is
    // something to read in the tooltip.
    std::string cut = text.getFont().createTruncatedString(s, width);
    return cut.empty() && !s.empty() ? std::string("...") : cut;
}

}  // namespace

// ---- Rows ----

ResourceRow::ResourceRow(ResourceLocator::MissingResource& r) : mRecordPath(r.path)
{
    mBackground = GUIDraw::createTexture("locatorrowbg.tga");
    mDivider = GUIDraw::createTexture("locatordivider.tga");
    // Decided first, as the icon, the tooltip, the status and the action of the button all follow
    // from it. Records that are not library assets are not looked up in the library.
    mDownloadable = r.libraryAsset && Library::checkAssetExists(ResourceLocatorWindow::libraryPathOf(r.path).c_str());

    button = new Button();
    button->setIcon(mDownloadable ? sDownloadIcon.get() : sFolderIcon.get());
    button->setTooltip(mDownloadable ? "locator_library_asset" : "locator_local_asset", false);
    // The row passes itself as the user pointer, which onButton casts back to ResourceRow.
    button->callback = ControlCallback(&ResourceRow::onButton, this);
    add(SmartReference<Control>(button.get()));
    fileNameText = makeText(*this, "");
    pathText = makeText(*this, "");
    statusText = makeText(*this, "");
    statusText->setAlignment(Text::AlignCenter);
    progressBar = new LibraryProgressBar();
    progressBar->setHidden(true);
    add(SmartReference<Control>(progressBar.get()));
    if (r.libraryAsset) {
        const size_t slash = r.path.find('/');
        progressBar->setNode(Library::getRoot()->getNodeFromPath(
            slash == std::string::npos ? "" : r.path.c_str() + slash + 1, false));
    }

    // The state comes from the record, so rows built again when the window is shown once more
    // still mark files that were found earlier.
    if (!r.newPath.empty()) {
        statusText->setText("Found");
        highlightRow();
    } else if (r.libraryAsset) {
        statusText->setText(mDownloadable ? "Downloadable" : "Unavailable");
    } else {
        statusText->setText("Lost");
    }
    // A first size, which the table replaces with its own width. The call also fills in the file
    // name and path, which were created empty.
    setBounds(GUIRect(0.0f, 0.0f, 600.0f, kHeight));
}

ResourceLocator::MissingResource* ResourceRow::record() const
{
    return findRecord(mRecordPath);
}

void ResourceRow::highlightRow()
{
    mDimmed = true;
    for (Text* t : {fileNameText.get(), pathText.get(), statusText.get()})
        t->setColor(kDimmed);
    button->setTextColor(kDimmed);
}

// Just the visible text is cut to the width; the tooltip carries the full path.
void ResourceRow::setFoundPath(const std::string& path, float width)
{
    pathText->setText(truncated(*pathText, path, width).c_str());
    pathText->setTooltip(path.c_str(), true);
}

// Works from the record and not from the text on screen, so widening the window brings back what
// an earlier, narrower layout had cut off.
void ResourceRow::updatePrettyPath(float width)
{
    ResourceLocator::MissingResource* r = record();
    if (!r)
        return;
    fileNameText->setText(truncated(*fileNameText, FileSystem::removeDirectory(r->path.c_str()), 220.0f).c_str());
    if (!r->newPath.empty()) {
        setFoundPath(r->newPath, width);
    } else if (r->libraryAsset) {
        // Drops everything up to the last percent sign: "%X%/a/b" is shown as "Library/a/b".
        const size_t percent = r->path.rfind('%');
        std::string shown = "Library" + (percent == std::string::npos ? r->path : r->path.substr(percent + 1));
        pathText->setText(shown.c_str());
        pathText->setTooltip(shown.c_str(), true);
    } else {
        setFoundPath(r->path, width);
    }
}

// Refreshes a row after a folder search. Library rows are left alone, since their status follows
// their download. A record with duplicates but no chosen path stays unresolved.
void ResourceRow::updateStatus()
{
    ResourceLocator::MissingResource* r = record();
    if (!r || r->libraryAsset)
        return;
    if (r->newPath.empty()) {
        statusText->setText(r->duplicatesFound ? "Duplicates Found" : "Lost");
        return;
    }
    statusText->setText("Found ");
    setFoundPath(r->newPath, getBounds().getWidth() - 264.0f - 103.0f);
    highlightRow();
}

// The progress bar takes the place of the status text in the last column. The button stays
// disabled after completion as well, so the row cannot start the same download twice.
void ResourceRow::downloadStarted()
{
    statusText->setText("Downloading...");
    button->setEnabled(false);
    progressBar->setHidden(false);
    statusText->setHidden(true);
}

void ResourceRow::downloadComplete()
{
    statusText->setText("Downloaded");
    // The record may be gone by now, for instance when the list was reset; the row then changes
    // its looks alone. The flag is what countUnresolved tests for library assets.
    if (ResourceLocator::MissingResource* r = record())
        r->downloaded = true;
    highlightRow();
    progressBar->setHidden(true);
    statusText->setHidden(false);
}

void ResourceRow::setBounds(const GUIRect& rect)
{
    Control::setBounds(rect);
    const float w = rect.getWidth();
    // The path column takes what the fixed columns leave. At a width of 600 it ends at 264 + (600
    // - 264 - 103) = 497, and the status text runs from 501 to 600. Below a width of 367 the path
    // column is empty.
    const float pathRight = 264.0f + std::max(0.0f, w - 264.0f - 103.0f);
    place(button.get(), 2.0f, 2.0f, 28.0f, 26.0f);
    place(fileNameText.get(), 35.0f, 0.0f, 260.0f, kHeight);
    place(pathText.get(), 264.0f, 0.0f, pathRight, kHeight);
    place(statusText.get(), pathRight + 4.0f, 0.0f, w, kHeight);
    place(progressBar.get(), pathRight + 1.0f, 4.0f, w, kHeight - 4.0f);
    updatePrettyPath(w - 266.0f - 103.0f);
}

void ResourceRow::drawSelf() const
{
    const GUIRect& b = getBounds();
    const float x0 = b.getX0(), y0 = b.getY0(), w = b.getWidth(), h = b.getHeight();
    drawImage(mBackground.get(), {b});
    // Child bounds are relative to the row, hence the x0 added below. The last divider follows the
    // status text and so moves with the width.
    const float status = statusText ? statusText->getBounds().getX0() : w;
    drawImage(mDivider.get(), {GUIRect(x0, y0, x0 + w, y0 + 1.0f), GUIRect(x0 + 30.0f, y0, x0 + 31.0f, y0 + h),
                               GUIRect(x0 + 260.0f, y0, x0 + 261.0f, y0 + h),
                               GUIRect(x0 + status - 5.0f, y0, x0 + status - 4.0f, y0 + h)});
}

void ResourceRow::onButton(Control*, void* user)
{
    // Holds the row for the length of this call, file dialog included, and is copied into the
    // download's callback.
    SmartReference<ResourceRow> row(static_cast<ResourceRow*>(user));
    ResourceLocator::MissingResource* r = row->record();
    if (!r)
        return;
    if (!row->mDownloadable) {
        std::vector<std::string> chosen;
        // A cancelled dialog leaves the record and the row as they were.
        if (!FileSystem::fileOpen(chosen, r->fileTypes) || chosen.empty())
            return;
        r->newPath = chosen[0];
        row->setFoundPath(r->newPath, row->getBounds().getWidth() - 266.0f - 103.0f);
        row->statusText->setText("Found");
        row->highlightRow();
        return;
    }
    // The completion keeps the row alive and finds the record again by its path: the
    // window may have been closed and the locator's list reset meanwhile.
    bool started = Library::download(ResourceLocatorWindow::libraryPathOf(r->path).c_str(), [row](Library::Node*) {
        // Set here as well as in downloadComplete, because that is skipped while the window is
        // hidden and the record must still count as resolved.
        if (ResourceLocator::MissingResource* done = row->record())
            done->downloaded = true;
        if (windowShows())
            row->downloadComplete();
        // Counted down even when the window is closed or destroyed, so the count is right for the
        // next window.
        --sCurrentDownloads;
        if (sInstance && (sCurrentDownloads == 0 || !windowShows()))
            sInstance->enableContinue();
    });
    if (!started)
        return;
    ++sCurrentDownloads;
    if (sInstance)
        sInstance->disableContinue();
    row->downloadStarted();
}

// ---- Header and table ----

HeaderRow::HeaderRow()
{
    mHeader = GUIDraw::createTexture("locatorheader.tga");
    mAction = GUIDraw::createTexture("locatoraction.tga");
    mDivider = GUIDraw::createTexture("locatordivider.tga");
    fileNameText = makeText(*this, "Filename");
    pathText = makeText(*this, "Path");
    statusText = makeText(*this, "Status");
}

void HeaderRow::setBounds(const GUIRect& rect)
{
    Control::setBounds(rect);
    const float w = rect.getWidth();
    place(fileNameText.get(), 35.0f, 0.0f, 260.0f, rect.getHeight());
    place(pathText.get(), 264.0f, 0.0f, 690.0f, rect.getHeight());
    place(statusText.get(), w - 112.0f, 0.0f, w, rect.getHeight());
}

void HeaderRow::drawSelf() const
{
    const GUIRect& b = getBounds();
    const float x0 = b.getX0(), y0 = b.getY0(), w = b.getWidth(), h = b.getHeight();
    drawImage(mHeader.get(), {b});
    drawImage(mAction.get(), {GUIRect(x0 + 7.0f, y0 + 4.0f, x0 + 23.0f, y0 + 20.0f)});
    // The status divider at w - 116 lines up with the one in the rows. Rows are 12 narrower than
    // the header and draw theirs at their own width - 104: with a header of 794, both are at 678.
    // Change these numbers together.
    drawImage(mDivider.get(), {GUIRect(x0, y0, x0 + 1.0f, y0 + h), GUIRect(x0 + w - 1.0f, y0, x0 + w, y0 + h),
                               GUIRect(x0, y0 + h - 1.0f, x0 + w, y0 + h), GUIRect(x0 + 30.0f, y0, x0 + 31.0f, y0 + h),
                               GUIRect(x0 + 260.0f, y0, x0 + 261.0f, y0 + h),
                               GUIRect(x0 + w - 116.0f, y0, x0 + w - 115.0f, y0 + h)});
}

ResourceTable::ResourceTable()
{
    header = new HeaderRow();
    add(SmartReference<Control>(header.get()));
    scrollBox = new ScrollBox();
    add(SmartReference<Control>(scrollBox.get()));
    // The rows sit in a frameless window without padding inside the scroll box, so they follow one
    // another without gaps.
    rowWindow = new AutoWindow(nullptr);
    rowWindow->setPadding(0.0f, 0.0f, 0.0f, 0.0f);
    rowWindow->setVisibleFrame(false);
    scrollBox->setContainedControl(SmartReference<Control>(rowWindow.get()));
}

void ResourceTable::setBounds(const GUIRect& rect)
{
    Control::setBounds(rect);
    place(header.get(), 0.0f, 0.0f, rect.getWidth(), 24.0f);
    place(scrollBox.get(), 0.0f, 24.0f, rect.getWidth(), rect.getHeight());
}

// Rows are referenced both by the row window and by mRows, and both must let go. A row with a
// download under way lives on through the reference in its callback.
void ResourceTable::removeRows()
{
    rowWindow->clearElements();
    mRows.clear();
}

void ResourceTable::buildResourceTable()
{
    removeRows();
    std::vector<ResourceLocator::MissingResource>& records = ResourceLocator::getMissingResources();
    const float width = std::max(0.0f, scrollBox->getBounds().getWidth() - 12.0f);
    // The contained window gets its full height for all records up front, which gives the scroll
    // box its range.
    rowWindow->setBounds(GUIRect(0.0f, 0.0f, width, ResourceRow::kHeight * float(records.size())));
    for (ResourceLocator::MissingResource& r : records) {
        SmartReference<ResourceRow> row(new ResourceRow(r));
        row->setBounds(GUIRect(0.0f, 0.0f, width, ResourceRow::kHeight));
        rowWindow->addElement(SmartReference<Control>(row.get()));
        rowWindow->addReturn(1);
        mRows.push_back(row);
    }
    rowWindow->arrangeElements();
    scrollBox->scrollHome();
}

// Matches by path, so if several records share a path, all their rows change.
void ResourceTable::downloadStarted(const std::string& path)
{
    for (const SmartReference<ResourceRow>& row : mRows)
        if (row->recordPath() == path)
            row->downloadStarted();
}

void ResourceTable::downloadComplete(const std::string& path)
{
    for (const SmartReference<ResourceRow>& row : mRows)
        if (row->recordPath() == path)
            row->downloadComplete();
}

void ResourceTable::updateStatuses()
{
    for (const SmartReference<ResourceRow>& row : mRows)
        row->updateStatus();
}

// ---- Window ----

ResourceLocatorWindow::ResourceLocatorWindow() : AutoWindow(kWindowId)
{
    // The newest window becomes the one that download callbacks address.
    sInstance = this;
    setText("Resource Locator");
    sFolderIcon = GUIDraw::createIcon("locatorfolder.tga");
    sDownloadIcon = GUIDraw::createIcon("locatordownload.tga");
    // The shared icons hold device textures: they go before the device.
    RenderDevice::addReleaseHook([] {
        sFolderIcon = nullptr;
        sDownloadIcon = nullptr;
    });
    setDefaultWidth(800.0f);
    setDefaultHeight(420.0f);
    setPadding(3.0f, 3.0f, 4.0f, 4.0f);

    table = new ResourceTable();
    addElement(SmartReference<Control>(table.get()));
    addReturn(1);
    emplaceElement<Text>("File reference(s) could not be found.");
    addStretchSpace();
    auto addButton = [this](const char* caption, const char* tooltip, Function<void()> action) {
        SmartReference<Button> b(new Button(caption));
        b->setTooltip(tooltip, false);
        b->callback = std::move(action);
        addElement(SmartReference<Control>(b.get()));
        return b;
    };
    addButton("Download All", "locator_download_all", [this]() { downloadLibraryAssets(); });
    addButton("Search in Folder", "locator_search_folder", [this]() { searchFolder(); });
    continueButton = addButton("Continue", "locator_continue", [this]() { onContinue(); });
    addButton("Cancel", "locator_cancel", [this]() {
        // onHide runs the cancel callback and clears mShown, so if hiding the window leads to
        // onHide again, that second call does nothing.
        onHide();
        setHidden(true);
    });
    setBounds(GUIRect(0.0f, 0.0f, 800.0f, 420.0f));
}

ResourceLocatorWindow::~ResourceLocatorWindow()
{
    // A newer window may have taken over the pointer, and it must not be cleared for that one.
    if (sInstance == this)
        sInstance = nullptr;
}

ResourceLocatorWindow* ResourceLocatorWindow::getInstance() { return sInstance; }
int32_t ResourceLocatorWindow::currentDownloads() { return sCurrentDownloads; }

std::string ResourceLocatorWindow::libraryPathOf(const std::string& recordPath)
{
    // Drops the leading part up to the first slash: "%X%/a/b" becomes "a/b". A path without a
    // slash gives an empty string.
    const size_t slash = recordPath.find('/');
    return slash == std::string::npos ? std::string() : recordPath.substr(slash + 1);
}

void ResourceLocatorWindow::setSceneInfo(const char* scenePath, bool flag)
{
    mScenePath = scenePath ? scenePath : "";
    mSceneFlag = flag;
}

void ResourceLocatorWindow::setBounds(const GUIRect& rect)
{
    // The table does not exist until the constructor has made it. At 800 x 420 it gets 794 x 384,
    // which leaves 36 in height for the line of text and buttons.
    if (table)
        table->setBounds(GUIRect(0.0f, 0.0f, std::max(0.0f, rect.getWidth() - 6.0f),
                                 std::max(0.0f, rect.getHeight() - 36.0f)));
    AutoWindow::setBounds(rect);
}

void ResourceLocatorWindow::onShow()
{
    table->buildResourceTable();
    mShown = true;
    updateContinueButton();
    arrangeElements();
}

void ResourceLocatorWindow::onHide()
{
    // Lets the cancel callback run at most once per showing, and not at all after onContinue,
    // which clears the flag itself.
    if (!mShown)
        return;
    table->removeRows();
    mShown = false;
    if (cancelCallback)
        cancelCallback();
}

void ResourceLocatorWindow::onContinue()
{
    mShown = false;
    table->removeRows();
    if (continueCallback)
        continueCallback(mScenePath, mSceneFlag);
}

void ResourceLocatorWindow::animateSelf()
{
    if (!mShown)
        return;
    // Keeps the caption in step with finished downloads and search results, and frees the button
    // when no download is left.
    Library::updatePathIndex();
    updateContinueButton();
    if (sCurrentDownloads == 0)
        enableContinue();
}

uint32_t ResourceLocatorWindow::countUnresolved()
{
    uint32_t count = 0;
    // A library asset is resolved once downloaded, a local file once it has a new path. One
    // downloaded asset, one asset not yet downloaded and one lost file count as 2, and the button
    // reads "Continue (Skip 2 Files)".
    for (const ResourceLocator::MissingResource& r : ResourceLocator::getMissingResources())
        if (r.libraryAsset ? !r.downloaded : r.newPath.empty())
            ++count;
    return count;
}

void ResourceLocatorWindow::updateContinueButton()
{
    const uint32_t count = countUnresolved();
    if (count == 0)
        continueButton->setText("Continue");
    else
        continueButton->setText(("Continue (Skip " + std::to_string(count) + " Files)").c_str());
}

void ResourceLocatorWindow::enableContinue() { continueButton->setEnabled(true); }
void ResourceLocatorWindow::disableContinue() { continueButton->setEnabled(false); }

void ResourceLocatorWindow::searchFolder()
{
    std::string folder;
    if (FileSystem::folderOpen(folder)) {
        WindowSystem::pushMouseCursor(9);
        ResourceLocator::searchFolder(folder);
        WindowSystem::popMouseCursor();
    }
    table->updateStatuses();
}

void ResourceLocatorWindow::downloadLibraryAssets()
{
    // Paths first: completions may run while the list is walked.
    std::vector<std::string> paths;
    for (const ResourceLocator::MissingResource& r : ResourceLocator::getMissingResources())
        if (r.libraryAsset)
            paths.push_back(r.path);
    for (const std::string& path : paths) {
        const std::string libraryPath = libraryPathOf(path);
        std::string folder = path;
        // Turns the variable in the record's path into a real folder, so that the check for
        // info.json looks on disk.
        FileSystem::expandPathVariables(folder);
        // Skips assets the library does not have, those already on disk and those with a pending
        // job, such as one started from a row's button, which is already counted.
        if (!Library::checkAssetExists(libraryPath.c_str()) || FileSystem::fileExists((folder + "/info.json").c_str()) ||
            Library::checkJobPending(libraryPath.c_str()))
            continue;
        // The callback owns a reference to the table and a copy of the path, so it can run after
        // the window is gone.
        SmartReference<ResourceTable> rows = table;
        bool started = Library::download(libraryPath.c_str(), [rows, path](Library::Node*) {
            rows->downloadComplete(path);
            --sCurrentDownloads;
            if (sCurrentDownloads == 0 && sInstance)
                sInstance->enableContinue();
        });
        if (!started)
            continue;
        ++sCurrentDownloads;
        disableContinue();
        table->downloadStarted(path);
    }
}

}  // namespace qorv
