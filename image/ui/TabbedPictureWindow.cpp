/*
 * Shows images in tabs grouped into tracks and compares the shown image with a reference. Images
 * arrive through add(), from textures, render outputs, the clipboard or dropped files, and become
 * pairs in the current track; setTexture() then selects one and hands it to the canvas surface.
 * The tracks are the source of truth: the tab bar is rebuilt from them by syncTabBar(), which has
 * to run before setTab(), as that checks its index against the bar. animateSelf() passes the
 * slider and channel settings to the surface each frame and prepares the pixels behind the colour
 * readout once the pointer is over the window. A reference is either a fixed image or a whole
 * track, whose image of the same name is looked up at every tab change.
 */
#include "image/ui/TabbedPictureWindow.h"

#include "app/InputCommand.h"
#include "app/KeyBind.h"
#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "core/StringFormat.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/LayerPaintSupport.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/Slider.h"
#include "gui/SmartText.h"
#include "gui/TextBox.h"
#include "image/ImageEditor.h"
#include "image/ImagePixels.h"
#include "image/ui/CanvasQuad.h"
#include "image/ui/ImageReadouts.h"
#include "image/ui/TexelReadback.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "gui/DragPayloadFiles.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/ContextMenu.h"
#include "gui/ListBox.h"
#include "gui/MenuButton.h"
#include "gui/TabSelector.h"
#include "image/ui/PreviewInputSurface.h"

#include <algorithm>
#include <cstdio>

namespace qorv {
namespace {

constexpr KeyBind kViewerPaste("paste");
constexpr size_t kViewerNameCapacity = 1024;

// Adapts an action without parameters to the callback type that menu items take.
ControlCallback viewerAction(Function<void()> action)
{
    ControlCallback callback;
    callback = std::move(action);
    return callback;
}

bool viewerKeyApplied(const Input& input, Input::Key key, uint32_t modifiers)
{
    return InputCommand(InputCommand::TypeKey, modifiers, key).applied(input, true, false, true);
}

}  // namespace

// ---- Inputs ------------------------------------------------------------------------

TabbedPictureWindow::IVInput::IVInput(const SmartReference<TextureResource>& texture, uint32_t channels)
    : texture(texture), channels(channels)
{
}

TabbedPictureWindow::IVInput::IVInput(const SmartReference<TextureResourceSet>& set, uint32_t channels)
    : textureSet(set), channels(channels)
{
}

// The texture is made here from the image, so add() need not copy it again. A null image, or a
// texture that can't be created, leaves the input without a texture, and add() ignores it.
TabbedPictureWindow::IVInput::IVInput(const SmartReference<Image>& image, bool sRGB) : image(image)
{
    if (!image)
        return;
    rux::TextureDesc desc;
    desc.width = uint16_t(image->getDesc().width);
    desc.height = uint16_t(image->getDesc().height);
    desc.format = image->getDesc().format;
    desc.sRGB = sRGB;
    desc.renderTarget = false;
    texture = TextureResource::create(desc, image, 0, 0);
    ownsTexture = bool(texture);
}

// Takes a snapshot: the pixels are copied into a new texture, so later rendering into the source
// does not change the tab. If the copy fails the texture is dropped, so a tab with undefined
// content never appears.
TabbedPictureWindow::IVInput::IVInput(const rux::Texture* source, uint32_t channels) : channels(channels)
{
    if (!source || !source->valid())
        return;
    texture = TextureResource::create(source->getDesc(), SmartReference<Image>(), 0, 0);
    if (texture && !texture->getTexture().copyFrom(*source))
        texture = nullptr;
    ownsTexture = bool(texture);
}

// ---- Window ------------------------------------------------------------------------

TabbedPictureWindow::TabbedPictureWindow() : AutoWindow("Texture Preview")
{
    mMipSlider = emplaceElement<Slider>("Mip Bias Preview");
    mMipText = emplaceElement<TextBox>();
    // Binds both controls to the mip bias, so it has to follow their creation.
    set2DSlider();
    mMipSlider->setHidden(true);
    mMipText->setHidden(true);
    const char* const labels[4] = {"R ", "G ", "B ", "A "};
    for (int i = 0; i < 4; ++i)
        emplaceElement<CheckBox>(labels[i])->trackValue(channelShown[i]);
    addSpace(12.0f);
    mTrackList = emplaceElement<ListBox>();
    mTrackList->setFixedWidth(150.0f);
    mTrackList->setTextAsSelection(true);
    mTrackList->trackValue(mTrackChoice);
    // Refilled on every opening; choosing an item makes that track current.
    mTrackList->openCallback = [this] {
        mTrackList->clearItems();
        for (const ImageTrack& track : mTracks)
            mTrackList->addItem(track.name.c_str());
        // With no valid track the choice becomes -1, which matches no item, so none is checked.
        mTrackChoice = validTrack() ? mCurrentTrack : -1;
        mTrackList->updateCheckMarks();
    };
    mTrackList->selectCallback = [this] {
        // With no tracks left the list still holds one placeholder item, "None" at index 0. The
        // range check makes choosing it do nothing.
        if (mTrackChoice >= 0 && mTrackChoice < int(mTracks.size()))
            setTrack(mTrackChoice);
    };
    addStretchSpace();
    emplaceElement<Button>("X Track")->callback = [this] { closeActiveTrack(); };
    emplaceElement<Button>("X Tab")->callback = [this] { closeCurrentTab(); };
    emplaceElement<Button>("Recenter")->callback = [this] { mSurface->frameAll(); };
    addReturn();
    mTabBar = emplaceElement<TabSelector>();
    mTabBar->callback = [this] { setTexture(mTabBar->getSelectedTab()); };
    // Right of the tabs, which give up their width to it: on the row above it was pushed
    // past the right edge whenever the buttons there did not fit.
    mOptions = emplaceElement<MenuButton>();
    mOptions->setIcon(GUIDraw::createIcon("viewportoptions.tga").get());
    mOptions->setCheckable(false);
    mOptions->getMenu()->setHideLeftGutter(false);
    // The menu is filled anew at every opening, because its list of reference tracks has to match
    // the tracks of that moment.
    mOptions->getMenu()->onOpen = [this] {
        mOptions->getMenu()->clearItems();
        populateOptionsMenu(mOptions->getMenu().get());
    };
    addReturn();
    mSurface = emplaceElement<PreviewInputSurface>();
    mSurface->setBounds(GUIRect(0.0f, 0.0f, 512.0f, 512.0f));
    mSurface->wireframeSource = [] {
        const CanvasProjectHooks& hooks = getCanvasProjectHooks();
        // The hook is optional. Without it the surface gets an empty list and has no meshes to
        // outline.
        return hooks.paintableMeshes ? hooks.paintableMeshes() : std::vector<SubMeshSceneObject*>();
    };
    mSurface->onMouseMove = [this](float, float, float, float, const Input&) { updateMouseoverColor(); };
    mSurface->onMouseDrag = [this](MouseButton button, float, float, float, float, const Input&) {
        if (button != MouseButton::LMB)
            return;
        const InputSurfaceRecord local = mSurface->getLocalInputParams();
        mSurface->pan(-local.dx, -local.dy);
    };
    addReturn();
    const vec4 grey(0.3f, 0.3f, 0.3f, 1.0f);
    // The lambda takes grey by reference because it runs only inside this constructor. The text
    // function runs later, whenever the text is asked for, and therefore holds its own copy of
    // kind.
    auto detail = [this, &grey](int kind, float width) {
        SmartText* text = emplaceElement<SmartText>();
        text->textFunction = [this, kind] { return imageReadoutShown(getDetailText(kind)); };
        text->setColor(grey);
        if (width > 0.0f)
            text->setFixedWidth(width);
    };
    detail(0, 0.0f);
    addReturn();
    detail(1, 240.0f);
    detail(2, 0.0f);
    addReturn();
    mAdvanced = new AutoWindow();
    mAdvanced->setStretchable(true, false);
    mPanelTabs = new TabSelector();
    mPanelTabs->setStretchable(true, false);
    for (const char* name : {"Adjustments", "Image Diff", "Info", "Help"})
        mPanelTabs->addTab(name);
    buildAdjustmentsUI();
    buildDiffUI();
    buildInfoUI();
    buildHelpUI();
    mPanelTabs->callback = [this] { selectPanel(mPanelTabs->getSelectedTab()); };
    // Runs the handler once by hand, so the panel of the initially selected tab is set up before
    // the user clicks anything.
    mPanelTabs->callback(mPanelTabs.get());
    Drawer* drawer = nullptr;
    placeGUIDrawerContents(mAdvanced, "Advanced", nullptr, nullptr, &drawer);
    mDrawer = drawer;
    // Closed before the callback is set, so this first change can't reach drawerToggled().
    mDrawer->setOpen(false);
    mDrawer->callback = [this] { drawerToggled(); };
    setDefaultWidth(560.0f);
    setDefaultHeight(560.0f);
    setMinimumWidth(256.0f);
    setMinimumHeight(256.0f);
    // The window stays hidden until setTexture() has an image to show and reveals it.
    setHidden(true);
    mTracks.push_back(ImageTrack{0, "Default", {}});
    mCurrentTrack = 0;
    setTrackListText("Default");
}

TabbedPictureWindow::~TabbedPictureWindow() = default;

// Leaves the list with a single item, the given text, selected at index 0, so the closed list
// displays it. The real track names come in when the list is opened. Index 0 is therefore only the
// place of this item and not the index of the current track.
void TabbedPictureWindow::setTrackListText(const std::string& text)
{
    mTrackListText = text;
    mTrackList->clearItems();
    mTrackList->addItem(text.c_str());
    mTrackChoice = 0;
    mTrackList->updateCheckMarks();
}

// Lets makeDuplicateName() vary the name until isUnique accepts it. The result has to fit the
// fixed buffer, so it is at most 1023 bytes long.
std::string TabbedPictureWindow::uniqueName(const char* name, const Function<bool(const char*)>& isUnique) const
{
    char buffer[kViewerNameCapacity];
    StringFormat::makeDuplicateName(name, buffer, sizeof(buffer), isUnique, true);
    std::string out = buffer;
    // A long name is cut to the buffer: never inside a character, or the tab and the
    // title would show a broken one.
    if (out.size() + 1 >= kViewerNameCapacity) {
        // Steps back over UTF-8 continuation bytes, whose top bits are 10, to reach the lead byte
        // of the last character. The lead byte tells how many bytes the character needs, and the
        // character is dropped if fewer are there. For example, a three-byte character with only
        // two bytes left at 1021 and 1022 gives 1023 - 1021 = 2 < 3, and the name is cut to 1021
        // bytes.
        size_t start = out.size();
        while (start > 0 && (uint8_t(out[start - 1]) & 0xC0) == 0x80)
            --start;
        if (start > 0 && uint8_t(out[start - 1]) >= 0xC0) {
            const uint8_t lead = uint8_t(out[start - 1]);
            const size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            if (out.size() - (start - 1) < want)
                out.resize(start - 1);
        }
    }
    return out;
}

// A texture set is split into one tab per tile. A single texture replaces a tab or is appended to
// the current track, and a track is made if there is none. Without kUniqueName, adding the same
// name or the same texture again updates the tab in place; with it, the name is changed first, so
// earlier tabs are kept.
void TabbedPictureWindow::add(const IVInput& input, const char* name, uint32_t flags)
{
    const std::string given = name ? name : "";
    if (input.textureSet) {
        for (const SmartReference<TextureResource>& tile : input.textureSet->getEntries()) {
            if (!tile)
                continue;
            char suffix[32];
            // A set called "wood" with a tile 1001 gives a tab "wood(1001)". The names differ by
            // tile, so the tiles don't replace one another.
            std::snprintf(suffix, sizeof(suffix), "(%i)", int(tile->getTile()));
            add(IVInput(tile, input.channels), (given + suffix).c_str(), flags);
        }
        return;
    }
    if (!input.texture)
        return;
    if (!validTrack()) {
        mTracks.push_back(ImageTrack{0, "Added Track", {}});
        mCurrentTrack = 0;
        setTrackListText(mTracks[0].name);
    }
    ImageTrack& track = mTracks[size_t(mCurrentTrack)];
    const bool wasEmpty = track.images.empty();
    std::string shown = given;
    if (flags & kUniqueName)
        shown = uniqueName(given.c_str(), [&track](const char* candidate) {
            for (const ImagePair& image : track.images)
                if (image.name == candidate)
                    return false;
            return true;
        });
    // The search compares the caller's texture, before a possible snapshot. A snapshot is a new
    // object that would match no tab. If several tabs match, the last one is taken.
    int match = -1;
    for (size_t i = 0; i < track.images.size(); ++i)
        if (track.images[i].name == shown ||
            (!(flags & kUniqueName) && track.images[i].texture.get() == input.texture.get()))
            match = int(i);
    SmartReference<TextureResource> texture = input.texture;
    // An input that owns its texture is already separate from the caller's and is not copied
    // twice. If the snapshot fails, the caller's texture is shown itself.
    if ((flags & kCopyTexture) && !input.ownsTexture) {
        const IVInput snapshot(&input.texture->getTexture(), input.channels);
        if (snapshot.texture) {
            texture = snapshot.texture;
            // The snapshot is created without a tile, so the number is carried over.
            texture->setTile(input.texture->getTile());
        }
    }
    if (texture->getDesc().mipLevels > 1 && texture->getDesc().allowMipGeneration)
        texture->getTexture().generateMipmaps();
    ImagePair pair;
    pair.texture = texture;
    pair.image = input.image;
    pair.name = shown;
    pair.meta = input.meta;
    pair.sparse = input.sparse;
    pair.flags = flags;
    pair.channels = input.channels;
    if (match >= 0) {
        track.images[size_t(match)] = pair;
        if (match == track.selected) {
            // Forgets which texture the pick image and histogram were made from. The same texture
            // may have come back with new content, and animateSelf() compares only pointers, so it
            // would otherwise keep the old pixels.
            mHistogramTexture = nullptr;
            setTexture(match);
        }
    } else {
        track.images.push_back(pair);
        setTexture(int(track.images.size()) - 1);
    }
    if (wasEmpty)
        arrangeElements();
}

// Adds a snapshot of each attachment in use, so the tabs keep what was rendered at this moment.
// The names depend only on the slot: unless kUniqueName is given, a second capture updates the
// tabs of the first one.
void TabbedPictureWindow::addFromOutput(const rux::Output* output, uint32_t flags)
{
    if (!output)
        return;
    const rux::OutputDesc& desc = output->getDesc();
    for (int i = 0; i < rux::OutputDesc::kAttachments; ++i)
        if (const rux::Texture* texture = desc.attachments[i].texture) {
            std::string name = "Color 0";
            // The last character is overwritten with the slot's digit, so slot 2 becomes "Color
            // 2". This works for a single digit only.
            name.back() = char('0' + i);
            add(IVInput(texture, 15), name.c_str(), flags);
        }
    for (int i = 0; i < 8; ++i)
        if (const rux::Texture* texture = desc.loadStoreAttachments[i].texture) {
            std::string name = "Load/Store 0";
            name.back() = char('0' + i);
            add(IVInput(texture, 15), name.c_str(), flags);
        }
}

// Makes an image of the current track the displayed one and brings surface, slider, comparison,
// title and the other tracks in line with it. An index outside the track changes nothing, so
// callers that may have emptied the track must call showNothing() themselves.
void TabbedPictureWindow::setTexture(int index)
{
    if (!validTrack() || index < 0 || index >= int(mTracks[size_t(mCurrentTrack)].images.size()))
        return;
    ImageTrack& track = mTracks[size_t(mCurrentTrack)];
    // Set before anything else: the tab bar, the diff overlay and the title all find the displayed
    // image through this index.
    track.selected = index;
    syncTabBar();
    const ImagePair& pair = track.images[size_t(index)];
    if (pair.texture) {
        mSurface->setImageFlags(pair.flags);
        mSurface->setChannelMask(pair.channels);
        mSurface->setTexture(pair.texture);
        mSurface->setMeta(pair.meta);
        mSurface->setSparse(pair.sparse);
        if (pair.texture->getDesc().type == rux::TEXTURE_3D)
            set3DSlider();
        else
            set2DSlider();
    }
    // The reference track's image of the same name becomes the one compared with.
    bool pending = mRefTrack != -1;
    if (mRefTrack >= 0 && mRefTrack < int(mTracks.size()) && mRefTrack != mCurrentTrack) {
        // The loop runs on after a match, so with repeated names the last image is the one
        // compared with.
        for (const ImagePair& other : mTracks[size_t(mRefTrack)].images) {
            if (other.name != pair.name)
                continue;
            mSurface->setRefTexture(other);
            updateDiffOverlay();
            if (other.texture && pair.texture)
                mDiff = calcImageDiff(&other.texture->getTexture(), &pair.texture->getTexture());
            pending = false;
        }
    }
    if (pending)
        mSurface->clearReference();
    updateTitleBar();
    setHidden(false);
    arrangeElements();
    syncTrackSelections();
}

// Null without a valid track or with an index outside its images, as in an empty track. The
// pointer leads into the track's vector and must not be kept across adding, closing or moving
// images.
const TabbedPictureWindow::ImagePair* TabbedPictureWindow::getDisplayedPair() const
{
    const ImageTrack* track = getActiveTrack();
    if (!track || track->selected < 0 || track->selected >= int(track->images.size()))
        return nullptr;
    return &track->images[size_t(track->selected)];
}

const TabbedPictureWindow::ImageTrack* TabbedPictureWindow::getActiveTrack() const
{
    return validTrack() ? &mTracks[size_t(mCurrentTrack)] : nullptr;
}

int TabbedPictureWindow::getTab() const { return mTabBar->getSelectedTab(); }

TextureResource* TabbedPictureWindow::getTexture() const { return mSurface->getFirstTexture(); }

// The range is that of the tab bar and not of the track, so the bar has to be in step before the
// call. An index outside it, which includes any index on an empty bar, empties the surface.
void TabbedPictureWindow::setTab(int index)
{
    if (index >= 0 && index < mTabBar->getTabCount()) {
        if (mTabBar->selectTab(index))
            setTexture(mTabBar->getSelectedTab());
        return;
    }
    mSurface->showNothing();
}

void TabbedPictureWindow::syncTabBar()
{
    if (!validTrack()) {
        mTabBar->clear();
        return;
    }
    const ImageTrack& track = mTracks[size_t(mCurrentTrack)];
    // The bar keeps no caption setter: it is rebuilt in the track's order.
    mTabBar->clear();
    for (const ImagePair& image : track.images)
        mTabBar->addTab(image.name.c_str());
    mTabBar->selectTab(track.selected);
}

// Makes the other tracks follow the displayed image by name, so switching tracks shows the
// counterpart at once. With "color" shown here and a track holding "normal" and "color", that
// track's selection moves to 1. A track without the name keeps its selection.
void TabbedPictureWindow::syncTrackSelections()
{
    const ImagePair* shown = getDisplayedPair();
    if (!shown || !shown->texture)
        return;
    for (size_t t = 0; t < mTracks.size(); ++t) {
        if (int(t) == mCurrentTrack)
            continue;
        ImageTrack& track = mTracks[t];
        const bool same = track.selected >= 0 && track.selected < int(track.images.size()) &&
                          track.images[size_t(track.selected)].name == shown->name;
        // A track already on an image of this name stays there, even if a later image has the same
        // name.
        if (same)
            continue;
        for (size_t i = track.images.size(); i-- > 0;)
            if (track.images[i].name == shown->name) {
                track.selected = int(i);
                break;
            }
    }
}

// ---- Tracks and tabs ---------------------------------------------------------------

void TabbedPictureWindow::setTrack(int index)
{
    if (index < 0 || index >= int(mTracks.size()))
        return;
    mCurrentTrack = index;
    // The bar has to hold the new track's tabs first, because setTab() checks the index against
    // it.
    syncTabBar();
    setTab(mTracks[size_t(index)].selected);
    if (mTracks[size_t(index)].images.empty())
        mSurface->showNothing();
    setTrackListText(mTracks[size_t(index)].name);
}

// The new track starts empty and becomes current, so setTab(0) finds no tab and clears the
// surface.
void TabbedPictureWindow::addTrack(const char* name)
{
    const std::string unique = uniqueName(name ? name : "", [this](const char* candidate) {
        for (const ImageTrack& track : mTracks)
            if (track.name == candidate)
                return false;
        return true;
    });
    mTracks.push_back(ImageTrack{0, unique, {}});
    mCurrentTrack = int(mTracks.size()) - 1;
    setTrackListText(unique);
    syncTabBar();
    setTab(0);
}

void TabbedPictureWindow::closeActiveTrack()
{
    if (!validTrack())
        return;
    // The reference is an index into the same vector and has to be corrected before the erase.
    // Closing track 0 with reference track 2 makes it 1; closing the reference track itself ends
    // the comparison.
    if (mCurrentTrack == mRefTrack)
        clearReference();
    else if (mCurrentTrack < mRefTrack)
        --mRefTrack;
    mTracks.erase(mTracks.begin() + mCurrentTrack);
    if (mTracks.empty()) {
        mSurface->showNothing();
        syncTabBar();
        setTrackListText("None");
        updateTitleBar();
        return;
    }
    // Moves to the track on the left, or to the new first track if the first one was closed.
    // setTrack() also sets mCurrentTrack, which may be past the end after the erase.
    setTrack(mCurrentTrack == 0 ? 0 : mCurrentTrack - 1);
    updateTitleBar();
}

void TabbedPictureWindow::clearActiveTrack()
{
    if (!validTrack())
        return;
    mTracks[size_t(mCurrentTrack)].images.clear();
    mTracks[size_t(mCurrentTrack)].selected = 0;
    syncTabBar();
    mSurface->showNothing();
}

void TabbedPictureWindow::closeCurrentTab()
{
    if (!validTrack())
        return;
    ImageTrack& track = mTracks[size_t(mCurrentTrack)];
    const int selected = getTab();
    if (selected >= 0 && selected < int(track.images.size()))
        track.images.erase(track.images.begin() + selected);
    syncTabBar();
    // Shows the left neighbour: closing tab 2 shows tab 1, closing tab 0 shows the image that
    // moved up to 0. If the track is now empty setTexture() does nothing, so the surface is
    // emptied below.
    setTexture(selected <= 0 ? 0 : selected - 1);
    if (track.images.empty())
        mSurface->showNothing();
}

void TabbedPictureWindow::closeTab(const char* name)
{
    if (!validTrack() || !name)
        return;
    ImageTrack& track = mTracks[size_t(mCurrentTrack)];
    for (size_t i = 0; i < track.images.size(); ++i)
        if (track.images[i].name == name) {
            track.images.erase(track.images.begin() + long(i));
            syncTabBar();
            setTexture(i == 0 ? 0 : int(i) - 1);
            if (track.images.empty())
                mSurface->showNothing();
            // The erase has shifted the images, so the loop must not go on. Only the first image
            // of that name is closed.
            return;
        }
}

// Drops the tracks themselves along with their images. The next add() finds no valid track and
// starts one named "Added Track".
void TabbedPictureWindow::clearImages()
{
    mTabBar->clear();
    mTracks.clear();
    mSurface->showNothing();
}

TabbedPictureWindow::ImagePair* TabbedPictureWindow::displayedPair()
{
    return const_cast<ImagePair*>(getDisplayedPair());
}

// Gives the slider and its text box back to the mip bias after a volume texture. Both track the
// same variable, so a change in one shows in the other.
void TabbedPictureWindow::set2DSlider()
{
    mMipSlider->setText("Mip Bias Preview");
    mMipSlider->setRange(0.0f, 9.0f);
    mMipSlider->trackValue(mipBias);
    mMipText->trackValue(mipBias);
}

// For volume textures the same two controls pick the depth slice, from 0 to 1. They write straight
// into GUIDraw's setting, so mipBias keeps its value meanwhile.
void TabbedPictureWindow::set3DSlider()
{
    mMipSlider->setText("Z Coordinate");
    mMipSlider->setRange(0.0f, 1.0f);
    mMipSlider->trackValue(*GUIDraw::getZCoordinateSetting());
    mMipText->trackValue(*GUIDraw::getZCoordinateSetting());
}

// Draws the comparison of displayed image and reference into a texture of the displayed image's
// size. With nothing to compare, an overlay that already exists is still cleared, so an old
// difference does not linger; without one there is nothing to do.
void TabbedPictureWindow::updateDiffOverlay()
{
    const ImagePair* shown = getDisplayedPair();
    const SmartReference<TextureResource>& reference = mSurface->getReferenceTexture();
    if (!rux::Render::getInitialized())
        return;
    const bool compare = shown && shown->texture && reference;
    if (compare) {
        // Takes size and remaining properties from the displayed texture and forces what a plain
        // colour target needs: one 2D level in RGBA8. The overlay is created again only when this
        // description no longer matches.
        rux::TextureDesc desc = shown->texture->getDesc();
        desc.format = rux::PIXEL_FORMAT_RGBA8;
        desc.sRGB = false;
        desc.renderTarget = true;
        desc.mipLevels = 1;
        desc.type = rux::TEXTURE_2D;
        desc.depth = 1;
        if (!LayerPaintSupport::checkTDMatch(mDiffOverlay.get(), desc))
            mDiffOverlay = TextureResource::create(desc, SmartReference<Image>(), 0, 0);
    }
    if (!mDiffOverlay)
        return;
    rux::Output output;
    if (!output.create(&mDiffOverlay->getTexture(), nullptr))
        return;
    // Output, view and scissor belong to whoever is rendering at the moment. They are saved here
    // and restored at the end, which also detaches the local output before it is destroyed.
    rux::Output* previous = rux::Render::getOutput();
    const rux::Rect view = rux::Render::getViewRect(), scissor = rux::Render::getScissorRect();
    rux::Render::setOutput(&output);
    const rux::Rect all{0, 0, mDiffOverlay->getDesc().width, mDiffOverlay->getDesc().height};
    rux::Render::setViewRect(all);
    rux::Render::setScissorRect(all);
    rux::Render::clear(rux::CLEAR_COLOR0 | rux::CLEAR_DEPTH | rux::CLEAR_STENCIL, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
    if (compare && GUIDraw::isInitialized()) {
        // Clip space from (-1, -1) to (1, 1), identity model and view-projection.
        rux::Mat::setMode(rux::Mat::PROJECTION);
        rux::Mat::push();
        rux::Mat::loadIdentity();
        rux::Mat::setMode(rux::Mat::MODEL);
        rux::Mat::push();
        rux::Mat::loadIdentity();
        GUIDraw::beginScene(false);
        GUIDraw::setBlend(0);
        GUIRect quad(-1.0f, -1.0f, 1.0f, 1.0f);
        quad.setTexCoord(0.0f, 0.0f, 1.0f, 1.0f);
        mSurface->drawComparison(shown->texture.get(), quad, 1.0f, 0.0f, 1.0f, true);
        GUIDraw::setBlend(1);
        GUIDraw::endScene();
        // The stacks are popped in reverse order, model and then projection, and the mode is left
        // on model. A missing pop would leave identity matrices for the drawing that follows.
        rux::Mat::pop();
        rux::Mat::setMode(rux::Mat::PROJECTION);
        rux::Mat::pop();
        rux::Mat::setMode(rux::Mat::MODEL);
    }
    rux::Render::setOutput(previous);
    rux::Render::setViewRect(view);
    rux::Render::setScissorRect(scissor);
}

// Supplies the three lines under the canvas: 0 describes the texture, 1 the cursor position and 2
// the colour values. The text functions call this whenever they need the text, so it has to cope
// with an empty surface.
std::string TabbedPictureWindow::getDetailText(int kind) const
{
    TextureResource* texture = getTexture();
    if (!texture)
        return std::string();
    const rux::TextureDesc& desc = texture->getDesc();
    switch (kind) {
    case 0: {
        ImageReadoutTexture t;
        t.path = FileSystem::removeDirectory(texture->getName() ? texture->getName() : "");
        t.width = desc.width;
        t.height = desc.height;
        t.depth = desc.depth;
        t.cube = desc.type == rux::TEXTURE_CUBE;
        t.volume = desc.type == rux::TEXTURE_3D;
        t.pixelFormat = desc.format;
        t.deviceObject = &texture->getTexture();
        return imageDetailLine(t);
    }
    case 1:
        // When texels are read one by one there is no pick image, and size and format come from
        // the texture instead.
        if (mPickByTexel)
            return imageCursorLine(mMouseUV[0], mMouseUV[1], desc.width, desc.height);
        return imageCursorLine(mMouseUV[0], mMouseUV[1], mPickImage ? mPickImage->getDesc().width : 0,
                               mPickImage ? mPickImage->getDesc().height : 0);
    case 2:
        if (mPickByTexel)
            return imageValuesLine(mMouseColor, desc.format, valueFormat, true, desc.format);
        return imageValuesLine(mMouseColor, desc.format, valueFormat, bool(mPickImage),
                               mPickImage ? mPickImage->getDesc().format : 0);
    default: return std::string();
    }
}

// In bytes: 256 << 20 is 268435456. A 2D RGBA8 level of 8192 x 8192 takes exactly that and is
// still downloaded whole, because only sizes above the limit are read texel by texel.
uint64_t TabbedPictureWindow::pickDownloadLimit = 256ull << 20;

// Turns the pointer position into texture coordinates and reads the colour there, either from the
// pick image in memory or, for large textures, from the texture itself. The coordinates are
// updated in any case; the colour keeps its last value when the pointer is outside or nothing can
// be read.
void TabbedPictureWindow::updateMouseoverColor()
{
    float x = mSurface->getParams().x, y = mSurface->getParams().y;
    mSurface->makeLocalSpace(x, y);
    mSurface->localToUV(x, y, mMouseUV[0], mMouseUV[1]);
    if (mPickByTexel) {
        const ImagePair* shown = getDisplayedPair();
        // mPickByTexel was decided for mHistogramTexture. If another texture is shown by now, the
        // read waits until animateSelf() has decided again.
        if (!shown || !shown->texture || shown->texture.get() != mHistogramTexture)
            return;
        const rux::TextureDesc& desc = shown->texture->getDesc();
        const float u = mMouseUV[0], v = mMouseUV[1], h = 0.5f / float(desc.width);
        // Written as a negated range test, so a coordinate that is not a number also ends here
        // instead of reaching the integer conversion.
        if (!(u + h >= 0.0f && u + h <= 1.0f && v + h >= 0.0f && v + h <= 1.0f))
            return;
        // Truncation picks the texel: at width 256, u = 0.5 gives column 128. The minimum keeps
        // the result from passing the last column.
        const uint32_t px = std::min(uint32_t(float(desc.width) * u), uint32_t(desc.width) - 1);
        const uint32_t py = std::min(uint32_t(float(desc.height) * v), uint32_t(desc.height) - 1);
        float rgba[4];
        // Read into a local array first, so a failed read leaves the displayed colour untouched.
        if (readTexel(shown->texture->getTexture(), px, py, rgba))
            std::copy(rgba, rgba + 4, mMouseColor);
        return;
    }
    if (!mPickImage || mPickImage->getDesc().width == 0 || mPickImage->getDesc().height == 0)
        return;
    const float u = mMouseUV[0], v = mMouseUV[1];
    const float h = 0.5f / float(mPickImage->getDesc().width);
    if (!(u + h >= 0.0f && u + h <= 1.0f && v + h >= 0.0f && v + h <= 1.0f))
        return;
    const ImageSampler sampler(mPickImage, false, 0, 0);
    if (!sampler.data || !sampler.reader)
        return;
    const uint32_t px = std::min(uint32_t(float(sampler.width) * u), sampler.width - 1);
    const uint32_t py = std::min(uint32_t(float(sampler.height) * v), sampler.height - 1);
    sampler.read(px, py, mMouseColor);
}

// Fixes the displayed image as reference. Setting mRefTrack to -1 ends the automatic choice by
// track, so setTexture() leaves this reference in place. The old difference result belonged to
// another pair and is dropped.
void TabbedPictureWindow::setCurrentImageAsRef()
{
    const ImagePair* shown = getDisplayedPair();
    mSurface->setRefTexture(shown ? *shown : ImagePair());
    mRefTrack = -1;
    mDiff = ImageDiffResult();
    updateTitleBar();
}

void TabbedPictureWindow::setRefTrack(int index)
{
    mRefTrack = index;
    // Reset before setTab(), because setTexture() may compute a new result for the matching image,
    // and that one has to stay.
    mDiff = ImageDiffResult();
    if (validTrack())
        setTab(mTracks[size_t(mCurrentTrack)].selected);
    updateTitleBar();
}

void TabbedPictureWindow::clearReference()
{
    mRefTrack = -1;
    mSurface->clearReference();
    updateTitleBar();
    mDiff = ImageDiffResult();
}

ImageDiffResult TabbedPictureWindow::calcImageDiff(const rux::Texture* reference, const rux::Texture* other)
{
    return ImageDiff::compute(reference, other);
}

// Composes the title from reference, displayed image and comparison state, then gives it to the
// root windows above. With both images named "wood" and a reference track "Before" it reads "Image
// Viewer:  wood VS wood  (Automatic comparison VS Before)".
void TabbedPictureWindow::updateTitleBar()
{
    std::string title = "Image Viewer:  ";
    if (mSurface->hasReference())
        title += mSurface->getReferenceName() + " VS ";
    if (const ImagePair* shown = getDisplayedPair())
        title += shown->name;
    if (mRefTrack >= 0 && mRefTrack < int(mTracks.size())) {
        if (mRefTrack == mCurrentTrack)
            title += "  (Automatic comparison active.  Select another track)";
        else
            title += "  (Automatic comparison VS " + mTracks[size_t(mRefTrack)].name + ")";
    }
    mTitle = title;
    for (Control* up = getParent(); up; up = up->getParent())
        if (auto* root = dynamic_cast<GUIRoot*>(up))
            root->setTitleText(title.c_str());
}

// ---- Options menu ------------------------------------------------------------------

void TabbedPictureWindow::populateOptionsMenu(Menu* menu)
{
    // The entries keep plain pointers to the surface and the window, so a menu must not be used
    // after the window is gone. The check marks are functions that read the state when asked, so
    // they need no update after a click.
    PreviewInputSurface* surface = mSurface.get();
    unsigned i = menu->addItem("Show Wireframe", viewerAction([surface] {
                                   surface->getView().showWireframe = !surface->getView().showWireframe;
                               }));
    menu->setCheckedFunc(int(i), [surface](int) { return surface->getView().showWireframe; });
    i = menu->addItem("Show Sparse Grid", viewerAction([surface] { surface->showSparseGrid = !surface->showSparseGrid; }));
    menu->setCheckedFunc(int(i), [surface](int) { return surface->showSparseGrid; });
    i = menu->addItem("Overlay Metadata", viewerAction([surface] { surface->overlayMetadata = !surface->overlayMetadata; }));
    menu->setCheckedFunc(int(i), [surface](int) { return surface->overlayMetadata; });
    Menu* values = menu->addSubmenu("Color Values");
    values->setCheckMarkMode(Menu::Exclusive);
    const char* const formats[6] = {"Unsigned Byte", "Float", "Hex", "Int", "Binary", "Follow Texture Format"};
    for (int f = 0; f < 6; ++f) {
        const unsigned item = values->addItem(formats[f], viewerAction([this, f] { valueFormat = f; }));
        values->setCheckedFunc(int(item), [this, f](int) { return valueFormat == f; });
    }
    menu->addSeparator();
    i = menu->addItem("Image");
    // An entry that is never enabled serves as the heading of its section.
    menu->setEnabledFunc(int(i), [](int) { return false; });
    // The image flags act on the shown image and show unchecked without one.
    auto flagItem = [this, menu](const char* caption, uint32_t flag) {
        const unsigned item = menu->addItem(caption, viewerAction([this, flag] {
                                                if (!validTrack())
                                                    return;
                                                // The image is looked up when the entry is clicked,
                                                // since the selection may have changed after the
                                                // menu was filled.
                                                ImageTrack& track = mTracks[size_t(mCurrentTrack)];
                                                if (track.selected < 0 || track.selected >= int(track.images.size()))
                                                    return;
                                                ImagePair& shown = track.images[size_t(track.selected)];
                                                // The flag is stored in the pair as well as sent to
                                                // the surface. setTexture() applies the pair's
                                                // flags, so the choice is still there when the user
                                                // comes back to the tab.
                                                shown.flags ^= flag;
                                                mSurface->setImageFlags(shown.flags);
                                            }));
        menu->setCheckedFunc(int(item), [this, flag](int) {
            const ImagePair* shown = getDisplayedPair();
            return shown && (shown->flags & flag) != 0;
        });
    };
    flagItem("Flip Y", kFlipY);
    flagItem("Respect RG", kRespectRG);
    i = menu->addItem("sRGB", viewerAction([this] { toggleSRGB(); }));
    menu->setCheckedFunc(int(i), [this](int) {
        const ImagePair* shown = getDisplayedPair();
        return shown && shown->texture && shown->texture->issRGB();
    });
    menu->setEnabledFunc(int(i), [this](int) { return getDisplayedPair() != nullptr; });
    menu->addItem("Export...", viewerAction([this] {
        const ImagePair* shown = getDisplayedPair();
        if (!shown || getTab() < 0)
            return;
        std::string path;
        if (!FileSystem::fileSave(path, FileType::IMAGE_ALL) || path.empty() || !shown->texture)
            return;
        exportDisplayedImage(path);
    }));
    menu->addSeparator();
    i = menu->addItem("Diff");
    menu->setEnabledFunc(int(i), [](int) { return false; });
    menu->addItem("Set Displayed Image as Diff Reference", viewerAction([this] { setCurrentImageAsRef(); }));
    Menu* tracks = menu->addSubmenu("Reference Track");
    tracks->setCheckMarkMode(Menu::Exclusive);
    // Entry 0 is "None" and entry k stands for track k - 1. The check mark uses the same shift:
    // mRefTrack -1 marks entry 0, and mRefTrack 2 marks entry 3.
    for (int k = 0; k <= int(mTracks.size()); ++k) {
        const unsigned item = tracks->addItem(k == 0 ? std::string("None") : mTracks[size_t(k - 1)].name,
                                              viewerAction([this, k] { setRefTrack(k - 1); }));
        tracks->setCheckedFunc(int(item), [this, k](int) { return k == mRefTrack + 1; });
    }
    menu->addItem("Clear Reference (Exit Diff Mode)", viewerAction([this] { clearReference(); }));
}

ContextMenu* TabbedPictureWindow::createContextMenu(float, float, const Input&)
{
    auto* menu = new ContextMenu();
    populateOptionsMenu(menu);
    return menu;
}

bool TabbedPictureWindow::exportDisplayedImage(const std::string& path)
{
    const ImagePair* shown = getDisplayedPair();
    SmartReference<Image> pixels =
        shown && shown->texture ? LayerPaintSupport::downloadTexture(shown->texture.get(), false) : nullptr;
    // The 8-bit file writers take colour as BGRA8; a texture's RGBA8 is only reordered.
    if (pixels && pixels->getFormat() == ImageFormat::RGBA8)
        pixels = ImageEditor::convertPixelFormat(pixels.get(), ImageFormat::BGRA8);
    // A missing image, a failed download and a failed write all end here, with the same message
    // and false.
    if (!pixels || !ImageLoader::writeFile(pixels.get(), path.c_str())) {
        Log::error("Image viewer: %s could not be written", path.c_str());
        return false;
    }
    return true;
}

// Switches the displayed image between sRGB and linear reading. A cached resource is reloaded,
// while an image kept in memory gets a new texture. A texture with neither, such as a snapshot of
// a render target, can't be switched and gives false.
bool TabbedPictureWindow::toggleSRGB()
{
    if (!validTrack())
        return false;
    ImageTrack& track = mTracks[size_t(mCurrentTrack)];
    if (track.selected < 0 || track.selected >= int(track.images.size()))
        return false;
    ImagePair& shown = track.images[size_t(track.selected)];
    if (!shown.texture)
        return false;
    if (Resource::isCached(shown.texture.get())) {
        // Loaded from a file: read again with the other choice (load flag 16 is "sRGB").
        rux::TextureDesc desc = shown.texture->getDesc();
        desc.sRGB = !shown.texture->issRGB();
        // The description and the load flags both carry the choice and have to agree. Flags 1
        // become 17 when sRGB is turned on, and 17 becomes 1 when it is turned off.
        const uint32_t flags = desc.sRGB ? (shown.texture->getFlags() | 16u) : (shown.texture->getFlags() & ~16u);
        const bool reloaded = shown.texture->reload(desc, flags);
        mSurface->setTexture(shown.texture);
        return reloaded;
    }
    if (!shown.image)
        return false;
    const IVInput remade(shown.image, !shown.texture->issRGB());
    if (!remade.texture)
        return false;
    // The pair gets a new texture object here, unlike the reload above. animateSelf() sees the
    // changed pointer and rebuilds histogram and pick image while the pointer is over the window.
    shown.texture = remade.texture;
    mSurface->setTexture(shown.texture);
    return true;
}

void TabbedPictureWindow::moveDisplayedToTrack(int target)
{
    if (!validTrack() || target == mCurrentTrack || target < 0 || target >= int(mTracks.size()))
        return;
    // Both references stay valid because only the image vectors inside the tracks change, never
    // the vector of tracks. The target differs from the current track, so they are two separate
    // tracks.
    ImageTrack& from = mTracks[size_t(mCurrentTrack)];
    if (from.selected < 0 || from.selected >= int(from.images.size()))
        return;
    ImageTrack& to = mTracks[size_t(target)];
    to.images.push_back(from.images[size_t(from.selected)]);
    to.selected = int(to.images.size()) - 1;
    from.images.erase(from.images.begin() + from.selected);
    // Keeps the index inside the shortened track: with three images and the last one moved away, 2
    // becomes 1. An emptied track stays at 0.
    if (from.selected > 0 && from.selected >= int(from.images.size()))
        --from.selected;
    setTrack(target);
}

// Moves the displayed image to another place in its track. A negative position means the end: with
// A, B, C and A selected, -1 becomes 2, the erase leaves B, C, and the insert gives B, C, A with 2
// selected. The displayed image stays the same, so only the tab bar is rebuilt.
void TabbedPictureWindow::setTabPosition(int position)
{
    if (!validTrack())
        return;
    ImageTrack& track = mTracks[size_t(mCurrentTrack)];
    if (track.selected < 0 || track.selected >= int(track.images.size()))
        return;
    const int last = int(track.images.size()) - 1;
    if (position < 0)
        position = last;
    const int q = position > 0 && position <= last ? position : 0;
    // A copy is needed, because the erase destroys the element before it is inserted again.
    ImagePair moved = track.images[size_t(track.selected)];
    track.images.erase(track.images.begin() + track.selected);
    track.images.insert(track.images.begin() + std::min(q, int(track.images.size())), moved);
    track.selected = q;
    syncTabBar();
}

// ---- Control -----------------------------------------------------------------------

void TabbedPictureWindow::setBounds(const GUIRect& rect)
{
    float drawerWidth = 0.0f, drawerHeight = 0.0f;
    bool sx = false, sy = false;
    // The constructor makes the drawer late, so a call before that counts it with a height of 0.
    if (mDrawer)
        mDrawer->getDesiredSize(drawerWidth, drawerHeight, sx, sy);
    // The canvas takes what margins, control rows and drawer leave. A 560 x 560 window with a
    // drawer 20 high gives 548 x 414. The minimum of 1 keeps the size positive in a tiny window.
    // It is set before the base class call, which then already finds the new canvas size.
    mSurface->setBounds(GUIRect(0.0f, 0.0f, std::max(1.0f, rect.getWidth() - 12.0f),
                                std::max(1.0f, rect.getHeight() - 126.0f - std::trunc(drawerHeight))));
    AutoWindow::setBounds(rect);
}

void TabbedPictureWindow::animateSelf()
{
    AutoWindow::animateSelf();
    // Puts the selected image back if the surface shows something else. A displayed pair exists
    // only with an active track, so getActiveTrack() is not null here.
    if (const ImagePair* current = getDisplayedPair())
        if (current->texture && mSurface->getFirstTexture() != current->texture.get())
            setTexture(getActiveTrack()->selected);
    // The text box tracks the same variable as the slider, so the value is limited to the slider's
    // range before the surface gets it.
    mSurface->setSamplerLodBias(std::clamp(mipBias, 0.0f, 9.0f));
    for (int i = 0; i < 3; ++i)
        mSurface->channelColor[i] = channelShown[i] ? 1.0f : 0.0f;
    // The A box does not scale a channel like the other three; it turns blending on and off.
    mSurface->channelColor[3] = 1.0f;
    mSurface->blendTextures = channelShown[3];
    const ImagePair* shown = getDisplayedPair();
    // The pointer over the window or its canvas (the canvas holds it while it is there).
    const bool pointer = getMouseOver() || mSurface->getMouseOver();
    // The costly work waits until the pointer is over the window and is done once per texture:
    // mHistogramTexture remembers the last one, and nothing happens until the shown texture
    // differs.
    if (pointer && shown && shown->texture && shown->texture.get() != mHistogramTexture) {
        mHistogramTexture = shown->texture.get();
        rux::TextureDesc level0 = shown->texture->getDesc();
        // With one level in the description, the size compared with the limit is that of the base
        // level, without the smaller mips.
        level0.mipLevels = 1;
        mPickByTexel = !shown->image && level0.getMemorySize() > pickDownloadLimit;
        // An image kept with the pair is used directly and needs no download, whatever its size.
        mPickImage = shown->image ? shown->image
                     : mPickByTexel ? SmartReference<Image>()
                                    : LayerPaintSupport::downloadTexture(shown->texture.get(), false);
        if (rux::Render::getInitialized())
            mHistogram.build(&shown->texture->getTexture());
        // Tab and paste read the colour before the new image is picked: read it again, or
        // the values line shows the previous image's texel until the pointer moves.
        updateMouseoverColor();
    }
}

bool TabbedPictureWindow::focusedInputKey(const Input& input)
{
    const int tabs = mTabBar->getTabCount();
    // Without tabs the key is passed on; the test also keeps the remainder below from dividing by
    // zero.
    if (tabs > 0 && viewerKeyApplied(input, Input::Tab, 0)) {
        setTab((getTab() + 1) % tabs);
        updateMouseoverColor();
        return true;
    }
    if (tabs > 0 && viewerKeyApplied(input, Input::Tab, Input::ModShift)) {
        // Adding tabs - 1 steps back without going negative: with 3 tabs, from tab 0, (0 + 3 - 1)
        // % 3 gives 2, the last one.
        setTab((getTab() + tabs - 1) % tabs);
        updateMouseoverColor();
        return true;
    }
    if (input.hasNewShortcut(kViewerPaste, false, false, true)) {
        SmartReference<Image> pasted;
        if (WindowSystem::pasteFromClipboard(pasted) && pasted)
            add(IVInput(pasted, true), "Pasted Image", kUniqueName);
        updateMouseoverColor();
        return true;
    }
    return AutoWindow::focusedInputKey(input);
}

// Only the first file decides whether the drop is offered; dragDropped() then checks each file by
// itself.
bool TabbedPictureWindow::dragHover(float, float, const SmartReference<DragPayload>& payload)
{
    const auto* files = dynamic_cast<const DragPayloadFiles*>(payload.get());
    return files && !files->paths.empty() && FileType::fileIsOfType(files->paths.front().c_str(), FileType::IMAGE_ALL);
}

bool TabbedPictureWindow::dragDropped(float, float, const SmartReference<DragPayload>& payload)
{
    const auto* files = dynamic_cast<const DragPayloadFiles*>(payload.get());
    if (!files || files->paths.empty())
        return false;
    for (const std::string& path : files->paths) {
        if (!FileType::fileIsOfType(path.c_str(), FileType::IMAGE_ALL))
            continue;
        SmartReference<Resource> loaded = TextureResource::create(path.c_str(), rux::TextureDesc(), 0, true);
        // Creating by path returns the general resource type. The cast gives null for a failed
        // load or another type, and that file is left out.
        auto texture = SmartReference<TextureResource>(dynamic_cast<TextureResource*>(loaded.get()));
        // No kUniqueName here, so dropping a file again updates its tab instead of opening a
        // second one.
        if (texture)
            add(IVInput(texture, 15), FileSystem::removeDirectory(path.c_str()).c_str(), 0);
    }
    return true;
}

}  // namespace qorv
