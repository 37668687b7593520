// Drops on a layer row: its regions, the layers payload it starts, and where dragged
// layers, materials and library assets land relative to the row's layer.
#include "texproject/ui/LayerRowItem.h"

#include "core/FileSystem.h"
#include "core/Timer.h"
#include "gui/DragDrop.h"
#include "gui/GUIDraw.h"
#include "gui/StatusBox.h"
#include "gui/Theme.h"
#include "image/texture/TextureResource.h"
#include "material/DragPayloadMaterial.h"
#include "material/MaterialSet.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "texproject/DragPayloadLayers.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/PaintLayerConversionWindow.h"
#include "texproject/ui/LayerPane.h"
#include "texproject/ui/LayerWindow.h"

#include <cmath>
#include <filesystem>

namespace qorv {

namespace {

// A library material file read into a material for one layer: the scene's set does not
// take it (its name is the file's); null when the file does not read or there is no
// scene. The editor's scene, else the project's.
SmartReference<Material> readMaterialFile(const LayerProject& project, const std::string& path)
{
    // The editor's scene comes first; the scene of the project's owner is the fallback when there
    // is no editor or it has no scene.
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene && project.owner)
        scene = project.owner->scene;
    if (!scene || path.empty())
        return SmartReference<Material>();
    // Directory and extension are cut off for the material's name, while the full path is still
    // what gets read.
    const std::string name = FileSystem::removeFileExtension(FileSystem::removeDirectory(path.c_str()).c_str());
    return scene->materials.createFromLQMat(name.c_str(), path.c_str(), false);
}

// A dragged layer that is a sync point or holds one among its colour children.
bool rowDropHoldsSyncPoint(const Layer* layer)
{
    if (!layer)
        return false;
    if (layer->isSyncPoint())
        return true;
    // Goes down through the colour children at any depth and stops at the first sync point. Mask
    // children are not searched.
    for (const SmartReference<Layer>& child : layer->colorChildren)
        if (rowDropHoldsSyncPoint(child.get()))
            return true;
    return false;
}

// The raw pointers own nothing, so the list passed in must outlive the result.
std::vector<Layer*> rowDropPlain(const std::vector<SmartReference<Layer>>& layers)
{
    std::vector<Layer*> out;
    for (const SmartReference<Layer>& l : layers)
        out.push_back(l.get());
    return out;
}

const vec4& rowDropColour()
{
    // Built from the theme on the first call and kept from then on, with full opacity whatever the
    // theme's alpha.
    static const vec4 colour(Theme::textPressedColor.x, Theme::textPressedColor.y, Theme::textPressedColor.z, 1.0f);
    return colour;
}

}  // namespace

// Names exact values only. A mask of several flags, such as ITEM with TOP_HALF, matches no case
// and gives an empty string.
const char* getRegionName(uint32_t region)
{
    switch (region) {
    case LayerRowItem::NONE: return "NONE";
    case LayerRowItem::ITEM: return "ITEM";
    case LayerRowItem::COLOR_ICON: return "COLOR ICON";
    case LayerRowItem::MASK_ICON: return "MASK ICON";
    case LayerRowItem::TOP_HALF: return "TOP HALF";
    case LayerRowItem::BOTTOM_HALF: return "BOTTOM HALF";
    case LayerRowItem::NEAR_TOP: return "NEAR TOP";
    case LayerRowItem::NEAR_BOTTOM: return "NEAR BOTTOM";
    case LayerRowItem::AT_TOP: return "AT TOP";
    case LayerRowItem::AT_BOTTOM: return "AT BOTTOM";
    case LayerRowItem::CHIN: return "CHIN";
    default: return "";
    }
}

bool LayerRowItem::iconShown(const Control* icon) const { return icon && !icon->getHidden(); }

// Builds a set of flags from a point in the row's own space, where y grows upwards. In a row 40
// high, y = 35 gives ITEM, TOP_HALF, NEAR_TOP (above 32) and AT_TOP (above 30); y = 31 lacks
// NEAR_TOP; y = 20 is not above the middle and counts as BOTTOM_HALF. NEAR is a fixed 8 units, AT
// a quarter of the height.
uint32_t LayerRowItem::getRegionMaskLocal(float x, float y) const
{
    const float w = getBounds().getWidth(), h = getBounds().getHeight(), q = h * 0.25f;
    if (x >= 0.0f && x < w && y >= 0.0f && y < h) {
        uint32_t region = ITEM;
        // A row with a sync box uses that as its content icon in place of the content button.
        const Control* content = syncBox ? static_cast<const Control*>(syncBox.get()) : contentButton.get();
        if (iconShown(content) && content->getBounds().contains(x, y))
            region |= COLOR_ICON;
        if (iconShown(maskButton.get()) && maskButton->getBounds().contains(x, y))
            region |= MASK_ICON;
        // The regular mask sets MASK_ICON as well, so code that asks only for a mask icon covers
        // both buttons; REGULAR_MASK tells them apart.
        if (iconShown(regularMaskButton.get()) && regularMaskButton->getBounds().contains(x, y))
            region |= MASK_ICON | REGULAR_MASK;
        region |= y > h * 0.5f ? TOP_HALF : BOTTOM_HALF;
        if (y > h - 8.0f)
            region |= NEAR_TOP;
        if (y < 8.0f)
            region |= NEAR_BOTTOM;
        if (y > h - q)
            region |= AT_TOP;
        if (y < q)
            region |= AT_BOTTOM;
        return region;
    }
    // Outside the row: the chin of this group's row, when the carrier holds one.
    if (const Chin* chin = ownChin()) {
        // The chin is a control of its own, so the point goes from row space to world space and
        // then into the chin's space. A hit gives CHIN alone, with no ITEM or half flags.
        float wx = x, wy = y;
        makeWorldSpace(wx, wy);
        chin->makeLocalSpace(wx, wy);
        if (chin->getBounds().containsLocal(wx, wy))
            return CHIN;
    }
    return NONE;
}

const Chin* LayerRowItem::ownChin() const
{
    // The chins hang on the carrier row, which may carry those of several groups, so the one that
    // points back to this row is picked out. Null when there is no carrier or no match.
    const Chin* chin = nullptr;
    if (chinCarrier)
        for (const Chin* c : chinCarrier->chins)
            if (c->getRow() == this)
                chin = c;
    return chin;
}

uint32_t LayerRowItem::getRegionMaskWorld(float x, float y) const
{
    // Converts in place; the parameters are copies, so the caller's position is left alone.
    makeLocalSpace(x, y);
    return getRegionMaskLocal(x, y);
}

SmartReference<DragPayload> LayerRowItem::getDragPayload(float x, float y)
{
    (void)x, (void)y;
    // Dragging an unselected row selects it first, because both the picture and the layers of the
    // payload are taken from the selection.
    if (!isSelected())
        select(false);
    LayerProject* project = LayerProject::selected;
    if (!project)
        return nullptr;
    // These rows serve the drag picture only. Selected layers without a row in the window are left
    // out, and if none has a row no drag starts.
    std::vector<Control*> rows;
    const LayerWindow::ItemMap& items = LayerWindow::getItemList();
    for (const SmartReference<Layer>& selected : project->getSelectedLayers()) {
        const auto found = items.find(selected.get());
        if (found != items.end())
            rows.push_back(found->second.get());
    }
    if (rows.empty())
        return nullptr;
    SmartReference<DragPayloadLayers> payload(new DragPayloadLayers());
    payload->project = project;
    // The layers to move come from LayerUtil::justTheParents and not from the rows above, so this
    // list can differ from what the picture shows.
    for (Layer* l : LayerUtil::justTheParents(LayerUtil::selectionOf(*project)))
        payload->layers.emplace_back(l);
    // The flag is raised just while the rows are drawn into the drag picture and must be lowered
    // again, or later ordinary drawing would find it set.
    gDrawingForDrag = true;
    payload->generateImageDataFromControls(rows.data(), unsigned(rows.size()));
    gDrawingForDrag = false;
    DragDrop::setForceRepositionOnDrag(false);
    return SmartReference<DragPayload>(payload.get());
}

Function<double()> LayerRowItem::clock = [] { return AppClock::Accumulation; };

bool LayerRowItem::dragHover(float x, float y, const SmartReference<DragPayload>& payload)
{
    // The region is worked out once and both attempts run as previews, so a hover changes no
    // layer. An accepted hover restarts the timer that handleHoverExpansion reads.
    const uint32_t region = getRegionMaskWorld(x, y);
    if (tryDrop(region, true, false) || dropMaterial(region, payload, true, false)) {
        hoverStart = clock();
        return true;
    }
    // The row claims the hover anywhere on itself or its chin, even where the payload cannot land.
    return region != NONE;
}

bool LayerRowItem::dragDropped(float x, float y, const SmartReference<DragPayload>& payload)
{
    const uint32_t region = getRegionMaskWorld(x, y);
    // Layers are tried first. tryDrop reads the payload from DragDrop and not from the argument;
    // when it moved something, dropMaterial is not run.
    const bool moved = tryDrop(region, false, false);
    if (moved || dropMaterial(region, payload, false, false)) {
        // The stack's order changed: every channel composites again (no layer's own
        // content did, so nothing else asks for it).
        if (moved && layer)
            if (LayerProject* project = layer->getProject())
                project->recomposite(true, "layers moved");
        LayerWindow::triggerLayout();
        // What the timers opened on the way to the drop stays open.
        for (LayerRowItem* row = this; row; row = row->findParentItem()) {
            // hoverExpansionStep folds back whatever these marks name once the drag is over. They
            // are cleared on this row and its parent rows, so the way to the dropped layer stays
            // open.
            row->autoExpanded = row->autoOpenedGroup = false;
            row->maskToggleCount = 0;
        }
    }
    return region != NONE;
}

// Decides what a resting drag should open, and reports it through the three references without
// changing the layer. hoverExpansionStep acts on the answer; drawDragHighlight calls it with draw
// set for the blinking and ignores the answer. Only dragged layers count, not materials or assets.
void LayerRowItem::handleHoverExpansion(bool draw, bool& expand, bool& openGroup, bool& toggleMask) const
{
    if (!layer || !dynamic_cast<const DragPayloadLayers*>(DragDrop::getPayload().get()))
        return;
    float x = 0.0f, y = 0.0f;
    DragDrop::getWorldPos(x, y);
    const uint32_t region = getRegionMaskWorld(x, y);
    // With no flag besides CHIN the pointer is off the row itself, and a chin opens nothing.
    if ((region & ~uint32_t(CHIN)) == 0)
        return;
    const double elapsed = clock() - hoverStart;
    const Layer& r = *layer;
    const bool group = r.isGroup();
    // A non-group layer switches sides only over the icon of the side not shown: the content icon
    // in mask mode, the mask icon otherwise.
    const bool maskSwitch =
        !group && (r.maskMode ? (region & COLOR_ICON) != 0 : (region & MASK_ICON) != 0);
    const std::vector<SmartReference<Layer>>& shown = r.maskMode ? r.maskChildren : r.colorChildren;
    // Something can open in three cases: a closed group with contents, a group's closed mask stack
    // under the mask icon, or a closed non-group layer with children on the side it shows. Empty
    // stacks do not count.
    bool expandable = false;
    if (group && !r.groupExpanded && !r.colorChildren.empty())
        expandable = true;
    else if (group && (region & MASK_ICON) && !r.expand && !r.maskChildren.empty())
        expandable = true;
    else if (!group && !r.expand && !shown.empty())
        expandable = true;
    // Switching to the mask or back takes 0.75 seconds, or a full second when there are also
    // children to open, which brings both to the same moment.
    const double threshold = expandable ? 1.0 : 0.75;
    if (elapsed > threshold)
        toggleMask = maskSwitch;
    const GUIRect& b = getBounds();
    if (draw && maskSwitch && elapsed + 0.5 > threshold) {
        // The blinking starts half a second before the switch. For a threshold of 0.75 it begins
        // at 0.25 with p = 0 and the frame 6 units out; at the switch p = 0.5 and the frame is 4
        // units out.
        const double p = elapsed - threshold + 0.5;
        GUIRect icon = (region & COLOR_ICON) ? contentRect() : maskButton->getBounds();
        icon.shift(b.getX0(), b.getY0());
        icon.expand(float((1.0 - 2.0 * p) * 2.0 + 4.0));
        if (std::sin(30.0 * p) > 0.0)
            GUIDraw::outlineRect(icon, 2.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    // A group opens its contents unless the pointer is on the mask icon; that case, and any other
    // layer, uses the ordinary expand flag.
    if (elapsed > 1.0) {
        if (group && !(region & MASK_ICON))
            openGroup = expandable;
        else
            expand = expandable;
    }
    // Blinks a dark fill from half a second before opening, on the mask icon if the mask stack
    // will open and on the whole row otherwise. It gives way to the icon frame when a mask switch
    // is due.
    if (draw && !maskSwitch && expandable && elapsed + 0.5 > 1.0 && std::sin(30.0 * (elapsed - 0.5)) > 0.0) {
        GUIRect area = b;
        if (group && (region & MASK_ICON)) {
            area = maskButton->getBounds();
            area.shift(b.getX0(), b.getY0());
        }
        GUIDraw::begin(nullptr);
        GUIRect* fill = GUIDraw::inlineRect();
        *fill = area;
        fill->setColor(0.1f, 0.1f, 0.1f, 0.0f);
        GUIDraw::end();
    }
}

// Applies the result of the hover timers to the layer while the drag rests on this row, and takes
// it back after the drag has ended. The marks autoExpanded, autoOpenedGroup and maskToggleCount
// record what was done by the timer, so folds the user opened are left as they were.
void LayerRowItem::hoverExpansionStep()
{
    if (!layer)
        return;
    LayerProject* project = layer->getProject();
    if (DragDrop::getDragTarget() == this) {
        bool expand = false, openGroup = false, toggleMask = false;
        handleHoverExpansion(false, expand, openGroup, toggleMask);
        if (toggleMask) {
            layer->maskMode = !layer->maskMode;
            ++maskToggleCount;
            // Pushes the start far ahead so the action does not repeat on the next step: an
            // elapsed time of 1.1 becomes -998.9. The next accepted hover sets the start back to
            // the current time.
            hoverStart += 1000.0;
        }
        if (expand) {
            layer->expand = true;
            autoExpanded = true;
            hoverStart += 1000.0;
        }
        if (openGroup) {
            layer->groupExpanded = true;
            autoOpenedGroup = true;
            hoverStart += 1000.0;
        }
        if ((toggleMask || expand || openGroup) && project)
            project->setUIDirty();
        return;
    }
    // While the drag goes on over another control, what was opened stays open, so the pointer can
    // travel to the rows that appeared.
    if (DragDrop::isDragging())
        return;
    bool changed = false;
    if (autoExpanded) {
        layer->expand = false;
        autoExpanded = false;
        changed = true;
    }
    // Only an odd number of switches leaves the layer on the other side: after 2 it is back where
    // it began, after 3 one more switch restores it.
    if (maskToggleCount % 2) {
        layer->maskMode = !layer->maskMode;
        changed = true;
    }
    maskToggleCount = 0;
    if (autoOpenedGroup) {
        layer->groupExpanded = false;
        autoOpenedGroup = false;
        changed = true;
    }
    if (changed && project)
        project->setUIDirty();
}

void LayerRowItem::dragExit(float x, float y, const SmartReference<DragPayload>& payload)
{
    (void)x, (void)y, (void)payload;
}

// Tests or carries out a drop of dragged layers on this row. With `preview` nothing moves and the
// result says whether the drop would be taken; `highlight` also draws the mark for it. Other
// payloads give false, which lets the callers go on to dropMaterial.
bool LayerRowItem::tryDrop(uint32_t region, bool preview, bool highlight)
{
    const auto* payload = dynamic_cast<const DragPayloadLayers*>(DragDrop::getPayload().get());
    if (!payload || region == NONE || !layer)
        return false;
    // The copied references keep the layers alive while they are moved between parents.
    const std::vector<SmartReference<Layer>> dragged = payload->layers;
    if (dragged.empty())
        return false;
    LayerProject* project = layer->getProject();
    const size_t selectedCount = project ? project->getSelectedLayers().size() : 0;
    // With several layers in hand, a row that is itself selected is no target. A single layer may
    // come back to its own row, which the sideways drop below needs.
    if (dragged.size() > 1 || selectedCount > 1) {
        if (isSelected())
            return false;
    }
    if (!preview)
        History::forceUndoHint(dragged.size() > 1 ? "Move Layers" : "Move Layer");
    // A drag that ends on the row it started from is read as a change of indent, not as a move
    // next to itself.
    if (DragDrop::getOriginControl() == this)
        return tryHorizontalDrop(preview, highlight);

    // One dragged layer that is this layer or contains it spoils the whole drop, since it would
    // end up inside itself.
    bool valid = true;
    for (const SmartReference<Layer>& l : dragged)
        if (l.get() == layer.get() || l->isAncestorOf(layer.get()))
            valid = false;
    PaintLayerConversionWindow* conv =
        preview ? nullptr : PaintLayerConversionWindow::begin(layer.get(), rowDropPlain(dragged), region);

    // Sync points may not enter a mask stack, so the mask icons are refused, and so is any row
    // that is a mask child or lies beneath one.
    bool syncInside = false;
    for (const SmartReference<Layer>& l : dragged)
        syncInside = syncInside || rowDropHoldsSyncPoint(l.get());
    if (syncInside) {
        if (region & MASK_ICON)
            return false;
        for (const Layer* a = layer.get(); a; a = a->getParent())
            if (a->isMaskChild())
                return false;
    }

    // A group gives up only its 8 unit strips for dropping beside it, other layers their whole
    // halves. In a row 40 high, y = 20 on a group is neither top nor edge and goes into its
    // contents; on a fill layer it counts as the bottom half and goes below.
    const bool group = layer->isGroup();
    const bool top = (region & (group ? NEAR_TOP : TOP_HALF)) != 0;
    const bool edge = (region & (COLOR_ICON | MASK_ICON | REGULAR_MASK)) || (region & (group ? NEAR_BOTTOM : BOTTOM_HALF));
    const bool intoContent = (region & COLOR_ICON) || (group && (region & ITEM) && !top && !edge);
    // The dragged layers one by one (first to last when `forward`), through the
    // conversion window when it takes them; with a highlight only the first.
    auto placeDragged = [&](bool forward, uint32_t mode) {
        for (size_t k = 0; k < dragged.size(); ++k) {
            Layer* l = dragged[forward ? k : dragged.size() - 1 - k].get();
            if (conv)
                conv->addLayer(l);
            else
                addChild(l, mode, preview, highlight);
            if (highlight)
                break;
        }
        if (conv)
            conv->show();
        else if (!preview)
            LayerWindow::triggerLayout();
    };

    if ((region & MASK_ICON) || intoContent) {
        if (!valid)
            return false;
        // The content target wins over the mask ones, and REGULAR_MASK is asked before MASK_ICON
        // because that button sets both flags.
        const uint32_t mode = intoContent ? COLOR_ICON : (region & REGULAR_MASK) ? REGULAR_MASK : MASK_ICON;
        // Last to first, since each layer is appended on top of the stack: for A, B, C the C goes
        // in first and A ends highest, as it was.
        placeDragged(false, mode);
        return true;
    }

    const uint32_t mode = region == CHIN ? CHIN : (region & TOP_HALF) ? NEAR_TOP : NEAR_BOTTOM;
    // The direction keeps the dragged order. Above a row, each layer goes directly over it, so A,
    // B, C placed forward leaves A highest; the chin and the lowest row append at the bottom,
    // which also needs forward. Directly below a row that has another under it, each new layer
    // pushes the earlier ones down, so C must go first.
    if (valid || conv)
        placeDragged(mode == CHIN || (region & TOP_HALF) || !rowBelow, mode);
    else if (!preview)
        LayerWindow::triggerLayout();
    return valid;
}

// Moves a layer to another indent by dragging it sideways on its own row. The target is the
// nearest row below with the wanted indent, and the layer lands directly above that row's layer in
// the same parent.
bool LayerRowItem::tryHorizontalDrop(bool preview, bool highlight)
{
    const auto* payload = dynamic_cast<const DragPayloadLayers*>(DragDrop::getPayload().get());
    if (!payload)
        return false;
    const std::vector<SmartReference<Layer>> dragged = payload->layers;
    float wx = 0.0f, wy = 0.0f, cx = 0.0f, cy = 0.0f;
    DragDrop::getWorldPos(wx, wy);
    DragDrop::getClickPos(cx, cy);
    // One indent step is 28 units, rounded to the nearest: 40 units to the left is -1.43 and gives
    // -1, so a row at indent 2 looks for indent 1. Less than half a step gives 0 and changes
    // nothing.
    const int32_t dx = int32_t(std::round((wx - cx) / 28.0f));
    const int32_t target = indentLevel + dx;
    LayerRowItem* t = nullptr;
    for (LayerRowItem* row = rowBelow; row && !t; row = row->rowBelow)
        if (row->indentLevel == target)
            t = row;
    if (t && dx != 0) {
        if (highlight) {
            const GUIRect tb = t->getBounds();
            // The line lies on the upper edge of the target row and starts at that row's indent,
            // which shows the level the layer will take.
            const float y = tb.getY1();
            const vec4& c = rowDropColour();
            GUIDraw::line(tb.getX0() + t->contentRect().getX0(), y, getBounds().getX1(), y, 3.0f, c.x, c.y, c.z, c.w);
        }
        if (!preview && t->getLayer()) {
            Layer* anchor = t->getLayer();
            PaintLayerConversionWindow* conv = PaintLayerConversionWindow::begin(anchor, rowDropPlain(dragged), 0);
            for (const SmartReference<Layer>& l : dragged) {
                // The anchor cannot be placed relative to itself, and a layer holding the anchor
                // cannot move in beside it.
                if (l.get() == anchor)
                    continue;
                Layer* p = anchor->getParent();
                if (!p || l->isAncestorOf(anchor))
                    continue;
                // Opens the new parent so that the moved layer is visible.
                p->expand = true;
                if (conv) {
                    conv->addLayer(l.get(), anchor);
                } else {
                    p->addChild(l, anchor);
                    LayerWindow::triggerLayout();
                }
                if (LayerProject* project = p->getProject())
                    project->checkIntegrity(true);
            }
            if (conv)
                conv->show();
        }
    }
    // Counts as taken even when no row matched, so dragging a row a little and letting go on it
    // raises no refusal.
    return !dragged.empty();
}

// Puts the child where the region says and returns the layer whose stack receives it, or null when
// it cannot land. With a null child and `preview` set it is a plain question, which dropMaterial
// and dropAssets use to learn the receiver. In the calls below, a null reference means the top of
// the stack, the owning layer itself the bottom, and a sibling the place directly above that
// sibling.
Layer* LayerRowItem::addChild(Layer* child, uint32_t region, bool preview, bool highlight)
{
    Layer* r = layer.get();
    if (!r)
        return nullptr;
    Layer* p = r->getParent();
    if (child && child->isAncestorOf(r))
        return nullptr;
    // Holds the child for the length of the call, so that leaving its old parent cannot delete it.
    const SmartReference<Layer> held(child);
    if (region == CHIN) {
        // The chin closes the group at its foot, so the layer goes to the bottom of the contents.
        if (!preview && child)
            r->addColorChild(held, r);
        if (highlight)
            drawRegionHighlight(CHIN);
        return r;
    }
    if (region == COLOR_ICON || region == MASK_ICON || region == REGULAR_MASK) {
        if (!preview && child) {
            bool target = false;
            // For such a layer the regular mask belongs to its parent, so the child goes into the
            // parent's mask stack and not into this layer's own.
            if (region == REGULAR_MASK && r->hasCarveGroupRegularMask() && p) {
                p->addMaskChild(held, nullptr);
                target = true;
            } else if (region == REGULAR_MASK || region == MASK_ICON) {
                r->addMaskChild(held, nullptr);
            } else {
                r->addColorChild(held, nullptr);
            }
            // Opens the stack that took the child. A group has separate flags for contents and
            // masks; any other layer shows one side at a time, so its mask mode has to follow the
            // region.
            if (r->isGroup()) {
                if (region == COLOR_ICON)
                    r->groupExpanded = true;
                else
                    r->expand = true;
            } else {
                r->maskMode = region != COLOR_ICON;
                r->expand = true;
            }
            // The parent shows its mask side if its stack took the child, and its content side if
            // this layer's own mask stack did.
            if (r->hasCarveGroupRegularMask() && p && region != COLOR_ICON)
                p->maskMode = target;
        }
        if (highlight)
            drawRegionHighlight(region);
        return r;
    }
    // Beside a layer means inside its parent, so a layer without a parent has no such place.
    if (!p)
        return nullptr;
    if (region & (NEAR_TOP | AT_TOP)) {
        LayerRowItem* a = rowAbove;
        if (!a) {
            if (!preview && child) {
                // The root has no content effect, yet its stack is a colour stack.
                if (!p->isRoot() && (p->isGroup() || p->maskMode))
                    p->addMaskChild(held, r);
                else
                    p->addColorChild(held, r);
            }
            if (highlight)
                drawRegionHighlight(region);
            return p;
        }
        // The row above belongs to something inside this layer. For a group or a layer in mask
        // mode the place between the two rows is the bottom of its mask stack, hence the layer as
        // its own reference.
        if (r->isAncestorOf(a->getLayer())) {
            if (!preview && child) {
                if (r->isGroup() || r->maskMode)
                    r->addMaskChild(held, r);
                else
                    p->addColorChild(held, r);
            }
            if (highlight)
                (r->isGroup() ? a : this)->drawRegionHighlight(region);
            return r;
        }
        if (!preview && child) {
            // The plain case: directly above this layer, in whichever of the parent's two stacks
            // it lies.
            if (r->isMaskChild())
                p->addMaskChild(held, r);
            else
                p->addColorChild(held, r);
        }
        if (highlight)
            drawRegionHighlight(region);
        return p;
    }
    if (region & (NEAR_BOTTOM | AT_BOTTOM)) {
        LayerRowItem* b = rowBelow;
        // Nothing lies under the lowest row, so the layer goes to the bottom of the parent's
        // colour stack.
        if (!b) {
            if (!preview && child)
                p->addColorChild(held, p);
            if (highlight)
                drawRegionHighlight(region);
            return p;
        }
        // The row below is inside this layer, so the gap between them is the top of its contents
        // and not a place beside it.
        if (r->isAncestorOf(b->getLayer())) {
            if (!preview && child)
                r->addColorChild(held, nullptr);
            if (highlight)
                b->drawRegionHighlight(AT_BOTTOM);
            return r;
        }
        // Going below this layer means going above the sibling beneath it. Without one, the parent
        // as reference gives the bottom.
        Layer* reference = r->getPrevSibling();
        if (!reference)
            reference = p;
        if (!preview && child) {
            // The dragged layer may already be that sibling and cannot be its own reference, so
            // the search goes one step lower. With X, C, R from the bottom up, dropping C below R
            // uses X, and C stays where it was.
            if (reference == child) {
                reference = child->getPrevSibling();
                if (!reference)
                    reference = child->getParent();
            }
            if (r->isMaskChild())
                p->addMaskChild(held, reference);
            else
                p->addColorChild(held, reference);
        }
        if (highlight)
            drawRegionHighlight(AT_BOTTOM);
        return p;
    }
    return nullptr;
}

bool LayerRowItem::dropMaterial(uint32_t region, const SmartReference<DragPayload>& payload, bool preview,
                                bool highlight)
{
    if (region == NONE || !layer)
        return false;
    LayerProject* project = layer->getProject();
    if (!project)
        return false;
    // The payload kinds are told apart by cast: several assets, then a texture file, and what is
    // left must be a material, a material file, a smart mask or a smart material.
    if (const auto* multi = dynamic_cast<const DragPayloadLibraryMulti*>(payload.get()))
        return dropAssets(region, *multi, preview, highlight);
    const auto* material = dynamic_cast<const DragPayloadMaterial*>(payload.get());
    const auto* library = dynamic_cast<const DragPayloadLibrary*>(payload.get());
    if (!material && !library)
        return false;
    if (library && library->nodeKind == DragPayloadLibrary::kKindTexture)
        return dropImage(region, library->path, preview, highlight);
    const bool smartMask = library && library->nodeKind == DragPayloadLibrary::kKindSmartMask;
    const bool smartMat = library && library->nodeKind == DragPayloadLibrary::kKindSmartMaterial;
    // A material file of the library: read when it lands, for the layer alone.
    const bool materialFile = library && library->nodeKind == DragPayloadLibrary::kKindMaterial &&
                              !library->path.empty();
    if (!smartMask && !smartMat && !material && !materialFile)
        return false;
    // A material linked to the project cannot fill one of its own layers. The test runs for the
    // preview too, so the refusal shows while hovering.
    if (material && (!material->material || projectLinksMaterial(*project, material->material.get())))
        return false;
    // These make colour content, which has no place inside a mask stack. Smart masks pass.
    if ((material || smartMat || materialFile) && layer->isMaskDescendant())
        return false;
    const std::string path = library ? library->path : std::string();
    const std::string name = std::filesystem::path(path).stem().string();

    // Centre of a fill layer: a material replaces the fill's own. A smart mask goes onto
    // the row's layer whatever the spot.
    const uint32_t flags = smartMask ? uint32_t(ITEM) : region & ~uint32_t(COLOR_ICON | MASK_ICON);
    if (smartMask) {
        if (highlight)
            drawRegionHighlight(ITEM);
        if (!preview)
            project->guiAddSmartMask(path, layer.get(), name.c_str());
        return true;
    }
    // The centre is what the 8 unit strips and the chin leave over: in a row 40 high, y from 8 to
    // 32.
    const bool centre = !(flags & (CHIN | NEAR_TOP | NEAR_BOTTOM));
    if (centre && (material || materialFile) && layer->getType() == kEffectTypeFill) {
        if (highlight)
            drawRegionHighlight(ITEM);
        if (!preview) {
            // A material file is read at the drop and not while hovering, so a file that passed
            // the preview can still fail here; the fill then keeps its material.
            const SmartReference<Material> assigned = material ? material->material : readMaterialFile(*project, path);
            if (!assigned)
                return false;
            History::setUndoHint("Assign Fill Material");
            layer->effect->setMaterial(assigned.get());
            project->recomposite(true, "fill material assigned");
        }
        return true;
    }
    // Centre of a group: the new layer goes on top of the group's contents.
    if (centre && layer->isGroup() && (material || materialFile || smartMat)) {
        if (highlight)
            drawRegionHighlight(ITEM);
        if (preview)
            return true;
        project->clearSelection();
        Layer* made = nullptr;
        if (material)
            made = project->guiAddFillLayer(material->material.get());
        else if (materialFile) {
            if (const SmartReference<Material> read = readMaterialFile(*project, path))
                made = project->guiAddFillLayer(read.get());
        } else
            made = project->guiAddSmartMaterial(path).get();
        // Reached when the layer could not be made, for example from a file that does not read.
        // The group is left unchanged, though the selection has already been cleared.
        if (!made)
            return false;
        layer->addColorChild(SmartReference<Layer>(made), nullptr);
        LayerWindow::triggerLayout();
        return true;
    }
    const uint32_t mode = (flags & CHIN) ? CHIN : (flags & TOP_HALF) ? NEAR_TOP : NEAR_BOTTOM;
    // Asks where the layer would land without a child to move, before anything is created.
    Layer* receiver = addChild(nullptr, mode, true, false);
    // A smart material is also kept out of a receiver that shows its mask side, not just out of
    // mask stacks.
    if (receiver && smartMat && (receiver->isMaskDescendant() || receiver->maskMode))
        return false;
    if (highlight)
        addChild(nullptr, mode, true, true);
    if (preview || !receiver)
        return true;
    project->clearSelection();
    Layer* made = nullptr;
    if (material)
        made = project->guiAddFillLayer(material->material.get());
    else if (materialFile) {
        if (const SmartReference<Material> read = readMaterialFile(*project, path))
            made = project->guiAddFillLayer(read.get());
    } else
        made = project->guiAddSmartMaterial(path).get();
    // The project makes the layer at a place of its own choosing; this moves it to the spot that
    // was shown by the highlight.
    if (made)
        addChild(made, mode, false, false);
    LayerWindow::triggerLayout();
    return true;
}

bool LayerRowItem::dropImage(uint32_t region, const std::string& path, bool preview, bool highlight)
{
    LayerProject* project = layer ? layer->getProject() : nullptr;
    // Without the setFillImage hook there is no way to put an image into a fill, so image drops
    // are refused.
    if (!project || path.empty() || !setFillImage)
        return false;
    const bool onMaskIcon = (region & MASK_ICON) != 0;
    // Outside mask stacks an image only makes a mask, on the mask icon.
    if (!onMaskIcon && !layer->isMaskDescendant())
        return false;
    const uint32_t flags = region & ~uint32_t(COLOR_ICON | MASK_ICON);
    // In the centre of a fill inside a mask stack the image replaces the fill's own. The mask icon
    // comes first, even when it lies in the middle of the row.
    const bool centre = !onMaskIcon && !(flags & (CHIN | NEAR_TOP | NEAR_BOTTOM));
    if (centre && layer->getType() != kEffectTypeFill)
        return false;
    const uint32_t mode = onMaskIcon ? uint32_t(MASK_ICON)
                          : (flags & CHIN) ? uint32_t(CHIN)
                          : (flags & TOP_HALF) ? uint32_t(NEAR_TOP)
                                               : uint32_t(NEAR_BOTTOM);
    if (highlight) {
        if (centre)
            drawRegionHighlight(ITEM);
        else if (onMaskIcon)
            drawRegionHighlight(MASK_ICON);
        else
            addChild(nullptr, mode, true, true);
    }
    // Hovering ends here, before the image file is opened.
    if (preview)
        return true;
    static const Function<SmartReference<TextureResource>(const std::string&)> standard =
        [](const std::string& file) {
            SmartReference<Resource> read = TextureResource::create(file.c_str(), rux::TextureDesc(), 0, true);
            return SmartReference<TextureResource>(dynamic_cast<TextureResource*>(read.get()));
        };
    // The loadImage hook replaces the standard loader when set. The image is read before any layer
    // is made, so a file that does not read leaves the project and the selection untouched.
    const SmartReference<TextureResource> image = loadImage ? loadImage(path) : standard(path);
    if (!image)
        return false;
    if (centre) {
        History::setUndoHint("Assign Mask Image");
        setFillImage(layer->effect.get(), 0, image);
        project->recomposite(true, "mask image assigned");
        return true;
    }
    project->clearSelection();
    Layer* made = project->guiAddContentLayer(kEffectTypeFill);
    if (!made)
        return false;
    // The new fill gets its image first and is then moved into the mask stack or beside the row.
    setFillImage(made->effect.get(), 0, image);
    addChild(made, mode, false, false);
    LayerWindow::triggerLayout();
    return true;
}

bool LayerRowItem::dropAssets(uint32_t region, const DragPayloadLibraryMulti& assets, bool preview, bool highlight)
{
    LayerProject* project = layer ? layer->getProject() : nullptr;
    if (!project || region == NONE || assets.assets.empty())
        return false;
    const uint32_t flags = region & ~uint32_t(COLOR_ICON | MASK_ICON);
    const uint32_t mode = (flags & CHIN) ? CHIN : (flags & TOP_HALF) ? NEAR_TOP : NEAR_BOTTOM;
    // Found once, before anything is added, so the smart masks among the assets go to the same
    // layer however many new layers arrive in between.
    Layer* receiver = addChild(nullptr, mode, true, false);
    if (highlight)
        addChild(nullptr, mode, true, true);
    if (preview || !receiver)
        return true;
    project->clearSelection();
    for (const DragPayloadLibraryMulti::Asset& asset : assets.assets) {
        const std::string name = std::filesystem::path(asset.path).stem().string();
        Layer* made = nullptr;
        if (asset.nodeKind == DragPayloadLibrary::kKindSmartMaterial) {
            made = project->guiAddSmartMaterial(asset.path).get();
        } else if (asset.nodeKind == DragPayloadLibrary::kKindSmartMask) {
            // A smart mask goes onto the layer receiving the drop.
            project->guiAddSmartMask(asset.path, receiver, name.c_str());
        } else if (const SmartReference<Material> read = readMaterialFile(*project, asset.path)) {
            made = project->guiAddFillLayer(read.get());
        }
        // Stays null for a smart mask, which already has its place, and for a file that does not
        // read; the remaining assets still go in.
        if (made)
            addChild(made, mode, false, false);
    }
    LayerWindow::triggerLayout();
    return true;
}

void LayerRowItem::drawRegionHighlight(uint32_t region) const
{
    const vec4& c = rowDropColour();
    const GUIRect& b = getBounds();
    const float x0 = b.getX0() + contentRect().getX0();
    // The bottom flags are tested first, then the top ones, then the icons, so a mask holding ITEM
    // and a half draws a line and not a frame. A frame needs a region without any of the edge
    // flags.
    if (region & (BOTTOM_HALF | NEAR_BOTTOM | AT_BOTTOM)) {
        float y = b.getY0();
        if (const Control* parent = getParent()) {
            (void)parent;
            // Keeps the line in view when the row's foot is below the parent's lower edge: for a
            // foot at -12 the sum is 2, just inside.
            if (b.getY0() < 0.0f)
                y += -b.getY0() + 2.0f;
        }
        GUIDraw::line(x0, y, b.getX1(), y, 3.0f, c.x, c.y, c.z, c.w);
    } else if (region & (TOP_HALF | NEAR_TOP | AT_TOP)) {
        GUIDraw::line(x0, b.getY1(), b.getX1(), b.getY1(), 3.0f, c.x, c.y, c.z, c.w);
    } else if (region & (ITEM | COLOR_ICON | MASK_ICON | REGULAR_MASK)) {
        GUIRect r;
        // Exactly ITEM frames the whole row; an icon region frames that icon, shifted from row
        // space and widened by 2 units.
        if (region == ITEM) {
            r = GUIRect(b.getX0() + 1.5f, b.getY0() + 2.0f, b.getX1() - 1.5f, b.getY1() - 1.0f);
        } else {
            r = region & COLOR_ICON ? contentRect()
                : region & REGULAR_MASK ? regularMaskButton->getBounds()
                                        : maskButton->getBounds();
            r.shift(b.getX0(), b.getY0());
            r.expand(2.0f);
        }
        GUIDraw::outlineRect(r, 2.0f, c.x, c.y, c.z, c.w);
    } else if (region == CHIN && chinCarrier) {
        for (const Chin* chin : chinCarrier->chins)
            if (chin->getRow() == this) {
                // Drawn just over the chin's upper edge and 14 units further in, to show that the
                // layer lands inside the group and not under it.
                const float y = chin->getBounds().getY1() + 1.5f;
                GUIDraw::line(x0 + 14.0f, y, b.getX1(), y, 3.0f, c.x, c.y, c.z, c.w);
            }
    }
}

void LayerRowItem::drawDragHighlight() const
{
    if (!DragDrop::isDragging())
        return;
    const Control* target = DragDrop::getDragTarget();
    // A drag over the chin is drawn by the group's row, since the chin passes its drops there.
    const auto* chin = dynamic_cast<const Chin*>(target);
    if (target != this && !(chin && chin->getRow() == this))
        return;
    float x = 0.0f, y = 0.0f;
    DragDrop::getWorldPos(x, y);
    const uint32_t region = getRegionMaskWorld(x, y);
    // The cast is needed because the drop methods are not const. With `preview` set they move no
    // layers, and the same code that will carry out the drop draws its mark.
    auto* self = const_cast<LayerRowItem*>(this);
    if (!self->tryDrop(region, true, true))
        self->dropMaterial(region, DragDrop::getPayload(), true, true);
    // The chin opens nothing, so the blinking is drawn only while the row itself is the target.
    // The three results are dropped here; hoverExpansionStep asks again and applies them.
    if (target == this) {
        bool expand = false, openGroup = false, toggleMask = false;
        handleHoverExpansion(true, expand, openGroup, toggleMask);
    }
}

}  // namespace qorv
