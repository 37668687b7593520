// The layer pane, the chins and the drop buttons of the layer window.
#include "texproject/ui/LayerPane.h"

#include "gui/DragDrop.h"
#include "gui/GUIDraw.h"
#include "gui/Theme.h"
#include "core/Log.h"
#include "material/DragPayloadMaterial.h"
#include "material/Material.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/History.h"
#include "texproject/DragPayloadLayers.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintLayerConversionWindow.h"
#include "texproject/ui/LayerRowItem.h"
#include "texproject/ui/LayerWindow.h"

#include <algorithm>
#include <filesystem>

namespace qorv {

// Turns drops on the empty part of the layer window into new or moved layers in the root stack,
// and passes on drops made on the chins and the add-bar buttons. A hover runs dropMaterial as a
// dry run and the drop runs it for real, so both follow the same tests. New layers are first made
// through the project's own gui calls and then moved to the top or bottom of the root. Chins hold
// no logic: they hand the world position to their group's row, which works out the region itself.
bool projectLinksMaterial(const LayerProject& project, const Material* material)
{
    const std::vector<const Material*>& linked = project.getLinkedMaterials();
    return material && std::find(linked.begin(), linked.end(), material) != linked.end();
}

namespace {

// A new layer goes to the top of the root stack (appended) or to its bottom.
void paneMoveToPlace(Layer* root, Layer* made, bool atTop)
{
    // Null appends at the top, while the root given as its own reference means the bottom. A
    // creation that failed arrives here as null and is skipped.
    if (made && made->getParent())
        root->addColorChild(SmartReference<Layer>(made), atTop ? nullptr : root);
}

Layer* paneAddLibraryAsset(LayerProject& project, int32_t kind, const std::string& path)
{
    // The file name without directory and last extension: "masks/Rust.v2.ext" gives "Rust.v2".
    // Only the smart mask case uses it.
    const std::string name = std::filesystem::path(path).stem().string();
    switch (kind) {
    case DragPayloadLibrary::kKindSmartMask:
        return project.guiAddSmartMask(path, nullptr, name.c_str()).get();
    case DragPayloadLibrary::kKindSmartMaterial:
        return project.guiAddSmartMaterial(path).get();
    case DragPayloadLibrary::kKindMaterial: {
        // A material file becomes a scene material, then a fill layer of it.
        Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
        // Without an editor scene there is nowhere to create the material, so the reference stays
        // null and takes the same error path as a file that does not read.
        SmartReference<Material> material =
            scene ? scene->materials.createFromLQMat(path.c_str(), path.c_str()) : SmartReference<Material>();
        if (!material)
            Log::error("LayerPane::dropMaterial - !createFromLQMat (%s)", path.c_str());
        return material ? project.guiAddFillLayer(material.get()) : nullptr;
    }
    default:
        return nullptr;
    }
}

// Must list the same kinds as the switch in paneAddLibraryAsset: a kind accepted here but not
// handled there would pass the hover and then add nothing.
bool paneTakesAsset(int32_t kind)
{
    return kind == DragPayloadLibrary::kKindSmartMask || kind == DragPayloadLibrary::kKindSmartMaterial ||
           kind == DragPayloadLibrary::kKindMaterial;
}

}  // namespace

LayerPane::LayerPane() { mBackground = GUIDraw::createTexture("materialpalettebg.tga", 0, 1); }

bool LayerPane::dropMaterial(float x, float y, const SmartReference<DragPayload>& payload, bool dryRun, bool atTop)
{
    (void)x;
    LayerProject* project = LayerProject::selected;
    if (!project || !payload)
        return false;
    // The position is in world space and y grows upwards, so the last 3 units below the upper edge
    // count as the top. With the edge at 500, a drop at 498 gives 501 and goes to the top.
    const GUIRect world = getWorldBounds();
    if (y + 3.0f > world.getY1())
        atTop = true;
    Layer* root = project->getRootLayer();

    if (const auto* library = dynamic_cast<const DragPayloadLibrary*>(payload.get())) {
        if (!paneTakesAsset(library->nodeKind))
            return false;
        if (dryRun)
            return true;
        project->clearSelection();
        paneMoveToPlace(root, paneAddLibraryAsset(*project, library->nodeKind, library->path), atTop);
        LayerWindow::triggerLayout();
        return true;
    }
    if (const auto* multi = dynamic_cast<const DragPayloadLibraryMulti*>(payload.get())) {
        if (dryRun)
            return true;
        // The assets are placed one after another, so at the top the last one ends up highest and
        // at the bottom it ends up lowest. Kinds the pane does not take are passed over.
        for (const DragPayloadLibraryMulti::Asset& asset : multi->assets) {
            project->clearSelection();
            if (paneTakesAsset(asset.nodeKind))
                paneMoveToPlace(root, paneAddLibraryAsset(*project, asset.nodeKind, asset.path), atTop);
        }
        LayerWindow::triggerLayout();
        return true;
    }
    if (const auto* material = dynamic_cast<const DragPayloadMaterial*>(payload.get())) {
        if (!material->material || projectLinksMaterial(*project, material->material.get()))
            return false;
        if (dryRun)
            return true;
        project->clearSelection();
        paneMoveToPlace(root, project->guiAddFillLayer(material->material.get()), atTop);
        LayerWindow::triggerLayout();
        return true;
    }
    if (const auto* layers = dynamic_cast<const DragPayloadLayers*>(payload.get())) {
        if (dryRun)
            return true;
        // A copy, because the order may be reversed below and the payload is const.
        std::vector<SmartReference<Layer>> list = layers->layers;
        History::forceUndoHint(list.size() > 1 ? "Move Layers" : "Move Layer");
        // Keeps the dragged order in both places. For A, B, C at the top, C is appended first and
        // A last, so A ends highest; at the bottom A goes first and B and C go under it.
        if (atTop)
            std::reverse(list.begin(), list.end());
        std::vector<Layer*> plain;
        for (const SmartReference<Layer>& l : list)
            plain.push_back(l.get());
        // Null means no conversion is needed and the layers move at once; otherwise the window
        // collects them together with their target place and is shown after the loop.
        PaintLayerConversionWindow* conv = PaintLayerConversionWindow::begin(root, plain);
        for (const SmartReference<Layer>& l : list) {
            // The root cannot become its own child, nor can a layer that contains it.
            if (l.get() == root || l->isAncestorOf(root))
                continue;
            if (conv)
                conv->addLayer(l.get(), atTop ? nullptr : root);
            else
                root->addColorChild(l, atTop ? nullptr : root);
        }
        if (conv)
            conv->show();
        else
            LayerWindow::triggerLayout();
        return true;
    }
    return false;
}

void LayerPane::drawSelf() const
{
    if (!mBackground)
        return;
    GUIDraw::begin(mBackground.get());
    // A double resolution texture is drawn at half its pixel size: 256 pixels cover 128 units.
    const float scale = mBackground->doubleResolution ? 0.5f : 1.0f;
    GUIDraw::stretchedFrameRect(getBounds(), float(mBackground->width) * scale, float(mBackground->height) * scale, true);
    GUIDraw::end();
}

void LayerPane::drawSelfPost() const
{
    if (!DragDrop::isDragging() || DragDrop::getDragTarget() != this)
        return;
    const vec4& c = Theme::textPressedColor;
    const GUIRect& b = getBounds();
    // With no rows there is no edge to draw a line on, so the whole pane is outlined.
    if (getChildCount() == 0) {
        GUIDraw::outlineRect(b, 3.0f, c.x, c.y, c.z, 1.0f, GUIDraw::EdgeAll);
        return;
    }
    // Child bounds are relative to the pane, while drawing uses the pane's own coordinates, hence
    // the shift. The line runs along the foot of the first child.
    GUIRect first = getChild(0)->getBounds();
    first.shift(b.getX0(), b.getY0());
    GUIDraw::line(first.getX0() + 28.0f, first.getY0(), first.getX1(), first.getY0(), 3.0f, c.x, c.y, c.z, 1.0f);
}

bool LayerPane::dragHover(float x, float y, const SmartReference<DragPayload>& payload)
{
    // Works on copies: the strip test needs local coordinates, but dropMaterial expects the world
    // position.
    float lx = x, ly = y;
    makeLocalSpace(lx, ly);
    // Near the top edge the window's own strip takes the drop.
    if (ly + 3.0f > getBounds().getHeight())
        return false;
    return dropMaterial(x, y, payload, true, false);
}

bool LayerPane::dragDropped(float x, float y, const SmartReference<DragPayload>& payload)
{
    return dropMaterial(x, y, payload, false, false);
}

// ---- Chin ----

bool Chin::dragHover(float x, float y, const SmartReference<DragPayload>& payload)
{
    // The row finds its chin again from the world position and answers with its CHIN region.
    return mRow ? mRow->dragHover(x, y, payload) : false;
}

bool Chin::dragDropped(float x, float y, const SmartReference<DragPayload>& payload)
{
    return mRow ? mRow->dragDropped(x, y, payload) : false;
}

void Chin::dragExit(float x, float y, const SmartReference<DragPayload>& payload)
{
    if (mRow)
        mRow->dragExit(x, y, payload);
}

// ---- JorDropButton ----

void JorDropButton::animateSelf()
{
    Button::animateSelf();
    if (dropAction && DragDrop::getDragTarget() == this) {
        mHover = true;
        setLit(true);
    } else if (mHover) {
        // mHover remembers that the drag lit the button, so the light is put out once when the
        // drag leaves and a lit state set elsewhere is not cleared on each tick.
        mHover = false;
        setLit(false);
    }
}

bool JorDropButton::dragHover(float x, float y, const SmartReference<DragPayload>& payload)
{
    (void)x, (void)y;
    return dynamic_cast<const DragPayloadLayers*>(payload.get()) != nullptr;
}

bool JorDropButton::dragDropped(float x, float y, const SmartReference<DragPayload>& payload)
{
    (void)x, (void)y;
    const auto* layers = dynamic_cast<const DragPayloadLayers*>(payload.get());
    if (!dropAction || !layers)
        return false;
    // The action takes the vector by value, so it works on its own list of references and the
    // payload keeps its layers.
    dropAction(layers->layers);
    return true;
}

}  // namespace qorv
