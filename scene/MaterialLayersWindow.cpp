/*
 * Edits the layers of one held material and keeps the drawer, the stack's rows and the settings
 * panel in step with it. An edit of the stack comes in through the layer methods, which set an
 * undo hint, call the material and ask for previews or a thumbnail through MaterialEvents. Changes
 * of the material come back through callbacks installed on it. A null mMaterial means nothing is
 * edited; callbacks go in after it is set and must come out before it is replaced.
 */
#include "scene/MaterialLayersWindow.h"

#include "material/Material.h"
#include "material/MaterialEvents.h"
#include "material/MaterialLayerCompositor.h"
#include "gui/GUIDraw.h"
#include "scene/History.h"
#include "scene/Scene.h"

namespace qorv {

// Static, so it is shared by all windows and outlives a change of material. It starts open, so the
// first layered material shows its drawer open.
bool MaterialLayersWindow::sLayersDrawerOpen = true;

namespace {

// A name's index becomes its item id, which is cast to MaterialLayeringMode when picked, so the
// order here must follow the enum. The constructor's loop bound of 4 has to grow with this list.
constexpr const char* kModeNames[] = {"None", "Mask", "Vertex Color", "Height"};

// No material and a material without a compositor both count as LayeringNone, so callers need no
// null check of their own.
MaterialLayeringMode layersWindowMode(const Material* material)
{
    const MaterialLayerCompositor* compositor = material ? material->getCompositor() : nullptr;
    return compositor ? compositor->getCompositionMode() : LayeringNone;
}

}  // namespace

// The stack receives this while mProperties, mEmpty and mModeList are not built yet, so its
// constructor must not call back into the window. clearMaterial runs last because it lays out
// those members; with mMaterial still null its dropCallbacks does nothing.
MaterialLayersWindow::MaterialLayersWindow()
    : mDrawer(new Drawer("Layers")), mDrawerWindow(new AutoWindow()), mCompositorWindow(new AutoWindow()),
      mStack(new MaterialLayerStack(this)), mProperties(new AutoWindow()), mEmpty(new Text("No Selection")),
      mModeList(new ListBox())
{
    setPadding(4.0f, 4.0f, 4.0f, 2.0f);
    mDrawer->setContainedWindow(SmartReference<Window>(mDrawerWindow.get()), false);
    mDrawer->setOpen(false);
    mDrawer->setEnabled(false);
    // A material of one layer keeps the drawer shut; opening it is refused.
    mDrawer->callback = [this] {
        // Returning before the assignment below keeps a refused opening from changing the user's
        // remembered choice.
        if (mMaterial && layersWindowMode(mMaterial) == LayeringNone) {
            mDrawer->setOpen(false);
            return;
        }
        sLayersDrawerOpen = mDrawer->getOpen();
    };
    mModeList->getFont().setColor(mDrawer->getFont().getColor());
    mModeList->setFixedHeight(14);
    mModeList->setBoxless(true);
    mModeList->setMenuAlignment(ListBox::Right);
    mModeList->setFixedWidth(90);
    for (uint32_t id = 0; id < 4; ++id)
        mModeList->addItem(kModeNames[id], uint64_t(id));
    mModeList->selectItem(0, false);
    mModeList->setTooltip("material_layer_mode", false);
    mModeList->selectCallback = [this] {
        fitModeList();
        uint64_t id = 0;
        if (mModeList->getSelectedItemID(id))
            switchLayerMode(MaterialLayeringMode(id));
    };
    mDrawer->setSecondaryControl(SmartReference<Control>(mModeList.get()));
    mCompositorWindow->setPadding(0.0f, 0.0f, 4.0f, 4.0f);
    mCompositorWindow->setStretchable(true, false);
    mProperties->setPadding(0.0f, 0.0f, 4.0f, 2.0f);
    mProperties->setStretchable(true, false);
    mEmpty->setColor(vec4(0.1f, 0.1f, 0.1f, 0.5f));
    mStack->stackChanged = [this] { sanityCheckMaterialLayerData(); };
    mStack->selectionChanged = [this](uint32_t layer) { showLayerSettings(layer); };
    clearMaterial();
}

MaterialLayersWindow::~MaterialLayersWindow() { dropCallbacks(); }

// The callbacks capture a raw this. The material can outlive the window or move on to no window at
// all, and a callback left behind would then run on a window that is gone or shows something else.
void MaterialLayersWindow::dropCallbacks()
{
    if (!mMaterial)
        return;
    mMaterial->previewsCallback = nullptr;
    mMaterial->layerModeCallback = nullptr;
    mMaterial->compositorPanelCallback = nullptr;
    mMaterial->thumbnailCallback = nullptr;
    mMaterial->layerAddedCallback = nullptr;
    mMaterial->layerChangedCallback = nullptr;
}

// Needs a non-null mMaterial, which setMaterial assigns just before.
void MaterialLayersWindow::installCallbacks()
{
    mMaterial->previewsCallback = [this] { updateAllPreviews(); };
    mMaterial->layerModeCallback = [this] { applyLayerMode(); };
    mMaterial->compositorPanelCallback = [this] {
        refreshCompositorGUI();
        mStack->clearStack();
    };
    mMaterial->thumbnailCallback = [this] { updateThumbnail(); };
    mMaterial->layerAddedCallback = [this](uint32_t layer) {
        // The row comes first: the preview renders into that row's texture, and
        // getMaterialLayerPreviewOutput gives null while the row is missing.
        mStack->insertRow(layer);
        updatePreview(layer);
    };
    mMaterial->layerChangedCallback = [this](uint32_t layer) { updatePreview(layer); };
}

void MaterialLayersWindow::setMaterial(Scene* scene, Material* material)
{
    if (!material) {
        clearMaterial();
        return;
    }
    // Both values are taken before the stack is rebuilt and mMaterial is replaced, since either
    // step would lose them. With row 2 selected, setting the same three-layer material again
    // passes 2 < 3 at the end and selects row 2 once more; another material stays on row 0.
    const int32_t selected = mStack->getSelectedIndex();
    const bool same = material == mMaterial.get();
    // Works on the material still held, so it has to run before mMaterial changes.
    dropCallbacks();
    mScene = scene;
    mMaterial = material;
    installCallbacks();

    mDrawerWindow->clearElements();
    refreshCompositorGUI();
    mStack->clearStack();
    updateAllPreviews();
    // Selecting the base row also fills mProperties for the new material, through selectionChanged
    // and showLayerSettings.
    mStack->selectRow(0);
    mDrawerWindow->addElement(SmartReference<Control>(mCompositorWindow.get()));
    mDrawerWindow->addReturn();
    mDrawerWindow->addElement(SmartReference<Control>(mStack.get()));
    updateDrawerState();
    updateModeDropdown();
    mDrawerWindow->arrangeElements();

    clearElements();
    addElement(SmartReference<Control>(mDrawer.get()));
    addReturn();
    addElement(SmartReference<Control>(mProperties.get()));
    arrangeElements();
    checkResize();
    // Re-selecting the edited material keeps its selected layer.
    if (same && selected > 0 && uint32_t(selected) < mStack->getRowCount())
        mStack->selectRow(uint32_t(selected));
}

void MaterialLayersWindow::clearMaterial()
{
    dropCallbacks();
    clearElements();
    addReturn(8);
    addStretchSpace();
    addElement(SmartReference<Control>(mEmpty.get()));
    addStretchSpace();
    arrangeElements();
    checkResize();
    mProperties->clearElements();
    mDrawerWindow->clearElements();
    // The reference is released only after the callbacks are out and the panels emptied, because
    // this may be the last one holding the material.
    mScene = nullptr;
    mMaterial = nullptr;
}

uint32_t MaterialLayersWindow::getMaterialLayerCount() const { return mMaterial ? mMaterial->getLayerCount() : 0; }

std::string MaterialLayersWindow::getMaterialLayerName(uint32_t layer) const
{
    return mMaterial ? mMaterial->getLayerName(layer) : std::string();
}

bool MaterialLayersWindow::getMaterialLayerVisibility(uint32_t layer) const
{
    return mMaterial && mMaterial->getLayerVisibility(layer);
}

void MaterialLayersWindow::setMaterialLayerName(uint32_t layer, const char* text)
{
    if (!mMaterial || !text)
        return;
    // The hint is set only when the layer exists and the text differs, so committing "Rust" over
    // "Rust" names no undo step.
    if (layer < mMaterial->getLayerCount() && mMaterial->getLayerName(layer) != text)
        History::setUndoHint("Rename material layer");
    if (mMaterial->setLayerName(layer, text))
        mStack->refreshRowName(layer);
}

int MaterialLayersWindow::addMaterialLayer(uint32_t layer)
{
    if (!mMaterial)
        return -1;
    History::setUndoHint("Add material layer");
    const int made = mMaterial->addLayer(layer);
    // The preview is asked for at the index the material returned, which need not be the one
    // passed in: duplicating layer 1 can give a copy at 2.
    if (made >= 0)
        updatePreview(uint32_t(made));
    return made;
}

int MaterialLayersWindow::duplicateMaterialLayer(uint32_t layer)
{
    if (!mMaterial)
        return -1;
    History::setUndoHint("Duplicate material layer");
    const int made = mMaterial->duplicateLayer(layer);
    if (made >= 0) {
        updatePreview(uint32_t(made));
        updateThumbnail();
    }
    return made;
}

bool MaterialLayersWindow::removeMaterialLayer(uint32_t layer)
{
    if (!mMaterial)
        return false;
    History::setUndoHint("Remove material layer");
    // The settings shown must not outlive the layer they edit.
    if (int32_t(layer) == mStack->getSelectedIndex())
        mProperties->clearElements();
    const bool removed = mMaterial->removeLayer(layer);
    if (removed)
        updateThumbnail();
    return removed;
}

bool MaterialLayersWindow::moveMaterialLayer(uint32_t from, uint32_t to)
{
    if (!mMaterial)
        return false;
    History::setUndoHint("Reorder material layers");
    const bool moved = mMaterial->moveLayer(from, to);
    if (moved)
        updateThumbnail();
    return moved;
}

// Runs once per row passed in a drag, so it leaves the thumbnail alone; the Finished call below
// asks for it once at the end.
void MaterialLayersWindow::setMaterialLayerVisibilityIncremental(uint32_t layer, bool visible)
{
    if (!mMaterial)
        return;
    History::setUndoHint("Set material layer visibility");
    mMaterial->setMaterialLayerVisibilityIncremental(layer, visible);
    if (mScene)
        ++mScene->changeCount;
}

void MaterialLayersWindow::setMaterialLayerVisibilityIncrementalFinished() { updateThumbnail(); }

void MaterialLayersWindow::materialLayerToString(StringParse& parse, uint32_t layer) const
{
    if (mMaterial)
        mMaterial->layerToString(parse, layer, Serializer::Hint(0));
}

void MaterialLayersWindow::materialLayerFromString(StringParse& parse, uint32_t layer)
{
    if (!mMaterial)
        return;
    History::setUndoHint("Paste material layer");
    // The base layer is read with two more flags than the layers above it, which are read with
    // CreateMissing alone.
    mMaterial->layerFromString(parse, layer,
                               layer == 0 ? Material::CreateMissing | Material::RemoveUnlisted |
                                                Material::ReplaceMismatched
                                          : Material::CreateMissing);
    // The base keeps its name through a paste, so its caption needs no refresh.
    if (layer > 0)
        mStack->refreshRowName(layer);
    if (int32_t(layer) == mStack->getSelectedIndex())
        showLayerSettings(layer);
    updatePreview(layer);
    updateThumbnail();
}

bool MaterialLayersWindow::importMaterialLayers(uint32_t layer, const char* path)
{
    if (!mMaterial)
        return false;
    History::setUndoHint("Import material as layers");
    const bool imported = mMaterial->importMaterialLayers(layer, path);
    // The import puts layers in at this index, so the selected index may now stand for another
    // layer and its settings are placed again.
    if (int32_t(layer) == mStack->getSelectedIndex())
        showLayerSettings(layer);
    return imported;
}

rux::Output* MaterialLayersWindow::getMaterialLayerPreviewOutput(const Material* material, uint32_t layer) const
{
    if (!material || material != mMaterial.get())
        return nullptr;
    MaterialLayerPreview* preview = mStack->getPreview(layer);
    // The fraction is cut off: a pixel ratio of 1.5 gives 36 texels, 1.3 gives 31. A changed ratio
    // makes prepare build the texture again at the new size.
    const uint32_t side = uint32_t(MaterialLayerPreview::kSide * GUIDraw::getPixelRatio());
    return preview && preview->prepare(side) ? preview->getOutput() : nullptr;
}

// Compares counts only: 3 rows against 5 layers rebuilds the stack, while a change that keeps the
// count is not noticed here.
void MaterialLayersWindow::sanityCheckMaterialLayerData()
{
    if (mMaterial && mStack->getRowCount() != mMaterial->getLayerCount())
        mStack->clearStack();
}

void MaterialLayersWindow::updatePreview(uint32_t layer)
{
    // Without a post handler the request is dropped silently.
    if (mMaterial && MaterialEvents::post)
        MaterialEvents::post(SmartReference<Event>(new EventMaterialLayerChange(mMaterial, layer)));
}

void MaterialLayersWindow::updateAllPreviews()
{
    for (uint32_t layer = 0; layer < getMaterialLayerCount(); ++layer)
        updatePreview(layer);
}

void MaterialLayersWindow::updateThumbnail()
{
    if (mMaterial)
        MaterialEvents::change(mMaterial, mMaterial->hasDeformation() ? 1u : 0u, false);
}

void MaterialLayersWindow::refreshCompositorGUI()
{
    mCompositorWindow->clearElements();
    if (MaterialLayerCompositor* compositor = mMaterial ? mMaterial->getCompositor() : nullptr)
        compositor->placeGUI(mCompositorWindow.get());
    mCompositorWindow->arrangeElements();
    // A compositor that places no controls, or no compositor at all, leaves the window empty and
    // therefore hidden.
    mCompositorWindow->setHidden(mCompositorWindow->getElementCount() == 0);
}

void MaterialLayersWindow::applyLayerMode()
{
    mCompositorWindow->clearElements();
    const MaterialLayerCompositor* compositor = mMaterial ? mMaterial->getCompositor() : nullptr;
    if (mMaterial && (!compositor || !compositor->supportsMultipleLayers())) {
        // The selection moves to the base row while the upper layers still exist, so the settings
        // panel has let go of a layer before clearLayers takes it away.
        if (mStack->getSelectedIndex() > 0)
            mStack->selectRow(0);
        mMaterial->clearLayers();
        mStack->clearStack();
        updateAllPreviews();
    }
    updateDrawerState();
    refreshCompositorGUI();
    // The rows carry controls placed by the compositor, so they are rebuilt after a mode change
    // even when no layer was removed.
    mStack->clearStack();
}

void MaterialLayersWindow::updateDrawerState()
{
    if (!mMaterial)
        return;
    // The drawer stays enabled in every mode: a disabled drawer takes its header's
    // controls with it, and the mode drop-down is the only way out of None.
    const bool layered = layersWindowMode(mMaterial) != LayeringNone;
    mDrawer->setEnabled(true);
    // In None the drawer shuts but the remembered choice stays, so the next layered material opens
    // it again if the user had left it open.
    mDrawer->setOpen(layered && sLayersDrawerOpen);
}

void MaterialLayersWindow::updateModeDropdown()
{
    mModeList->selectItemByID(uint64_t(layersWindowMode(mMaterial)), false);
    fitModeList();
}

void MaterialLayersWindow::fitModeList()
{
    // As wide as its text, its right edge where it was.
    const std::string text = mModeList->getSelectedItemName();
    mModeList->setText(text.c_str());
    // Only the left edge moves: with text 30 wide and a right edge at 200, the width becomes 47
    // and the left edge 153.
    const GUIRect old = mModeList->getBounds();
    const float width = mModeList->getFont().getStringWidth(text.c_str()) + 17.0f;
    mModeList->setFixedWidth(width);
    mModeList->setBounds(GUIRect::fromXYWH(old.getX1() - width, old.getY0(), width, old.getHeight()));
}

void MaterialLayersWindow::switchLayerMode(MaterialLayeringMode mode)
{
    // Picking the mode already in use stops here, before any layer is touched or an undo step
    // named.
    if (!mMaterial || mode == layersWindowMode(mMaterial))
        return;
    mMaterial->setCompositionMode(mode);
    applyLayerMode();
    updateModeDropdown();
    History::setUndoHint("Switch Material Layer Mode");
}

// Reached from a row selection and again after a paste or import on the selected layer. A layer
// index past the end leaves the panel empty.
void MaterialLayersWindow::showLayerSettings(uint32_t layer)
{
    mProperties->clearElements();
    if (mMaterial && layer < mMaterial->getLayerCount())
        mMaterial->placeLayerGUI(mProperties.get(), layer);
    mProperties->arrangeElements();
}

}  // namespace qorv
