// The material surface editor's reference block: the "Material Reference" drawer with
// the reference material's thumbnail, the "Material:" switch, the material's name and
// the buttons that relink, reload, remove, edit and import the reference or start the
// eyedropper.
#include "texproject/ui/MaterialSurfaceEditor.h"

#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "gui/Buttons.h"
#include "gui/ContextMenu.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/ImageBox.h"
#include "gui/ListBox.h"
#include "gui/Text.h"
#include "gui/Theme.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "rux/src/Render.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/MaterialWindow.h"
#include "scene/Scene.h"
#include "texproject/LayerProject.h"
#include "texproject/ProjectorDrawer.h"

#include <cmath>

namespace qorv {
namespace {

// One flag for every editor. The drawer gets its address, so it has to outlive the drawers, which
// a member of a rebuilt block would not.
bool sReferenceOpen = true;

constexpr float kReferenceHeight = 44.0f;
// Mask editors keep a row above the block's controls for their source lists.
constexpr float kMaskRow = 24.0f;
constexpr float kThumbnailPoints = 36.0f;
// The 64-bit FNV prime, used to mix the material's hash into that of the project options.
constexpr uint64_t kFnvPrime = 1099511628211ull;

// Null without a main editor or a scene; callers must test the result.
MaterialSet* editorMaterials()
{
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    return scene ? &scene->materials : nullptr;
}

// A rectangle measured from the block's top-left corner, in the block's own space
// (origin bottom-left, y up).
GUIRect fromTop(float height, float x0, float y0, float x1, float y1)
{
    // With height 44, a top range of 4 to 40 gives y 4 to 40. With the mask row, height 68 and a
    // range of 28 to 64 give y 4 to 40 again: the extra row goes on top and the other controls
    // keep their place above the bottom edge.
    return GUIRect(x0, height - y1, x1, height - y0);
}

SmartReference<Button> referenceButton(const char* icon, const char* tooltip, const Function<void()>& action)
{
    SmartReference<Button> button(new Button());
    button->setIcon(GUIDraw::createIcon(icon).get());
    button->setTooltip(tooltip, false);
    button->callback = action;
    return button;
}

std::string fileStem(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Searched after the folder is cut off, so a dot in a folder name does no harm:
    // "v1.2/gold.lqmat" gives "gold". Only the last extension goes ("a.b.c" gives "a.b"), and a
    // name that starts with its only dot, such as ".gold", stays whole.
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The block's window: its menu copies the surface and pastes only its reference.
class ReferenceBlock : public Window {
public:
    explicit ReferenceBlock(MaterialSurfaceEditor& editor) : mEditor(editor) {}
    ContextMenu* createContextMenu(float, float, const Input&) override
    {
        auto* menu = new ContextMenu();
        ControlCallback copy, paste;
        copy = [this] { mEditor.copyToClipboard(); };
        paste = [this] { mEditor.pasteRefMaterial(); };
        menu->addItem("Copy Material Reference Settings", copy);
        const unsigned pasteItem = menu->addItem("Paste Material Reference Settings", paste);
        // Read once, when the menu is built, and captured by value: the entry keeps this state for
        // as long as the menu is open.
        const bool canPaste = mEditor.canPasteChannel();
        menu->setEnabledFunc(int(pasteItem), [canPaste](int) { return canPaste; });
        return menu;
    }

private:
    MaterialSurfaceEditor& mEditor;  // owns the block through its rows' window
};

}  // namespace

void MaterialSurfaceEditor::placeReferenceGUI()
{
    // The block is built from nothing each time. The pointers are dropped before the early return
    // because the update methods take a null pointer to mean that there is no such control. The
    // zero hash makes updateMaterialPreview draw again for the new image box, even when the
    // material is the same.
    mMaterialHash = 0;
    mMaterialImage = nullptr;
    mMaterialLabel = nullptr;
    mSamplerButton = nullptr;
    mMaskSourceList = nullptr;
    mMaskComponentList = nullptr;
    if (!mSurface || !mMaterialProperties)
        return;
    // A channel word of exactly 1 marks a mask editor. Its block is 68 high instead of 44, and the
    // shift moves each control 24 down from the top to leave room for the lists.
    const float shift = mAvailableChannels.word() == 1u ? kMaskRow : 0.0f;
    const float height = kReferenceHeight + shift;
    SmartReference<Window> block(new ReferenceBlock(*this));
    block->setVisibleFrame(false);
    block->setBounds(GUIRect(0.0f, 0.0f, 300.0f, height));

    SmartReference<ImageBox> thumbnail(new ImageBox(false));
    thumbnail->setBounds(fromTop(height, 4.0f, 4.0f + shift, 40.0f, 40.0f + shift));
    // Previews come back bottom row first.
    thumbnail->setFlipVertically(true);
    thumbnail->setImage(GUIDraw::createIcon("textureboxempty.tga"));
    mMaterialImage = thumbnail.get();
    block->add(thumbnail);

    SmartReference<CheckBox> enabled(new CheckBox("Material:"));
    // The switch keeps no state of its own: it shows what isReferenceEnabled derives from the
    // channels. setReferenceEnabled changes the modes without reporting it, so the callback below
    // has to announce the change.
    enabled->trackLambda<bool>([this] { return isReferenceEnabled(); }, [this](bool on) { setReferenceEnabled(on); });
    enabled->callback = [this](Control*) { surfaceChanged(nullptr); };
    float w = 0.0f, h = 0.0f;
    bool sx = false, sy = false;
    // The switch's own width decides where the name begins: it ends at 44 + w and the label starts
    // 4 further right, at 48 + w.
    enabled->getDesiredSize(w, h, sx, sy);
    enabled->setBounds(fromTop(height, 44.0f, 24.0f + shift, 44.0f + w, 24.0f + shift + std::min(h, 18.0f)));
    block->add(enabled);

    SmartReference<Text> label(new Text(""));
    label->setColor(Theme::textureBoxFileNameTextColor);
    label->setBounds(fromTop(height, 48.0f + w, 24.0f + shift, 296.0f, 42.0f + shift));
    mMaterialLabel = label.get();
    block->add(label);
    // Both updates work through the pointers stored above, so they come after them. The thumbnail
    // shows the empty icon until updateMaterialPreview draws the material.
    updateMaterialLabel();
    updateMaterialOverlay();

    const struct {
        const char* icon;
        const char* tooltip;
        float x;
        Function<void()> action;
    } buttons[] = {
        {"reset.tga", "materialsurfaceeditor_relink", 42.0f, [this] { relinkReference(); }},
        // Reloading reads the reference's textures again: the surface counts it as changed.
        {"textureboxreload.tga", "materialsurfaceeditor_reload", 64.0f, [this] { relinkReference(); }},
        {"textureboxclear.tga", "materialsurfaceeditor_remove", 86.0f, [this] { removeReference(); }},
        {"textureboxedit.tga", "materialsurfaceeditor_edit", 108.0f, [this] { editReference(); }},
        {"materialimport.tga", "materialsurfaceeditor_import", 130.0f, [this] { importReference(); }},
        {"eyedropper.tga", "materialsurfaceeditor_sample_color", 152.0f, [this] { toggleColorSampler(); }},
    };
    for (const auto& b : buttons) {
        SmartReference<Button> button = referenceButton(b.icon, b.tooltip, b.action);
        // Each button is 20 wide and the x values are 22 apart, which leaves a gap of 2: 42 to 62,
        // then 64 to 84.
        button->setBounds(fromTop(height, b.x, 4.0f + shift, b.x + 20.0f, 24.0f + shift));
        // The eyedropper's button is recognised by its tooltip key, so the key here and the one in
        // the table must change together; otherwise mSamplerButton stays null. The lit state is
        // set again because the block can be rebuilt while sampling is on.
        if (std::string(b.tooltip) == "materialsurfaceeditor_sample_color") {
            mSamplerButton = button.get();
            button->setLit(mSampling);
        }
        block->add(button);
    }

    // Needs the block's bounds to be set already, as the width of the lists is taken from them.
    if (shift > 0.0f)
        placeMaskLists(*block, height);

    // Edits inside the block without a name of their own are undone under this one.
    block->setUndoTag("Modify Material Reference");
    // Stays null when no drawer is handed back, hence the test before its undo tag is set.
    Drawer* drawer = nullptr;
    mMaterialProperties->placeGUIDrawerContents(block, "Material Reference", &sReferenceOpen, nullptr, &drawer);
    if (drawer)
        drawer->setUndoTag("Modify Material Reference");
}

// ---- Mask source lists ----

namespace {

constexpr int32_t kBumpChannel = 12;
constexpr int32_t kAlbedoChannel = 2;

}  // namespace

void MaterialSurfaceEditor::placeMaskLists(Window& block, float height)
{
    // Two equal lists with margins of 4: a block 300 wide gives (300 - 12) / 2 = 144, so they span
    // 4 to 148 and 152 to 296.
    const float width = (block.getBounds().getWidth() - 12.0f) / 2.0f;
    SmartReference<ListBox> source(new ListBox("Source"));
    source->setBounds(fromTop(height, 4.0f, 2.0f, 4.0f + width, 22.0f));
    source->selectCallback = [this] { maskSourceSelected(); };
    SmartReference<ListBox> components(new ListBox("Channel"));
    components->setBounds(fromTop(height, 8.0f + width, 2.0f, 8.0f + 2.0f * width, 22.0f));
    components->selectCallback = [this] { maskComponentSelected(); };
    // Stored before the lists are filled, because fillMaskComponents and showMaskLists reach them
    // through these members.
    mMaskSourceList = source.get();
    mMaskComponentList = components.get();
    block.add(source);
    block.add(components);

    // Set 1 holds the values for mode 1, in which a channel reads from the material. It is
    // addressed directly, so the choice is kept there whichever mode channel 0 is in.
    MaterialSurface::Channel::ChannelParams& mask = mSurface->channel(0).paramSets[1];
    const LayerProject* project = LayerProject::selected;
    // Without a project or an enabled reference the lists stay empty, the stored source is left
    // alone and showMaskLists hides them.
    if (project && getMaskSourceChannelVisibility()) {
        // The project's channels the material feeds, Bump aside.
        const ChannelBitmask channels = project->channels;
        bool storedOffered = false, albedoOffered = false;
        int32_t first = -1;
        for (int32_t c = channels.firstOrdered(); c < kChannelCount; c = channels.nextOrdered(c)) {
            if (c == kBumpChannel || mSurface->channel(c).chMode != 1)
                continue;
            // The item's id is the channel index itself, so a selection leads back to the channel
            // without a lookup by name.
            source->addItem(getChannelName(c), uint64_t(c));
            if (first < 0)
                first = c;
            storedOffered = storedOffered || c == mask.srcChan;
            albedoOffered = albedoOffered || c == kAlbedoChannel;
        }
        // A stored source that is not on offer is replaced: by channel 2 when that is offered,
        // else by the first one offered. With 4 and 7 offered and 9 stored, it becomes 4. With
        // nothing offered it becomes -1, and the test below then skips the selection.
        if (!storedOffered)
            mask.srcChan = albedoOffered ? kAlbedoChannel : first;
        if (mask.srcChan >= 0) {
            source->selectItemByID(uint64_t(mask.srcChan), false);
            fillMaskComponents(mask.srcChan);
            if (mMaskComponentList->selectItemByID(uint64_t(mask.srcCol), false) < 0 &&
                mMaskComponentList->selectItemByID(uint64_t(-1), false) < 0)
                mMaskComponentList->selectItemByID(0, false);
        }
    }
    showMaskLists();
}

bool MaterialSurfaceEditor::getMaskSourceChannelVisibility() const
{
    return mSurface && mSurface->getMaterial() && isReferenceEnabled();
}

// A component can be chosen only when channel 0 reads from the material and the selected source
// has at least two components. The id is compared with kChannelCount before it is narrowed and
// used as a channel index.
bool MaterialSurfaceEditor::getMaskSourceColorVisibility() const
{
    uint64_t id = 0;
    if (!mSurface || !mMaskSourceList || mSurface->channel(0).chMode != 1 || !mMaskSourceList->getSelectedItemID(id))
        return false;
    const LayerProject* project = LayerProject::selected;
    return project && id < uint64_t(kChannelCount) && project->getFinalChannelFormat(int32_t(id)).components >= 2;
}

// The component list's state depends on the selected source, so this must run after a selection
// has been made or changed. Outside mask editors both lists are null and nothing happens.
void MaterialSurfaceEditor::showMaskLists()
{
    if (mMaskSourceList)
        mMaskSourceList->setHidden(!getMaskSourceChannelVisibility());
    if (mMaskComponentList)
        mMaskComponentList->setHidden(!getMaskSourceColorVisibility());
}

void MaterialSurfaceEditor::fillMaskComponents(int32_t sourceChannel)
{
    if (!mMaskComponentList)
        return;
    // Emptied before the early return, so a source with one component does not keep the entries of
    // the one before it.
    mMaskComponentList->clearItems();
    const LayerProject* project = LayerProject::selected;
    const int32_t n =
        project && sourceChannel >= 0 ? project->getFinalChannelFormat(sourceChannel).components : 0;
    if (n < 2)
        return;
    mMaskComponentList->addItem("Red", uint64_t(0));
    mMaskComponentList->addItem("Green", uint64_t(1));
    // Three and four components give the same entries; alpha is not offered.
    if (n != 2)
        mMaskComponentList->addItem("Blue", uint64_t(2));
}

void MaterialSurfaceEditor::maskSourceSelected()
{
    if (!mSurface || !mMaskSourceList)
        return;
    MaterialSurface::Channel::ChannelParams& mask = mSurface->channel(0).paramSets[1];
    uint64_t id = 0;
    if (mSurface->channel(0).chMode == 1 && mMaskSourceList->getSelectedItemID(id) && id < uint64_t(kChannelCount)) {
        mask.srcChan = int32_t(id);
        const LayerProject* project = LayerProject::selected;
        const int32_t n = project ? project->getFinalChannelFormat(mask.srcChan).components : 0;
        if (n >= 2) {
            fillMaskComponents(mask.srcChan);
            // A vector field starts on its first component and gets no combined entry. Other
            // sources get one and start on it: "RG" for two components, "RGB" for more.
            if (channelIsVectorField(mask.srcChan)) {
                mMaskComponentList->selectItemByID(0, false);
                mask.srcCol = 0;
            } else {
                const uint32_t combined = n == 2 ? MaterialSurface::Channel::kSourceRedGreen
                                                 : MaterialSurface::Channel::kSourceLuminance;
                // The combined entry is added after fillMaskComponents has emptied the list, so
                // repeated selections do not pile up copies. Its id is the very value stored in
                // srcCol.
                mMaskComponentList->addItem(n == 2 ? "RG" : "RGB", uint64_t(combined));
                mMaskComponentList->selectItemByID(uint64_t(combined), false);
                mask.srcCol = combined;
            }
        }
    } else {
        // Reached without a usable selection or when channel 0 does not read from the material:
        // the source returns to channel 2 and its luminance.
        mask.srcChan = kAlbedoChannel;
        mask.srcCol = MaterialSurface::Channel::kSourceLuminance;
    }
    // Runs after the source and its components are settled, as the component list is shown or
    // hidden by the new selection.
    showMaskLists();
    // Entries may be null. The rows are only marked here and not rebuilt inside the list's own
    // callback.
    for (ChannelEditor* row : mChannelEditors)
        if (row)
            row->markForRebuild();
    // Names channel 0, as only the mask's source has changed.
    surfaceChanged(&mSurface->channel(0));
}

void MaterialSurfaceEditor::maskComponentSelected()
{
    if (!mSurface || !mMaskComponentList)
        return;
    MaterialSurface::Channel& mask = mSurface->channel(0);
    uint64_t id = 0;
    if (mask.chMode == 1 && mMaskComponentList->getSelectedItemID(id))
        mask.paramSets[1].srcCol = uint32_t(id);
    else
        mask.params().srcCol = MaterialSurface::Channel::kSourceLuminance;
    for (ChannelEditor* row : mChannelEditors)
        if (row)
            row->markForRebuild();
    surfaceChanged(&mask);
}

// One channel in mode 1 is enough. With channels 2 and 5 reading from the material, setting 2 to
// its own value leaves the switch on; setting 5 as well turns it off. Without a material the
// answer is false, whatever the modes say.
bool MaterialSurfaceEditor::isReferenceEnabled() const
{
    if (!mSurface || !mSurface->getMaterial())
        return false;
    for (int32_t c = 0; c < kChannelCount; ++c)
        if (mSurface->channel(c).chMode == 1)
            return true;
    return false;
}

// A mix of modes does not survive the switch: if only channels 2 and 5 read from the material,
// turning it off and on again leaves every channel reading from it. The caller has to report the
// change with surfaceChanged.
void MaterialSurfaceEditor::setReferenceEnabled(bool on)
{
    if (!mSurface || !mSurface->getMaterial())
        return;
    // On: every channel takes its value from the material again, as a fresh reference
    // does; off: every channel goes back to its own value.
    for (int32_t c = 0; c < kChannelCount; ++c)
        mSurface->channel(c).chMode = on ? 1u : 0u;
    for (ChannelEditor* row : mChannelEditors)
        if (row)
            row->markForRebuild();
}

std::string MaterialSurfaceEditor::referenceLabel() const
{
    const Material* material = mSurface ? mSurface->getMaterial().get() : nullptr;
    if (!material || material->name.empty())
        return "none";
    const MaterialSet* set = editorMaterials();
    // Compares the material itself, not just its name, so a material read from a file is not taken
    // for one in the scene's set that happens to have the same name.
    if (set && set->get(material->name.c_str()) == material)
        return material->name;
    // A material read from a file is named by its path.
    return fileStem(material->name) + " (File Ref)";
}

void MaterialSurfaceEditor::updateMaterialLabel()
{
    // Recorded even when there is no label to write to.
    mShownReference = mSurface ? mSurface->getMaterial().get() : nullptr;
    if (mMaterialLabel)
        mMaterialLabel->setText(referenceLabel().c_str());
}

void MaterialSurfaceEditor::updateMaterialOverlay()
{
    if (!mMaterialImage)
        return;
    const Material* material = mSurface ? mSurface->getMaterial().get() : nullptr;
    // Without UDIM textures a null overlay is passed, so the mark of an earlier reference does not
    // stay on the thumbnail.
    mMaterialImage->setImageOverlay(material && material->getTextureMode() == MaterialTextureMode::UDIM
                                        ? GUIDraw::createIcon("textureboxudimoverlay.tga")
                                        : SmartReference<GUITexture>());
}

// Cheap to call repeatedly: the texture is drawn only when the hash differs from that of the last
// attempt.
void MaterialSurfaceEditor::updateMaterialPreview()
{
    if (!mSurface || !mMaterialImage)
        return;
    const SmartReference<Material>& material = mSurface->getMaterial();
    if (!material) {
        // Forgets the last drawing, so the same material is drawn again if it comes back.
        mMaterialHash = 0;
        return;
    }
    // The thumbnail depends on the material and on the project's channel options
    // (formats, workflow) the link follows.
    uint64_t hash = material->getHash();
    if (const LayerProject* project = LayerProject::selected) {
        uint64_t g = project->getOptionsHash(uint32_t(kChannelCount));
        // Feeds the material's hash in byte by byte, lowest first, on top of the options hash:
        // multiply, then xor. For 0x0102 the bytes are 2, 1 and six zeros. A change in either hash
        // therefore changes the result.
        for (int b = 0; b < 8; ++b)
            g = (g * kFnvPrime) ^ ((hash >> (8 * b)) & 0xFFu);
        hash = g;
    }
    // Returns without storing the hash, so a call made before the renderer or the drawing hook is
    // ready does not count as drawn, and a later one tries again.
    if (hash == mMaterialHash || !previews.drawMaterial || !rux::Render::getInitialized())
        return;
    // Stored before the drawing, so an attempt that fails is not repeated on every call. The next
    // one comes when the hash changes or is reset to zero.
    mMaterialHash = hash;
    // In pixels, so the thumbnail stays sharp on dense displays: a ratio of 2 gives 72, a ratio of
    // 1.5 gives 54. The lower bound of 1 avoids an empty texture.
    const uint32_t side = std::max(1u, uint32_t(kThumbnailPoints * GUIDraw::getPixelRatio()));
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(side);
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    desc.mipLevels = 1;
    desc.renderTarget = true;
    SmartReference<TextureResource> texture = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
    if (!texture)
        return;
    // Drawing may switch the render output. The previous one is put back before the result is
    // looked at, so a failed drawing restores it too.
    rux::Output* previous = rux::Render::getOutput();
    const bool drawn = previews.drawMaterial(material, texture);
    rux::Render::setOutput(previous);
    if (!drawn)
        return;
    // Replaced only after a successful drawing; until then the box keeps the picture it had.
    mMaterialThumbnail = texture;
    mMaterialImage->setTexture(texture);
    markPreviewDirty();
}

// The common end of relinking, removing, editing and importing: it changes the material, then
// brings the drawer, label, overlay and rows in line with it. A null material removes the
// reference.
void MaterialSurfaceEditor::setReference(const SmartReference<Material>& material, const char* undoHint)
{
    if (!mSurface)
        return;
    // Given before the surface changes, so that the undo step for the change can take this name.
    // Relinking passes null and sets no hint.
    if (undoHint)
        History::setUndoHint(undoHint);
    mSurface->setMaterial(material, true);
    // updateMaterialPreview does not touch the picture when there is no material, so the empty
    // icon has to be put back here. A new material keeps the old picture until its own is drawn.
    if (!material && mMaterialImage) {
        mMaterialImage->setImage(GUIDraw::createIcon("textureboxempty.tga"));
        mMaterialThumbnail = nullptr;
        mMaterialHash = 0;
    }
    // Reads the mode after setMaterial, so the drawer shows what the surface holds now.
    if (mProjectorDrawer)
        mProjectorDrawer->updateUI(Projector::Mode(mSurface->projector.mode));
    updateMaterialLabel();
    updateMaterialOverlay();
    // The rows' mode switches follow the material. The block itself stays: a button of
    // it runs this.
    for (ChannelEditor* row : mChannelEditors)
        if (row)
            row->markForRebuild();
    surfaceChanged(nullptr);
}

void MaterialSurfaceEditor::relinkReference()
{
    if (!mSurface)
        return;
    // A reference of its own, not an alias of the surface's: it keeps the material alive while the
    // surface lets go of it on the next line.
    const SmartReference<Material> material = mSurface->getMaterial();
    // Cleared first, so setReference links the material from scratch instead of handing the
    // surface the one it already holds.
    mSurface->setMaterial(nullptr, true);
    setReference(material, nullptr);
}

void MaterialSurfaceEditor::removeReference() { setReference(nullptr, "Remove Reference Material"); }

// A material of the scene's set is only selected in the material window, and the surface stays as
// it is. One read from a file is first imported into the palette, and the surface is then pointed
// at the import. Without a reference or that window nothing happens.
void MaterialSurfaceEditor::editReference()
{
    const SmartReference<Material> material = mSurface ? mSurface->getMaterial() : nullptr;
    MaterialWindow* window = Editor::Main ? Editor::Main->getWindow<MaterialWindow>("material") : nullptr;
    if (!material || !window)
        return;
    MaterialSet* set = editorMaterials();
    if (set && set->get(material->name.c_str()) == material.get()) {
        window->getMaterialPalette().selectByName(material->name.c_str(), nullptr);
        return;
    }
    // A material read from a file is named by its path: import that file.
    const SmartReference<Material> imported = window->getMaterialPalette().importMaterial(material->name);
    if (!imported)
        return;
    Log::info("Duplicating non-cached material %s into palette.  New name:  %s.", material->name.c_str(),
              imported->name.c_str());
    // From here on the surface refers to the palette's material, so edits made there concern the
    // one shown here and no longer the one read from the file.
    setReference(imported, "Set Reference Material");
}

void MaterialSurfaceEditor::importReference()
{
    std::vector<std::string> chosen;
    if (!mSurface || !FileSystem::fileOpen(chosen, FileType::TypeList(FileType::TYPE_LQMAT)) || chosen.empty())
        return;
    const std::string& path = chosen.front();
    MaterialSet* set = editorMaterials();
    // Stands in when there is no scene to provide a set. It ends with this function, so the
    // material is held by a counted reference.
    MaterialSet own;
    const SmartReference<Material> material =
        (set ? set : &own)->createFromLQMat(path.c_str(), path.c_str(), false);
    // A file that cannot be read as a material leaves the current reference untouched; only a
    // warning is logged.
    if (!material) {
        Log::warning("Import Reference Material: %s is no material file", path.c_str());
        return;
    }
    setReference(material, "Import Reference Material");
}

}  // namespace qorv
