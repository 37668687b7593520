// The context menu of a layer row: structure edits, the layer clipboard, rasterizing and
// merging, masks, new layers, type conversion, pass-through blending and colour tags.
#include "texproject/ui/LayerRowItem.h"

#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "core/SerializerRead.h"
#include "gui/ContextMenu.h"
#include "material/MaterialSet.h"
#include "scene/History.h"
#include "scene/SceneObject.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/SmartMaterial.h"
#include "texproject/ui/LayerWindow.h"

#include <algorithm>

namespace qorv {

namespace {

// The layout trigger runs after f, so the rows are laid out from the changed project. It also runs
// when f finds no project and does nothing, because f's early returns end only f itself.
template <typename F>
ControlCallback rowMenuAction(F f)
{
    ControlCallback callback;
    callback = [f = std::move(f)] {
        f();
        LayerWindow::triggerLayout();
    };
    return callback;
}

// The unsigned fields of a clipboard payload's "Meta" block; null without a payload.
SmartReference<PastePayload> rowMenuMeta(const char* kind, std::initializer_list<std::pair<const char*, uint32_t*>> fields)
{
    // The returned payload doubles as the answer to "is this kind on the clipboard". On the early
    // return the field pointers are left untouched, so a caller has to initialize its variables to
    // the values it wants without a payload.
    SmartReference<PastePayload> payload = WindowSystem::getPayloadFromClipboard(kind);
    if (!payload)
        return payload;
    // The serializer reads straight from the payload's own stream, so the payload has to stay
    // referenced until the fields are read.
    Serializer serializer(&payload->stream, Serializer::HintSceneFile);
    ReadBlock meta("Meta", serializer);
    for (const auto& [label, value] : fields)
        meta.read(label, value);
    return payload;
}

// Despite the name, the predicate answers whether the item is enabled: true leaves it usable,
// false greys it. It is copied into the lambda, so whatever it needs must be captured by value to
// outlive the code that builds the menu.
void rowMenuDisable(Menu& menu, unsigned index, Function<bool()> enabled)
{
    menu.setEnabledFunc(int(index), [enabled](int) { return enabled(); });
}

// Callbacks call this again when they run instead of keeping the vector from menu creation, so
// they work on the selection of that moment. The pointers are plain ones and are meant for
// immediate use; without a selected project the list is empty.
std::vector<Layer*> rowMenuSelection()
{
    LayerProject* project = LayerProject::selected;
    return project ? LayerUtil::selectionOf(*project) : std::vector<Layer*>();
}

// A layer becomes a layer of the kind, or a group for 0.
void rowMenuConvert(Layer* layer, uint32_t type)
{
    if (type != 0) {
        const LayerEffectFactory& factory = getLayerEffectFactory();
        // The factory hook may be unset, and it may not know the type. Both cases end in a null
        // effect and a return before the layer has been touched, so a failed conversion leaves it
        // as it was.
        SmartReference<LayerEffect> made = factory.allocateByType ? factory.allocateByType(type, layer) : nullptr;
        if (!made)
            return;
        // Has to be read before the effect is replaced: a group is a layer without an effect, as
        // the branch for 0 below shows, so afterwards the answer would be lost.
        const bool wasGroup = layer->isGroup();
        layer->effect = made;
        made->setOwner(layer);
        made->hierarchyFinalize();
        if (wasGroup) {
            // Pass-through is offered by this menu for groups alone, so channels using it fall
            // back to their default blend. A channel with another mode keeps it: a group with one
            // pass-through channel and one ordinary channel changes in the first only.
            for (uint32_t c = 0; c < kChannelCount; ++c)
                if (layer->blend[c] == Layer::kBlendPassThru)
                    layer->blend[c] = getDefaultLayerBlend(c);
            // An open group keeps its open state in groupExpanded, other layers in expand, so the
            // flag moves over. A closed group leaves expand as it is.
            if (layer->groupExpanded) {
                layer->groupExpanded = false;
                layer->expand = true;
            }
            layer->maskMode = false;
        }
    } else {
        layer->effect = nullptr;
        // A layer in maskMode loses just that mode and keeps its expansion flags. Otherwise the
        // open state moves the opposite way from above, from expand to groupExpanded.
        if (layer->maskMode) {
            layer->maskMode = false;
        } else {
            layer->groupExpanded = layer->expand;
            layer->expand = false;
        }
    }
}

}  // namespace

// Captions, the choice of items and the clipboard flags are settled while the menu is built.
// Actions and most enabled predicates look up the selected project or the selection again when
// they run. Returns null without a selected project or a layer; otherwise the caller receives a
// newly allocated menu.
ContextMenu* LayerRowItem::createContextMenu(float x, float y, const Input& input)
{
    (void)input;
    const uint32_t region = getRegionMaskWorld(x, y);
    LayerProject* project = LayerProject::selected;
    if (!project || !layer)
        return nullptr;
    // Must come before the selection is read below, since captions, the single-layer items and the
    // selection-wide actions depend on it. A row that is already part of a larger selection leaves
    // that selection alone.
    if (!isSelected())
        select(true);
    // The callbacks capture this counted reference, not the row or its raw pointer, so the layer
    // object stays alive as long as the menu's callbacks do, even if it is removed from the
    // project.
    SmartReference<Layer> r = layer;
    const std::vector<Layer*> selection = rowMenuSelection();
    const bool single = selection.size() == 1;
    // Null unless exactly one layer is selected; the items that make sense for one layer only test
    // it before they are added.
    Layer* y1 = single ? selection[0] : nullptr;

    auto* menu = new ContextMenu();
    // Like the actions below, this asks for the selected project when it runs instead of capturing
    // the pointer from above. If no project is selected by then, the click does nothing.
    menu->addItem("Delete", rowMenuAction([] {
        if (LayerProject* p = LayerProject::selected)
            p->guiDeleteSelection();
    }));
    menu->addItem("Duplicate", rowMenuAction([] {
        if (LayerProject* p = LayerProject::selected)
            p->guiDuplicateSelection();
    }));
    menu->addItem("Group Selected", rowMenuAction([] {
        if (LayerProject* p = LayerProject::selected)
            p->guiAddGroup(true, false);
    }));
    menu->addItem("Carve Group Selected", rowMenuAction([] {
        if (LayerProject* p = LayerProject::selected)
            p->guiAddCarveGroup(true);
    }));
    const unsigned ungroup = menu->addItem("Ungroup", rowMenuAction([] {
        if (LayerProject* p = LayerProject::selected)
            p->guiUngroup();
    }));
    rowMenuDisable(*menu, ungroup, [] {
        const std::vector<Layer*> s = rowMenuSelection();
        return s.size() == 1 && s[0]->isGroup();
    });
    // The caption is chosen once, from the kind of group at build time, while the same call serves
    // both directions. The target is held by reference so it survives until the click.
    if (y1 && y1->isGroup()) {
        SmartReference<Layer> target(y1);
        menu->addItem(y1->isCarveGroup() ? "Convert to Group" : "Convert to Carve Group", rowMenuAction([target] {
            if (LayerProject* p = LayerProject::selected)
                p->guiConvertGroup(target.get());
        }));
    }
    menu->addSeparator();

    // The place of the click decides what is copied: over the mask icon the mask stack takes the
    // place of the layer copy. The item is greyed unless the layer has a mask effect and at least
    // one mask child.
    if (region & MASK_ICON) {
        const unsigned copyMask = menu->addItem("Copy Mask Stack", rowMenuAction([r] { LayerUtil::copyLayerMaskStack(r.get(), true); }));
        rowMenuDisable(*menu, copyMask, [r] { return r->maskEffect && !r->maskChildren.empty(); });
    } else {
        const char* caption = selection.size() > 1 ? "Copy Layers" : r->isGroup() ? "Copy Group" : "Copy Layer";
        menu->addItem(caption, rowMenuAction([r] { LayerUtil::copySelectedLayers(r.get()); }));
    }
    const unsigned copySettings =
        menu->addItem("Copy Layer Settings", rowMenuAction([r] { LayerUtil::copyLayerSettings(r.get(), true); }));
    rowMenuDisable(*menu, copySettings, [r] { return !r->isGroup(); });

    // The defaults give "Paste Layer" when nothing was read. With a payload, a count of 3 gives
    // "Paste Layers", a count of 1 with first 0 gives "Paste Group", since 0 stands for a group,
    // and a count of 1 with another first gives "Paste Layer".
    uint32_t count = 1, first = 1;
    const bool layersOnClipboard = rowMenuMeta("Layers", {{"count", &count}, {"first", &first}}) != nullptr;
    const char* pasteCaption =
        !layersOnClipboard ? "Paste Layer" : count >= 2 ? "Paste Layers" : first == 0 ? "Paste Group" : "Paste Layer";
    const unsigned paste = menu->addItem(pasteCaption, rowMenuAction([r] { LayerUtil::pasteLayers(r.get()); }));
    // The flag is captured as it was at build time, so the clipboard is not parsed again for each
    // check; a later clipboard change shows when the menu is next created.
    rowMenuDisable(*menu, paste, [layersOnClipboard] { return layersOnClipboard; });
    uint32_t copiedType = 0;
    const bool contents = rowMenuMeta("Layer-Contents", {{"type", &copiedType}}) != nullptr;
    const unsigned pasteSettings =
        menu->addItem("Paste Layer Settings", rowMenuAction([r] { LayerUtil::pasteLayerSettings(r.get()); }));
    // Settings go only onto a layer of the type they were copied from: those of a fill layer leave
    // the item greyed on a paint layer. The test of contents comes first, because copiedType stays
    // 0 without a payload and 0 could match a group.
    rowMenuDisable(*menu, pasteSettings, [contents, copiedType, r] { return contents && copiedType == r->getType(); });
    const bool maskOnClipboard = rowMenuMeta("Layer-Mask", {}) != nullptr;
    const unsigned pasteMask = menu->addItem("Paste Mask Stack", rowMenuAction([r] { LayerUtil::pasteMaskStack(r.get()); }));
    rowMenuDisable(*menu, pasteMask, [maskOnClipboard] { return maskOnClipboard; });
    menu->addSeparator();

    // Builds the callback for three of the items below, which differ in the two flags alone: plain
    // is (false, false), with children (true, false), layer plus mask (true, true). The enabled
    // predicates are set separately and have to fit the flags.
    auto rasterize = [r](bool children, bool mask) {
        return rowMenuAction([r, children, mask] {
            LayerProject::RasterizeOptions options;
            options.includeChildren = children;
            options.includeMask = mask;
            if (LayerProject* p = LayerProject::selected)
                p->rasterizeToPaintLayer(r.get(), options);
        });
    };
    rowMenuDisable(*menu, menu->addItem("Rasterize", rasterize(false, false)), [] { return LayerUtil::canRasterizeSolo(); });
    rowMenuDisable(*menu, menu->addItem("Rasterize With Children", rasterize(true, false)),
                   [] { return LayerUtil::canRasterizeWithChildren(); });
    rowMenuDisable(*menu, menu->addItem("Merge Selected", rowMenuAction([] { LayerUtil::mergeSelectedLayers(); })),
                   [] { return LayerUtil::canMergeSelected(); });
    rowMenuDisable(*menu, menu->addItem("Rasterize Mask", rowMenuAction([r] { LayerUtil::rasterizeLayerMask(r.get()); })),
                   [] { return LayerUtil::canRasterizeMask(); });
    // This item takes in both the children and the mask, so both conditions must hold.
    rowMenuDisable(*menu, menu->addItem("Rasterize Layer + Mask", rasterize(true, true)),
                   [] { return LayerUtil::canRasterizeMask() && LayerUtil::canRasterizeWithChildren(); });
    menu->addSeparator();

    // Smart materials and masks into the content library, or to a folder the user picks.
    for (const bool mask : {false, true}) {
        // Shared by the save and the export item of this pass. With mask true it asks for a smart
        // mask selection, otherwise for a smart material selection; an empty result or no project
        // greys the items.
        auto qualifies = [mask] {
            const LayerProject* p = LayerProject::selected;
            return p && !(mask ? SmartMaterial::getSmartMaskSelection(p) : SmartMaterial::getSmartMaterialSelection(p)).empty();
        };
        const unsigned save = menu->addItem(mask ? "Save As Smart Mask..." : "Save As Smart Material...",
                                            rowMenuAction([mask] {
                                                // saveSmartLayers is a hook that can be unset. It is
                                                // tested here at click time as well as in the
                                                // predicate below; exporting does not go through it
                                                // and so needs no such test.
                                                if (LayerProject* p = LayerProject::selected; p && saveSmartLayers)
                                                    saveSmartLayers(p, mask);
                                            }));
        rowMenuDisable(*menu, save, [qualifies] { return bool(saveSmartLayers) && qualifies(); });
        const unsigned item = menu->addItem(mask ? "Export Smart Mask..." : "Export Smart Material...",
                                            rowMenuAction([mask] {
                                                if (LayerProject* p = LayerProject::selected)
                                                    SmartMaterial::exportSmartMaterialToDisk(p, mask);
                                            }));
        rowMenuDisable(*menu, item, qualifies);
    }
    menu->addSeparator();

    // A paint layer's own contents and tool settings. The callbacks find the layer by
    // its id: one deleted meanwhile is not found.
    if (y1 && y1->effect && y1->effect->isRasterized()) {
        const uint64_t id = y1->uid;
        // The action column holds pointers to data members, each naming a hook inside
        // rasterizedTools rather than a function to call. That lets the callback fetch the hook's
        // current value when it runs, and a hook unset at build time gets no item.
        const struct {
            const char* caption;
            const char* undo;
            Function<void(Layer&)> RasterizedLayerTools::*action;
        } tools[] = {{"Clear Contents", "Clear Layer Contents", &RasterizedLayerTools::clearContents},
                     {"Reset Tool Settings", "Reset Layer Tool Settings", &RasterizedLayerTools::resetTools}};
        for (const auto& tool : tools) {
            if (!(rasterizedTools.*tool.action))
                continue;
            // The table is a local that is gone by the time of the click, so its entries are
            // copied out for the capture. Keeping undo as a bare pointer works because it points
            // at a string literal, which lives as long as the program.
            const char* undo = tool.undo;
            const auto action = tool.action;
            menu->addItem(tool.caption, rowMenuAction([id, undo, action] {
                LayerProject* p = LayerProject::selected;
                Layer* target = p ? LayerUtil::findLayerFromUID(id, p->getRootLayer()) : nullptr;
                const Function<void(Layer&)>& run = rasterizedTools.*action;
                if (!target || !run)
                    return;
                History::setUndoHint(undo);
                run(*target);
            }));
        }
    }

    // A carve group is judged by hasCarveGroupRegularMask() and other layers by maskChildren. A
    // carve group that has mask children but no regular mask therefore still gets this submenu.
    if (y1 && ((y1->isCarveGroup() && !y1->hasCarveGroupRegularMask()) || (!y1->isCarveGroup() && y1->maskChildren.empty()))) {
        Menu* masks = menu->addSubmenu("Add Mask");
        const char* names[] = {"Paint Mask (White)", "Paint Mask (Black)", "Color Mask (White)",
                               "Color Mask (Black)", "Fill Mask (White)",  "Fill Mask (Black)"};
        // The loop index is cast straight to MaskDefault, so the captions must stay in the order
        // of that enum: entry 2, "Color Mask (White)", asks for the mask default of value 2.
        for (uint32_t i = 0; i < 6; ++i)
            masks->addItem(names[i], rowMenuAction([i] {
                if (LayerProject* p = LayerProject::selected)
                    p->guiAddMaskChild(LayerProject::MaskDefault(i));
            }));
        // addSubmenu returns the submenu and not its index, so the index is taken as that of the
        // last item. This has to run before anything else is added to the parent menu; the entries
        // added to the submenu do not disturb it.
        rowMenuDisable(*menu, menu->getItemCount() - 1,
                       [] { return LayerProject::selected && !LayerUtil::selectedLayersContainsSyncPoints(); });
    }
    if (y1 && (y1->hasCarveGroupRegularMask() || (!y1->isCarveGroup() && !y1->maskChildren.empty())))
        menu->addItem("Delete Mask", rowMenuAction([] {
            if (LayerProject* p = LayerProject::selected)
                p->guiDeleteMaskStack();
        }));

    const bool overIcon = (region & (COLOR_ICON | MASK_ICON)) != 0;
    const bool overMask = (region & MASK_ICON) != 0;
    // The click position picks the destination. Over the colour icon the new layer becomes a child
    // of the content, guiAddChild(type, false); over the mask icon a child of the mask,
    // guiAddChild(type, true); elsewhere on the row it is added as a content layer.
    auto addOfType = [overIcon, overMask](uint32_t type) {
        return rowMenuAction([type, overIcon, overMask] {
            LayerProject* p = LayerProject::selected;
            if (!p)
                return;
            if (overIcon)
                p->guiAddChild(type, overMask);
            else
                p->guiAddContentLayer(type);
        });
    };
    const LayerUtil::EffectCategory categories[] = {LayerUtil::getAdjustments(), LayerUtil::getInputProcessors(),
                                                    LayerUtil::getProcedurals()};
    Menu* add = menu->addSubmenu("Add Layer");
    add->addItem("Paint Layer", addOfType(kEffectTypePaint));
    add->addItem("Fill Layer", addOfType(kEffectTypeFill));
    add->addItem("Vector Layer", addOfType(fourCC("SPLN")));
    add->addItem("Decal Layer", addOfType(kEffectTypeDecal));
    for (const LayerUtil::EffectCategory& category : categories) {
        Menu* sub = add->addSubmenu(category.name.c_str());
        for (const LayerUtil::EffectItem& item : category.items)
            sub->addItem(item.name, addOfType(item.type));
    }
    // Follows the same rule with type 0 for a group. Away from the icons guiAddGroup gets false as
    // its first argument, where "Group Selected" passes true.
    menu->addItem("Add Group", rowMenuAction([overIcon, overMask] {
        LayerProject* p = LayerProject::selected;
        if (!p)
            return;
        if (overIcon)
            p->guiAddChild(0, overMask);
        else
            p->guiAddGroup(false, false);
    }));
    menu->addSeparator();

    Menu* convert = menu->addSubmenu("Convert Layer");
    // One undo hint and one recomposite cover the whole selection; the recomposite waits until the
    // loop has converted the last layer.
    auto convertTo = [](uint32_t type) {
        return rowMenuAction([type] {
            History::setUndoHint("Convert Layer");
            for (Layer* l : rowMenuSelection())
                rowMenuConvert(l, type);
            if (LayerProject* p = LayerProject::selected)
                p->recomposite(true, "layer converted");
        });
    };
    // With several layers selected the entry stays enabled, as their types may differ. For one
    // layer its own type is greyed: on a fill layer "Fill Layer" is off and "Paint Layer" on. A
    // group has no effect, so each type is open to it.
    auto convertEnabled = [r](uint32_t type) {
        return [r, type] { return rowMenuSelection().size() > 1 || !r->effect || r->effect->getType() != type; };
    };
    rowMenuDisable(*convert, convert->addItem("Paint Layer", convertTo(kEffectTypePaint)), convertEnabled(kEffectTypePaint));
    rowMenuDisable(*convert, convert->addItem("Fill Layer", convertTo(kEffectTypeFill)), convertEnabled(kEffectTypeFill));
    for (const LayerUtil::EffectCategory& category : categories) {
        Menu* sub = convert->addSubmenu(category.name.c_str());
        for (const LayerUtil::EffectItem& item : category.items)
            rowMenuDisable(*sub, sub->addItem(item.name, convertTo(item.type)), convertEnabled(item.type));
    }
    // Needs its own predicate: convertEnabled(0) would be true for a layer without an effect,
    // which is a group already.
    rowMenuDisable(*convert, convert->addItem("Group", convertTo(0)),
                   [r] { return rowMenuSelection().size() > 1 || (r->effect && r->effect->getType() != 0); });
    menu->addSeparator();

    if (r->isGroup()) {
        const unsigned pass = menu->addItem("Make Pass-Through Blend", rowMenuAction([r] {
            for (uint32_t c = 0; c < kChannelCount; ++c)
                r->blend[c] = Layer::kBlendPassThru;
            History::setUndoHint("Set Layer Blend Mode");
        }));
        // One channel with another blend mode is enough to keep the item enabled; it greys when
        // there is nothing left to change. The action covers the clicked row's layer, not the
        // whole selection.
        rowMenuDisable(*menu, pass, [r] {
            return !std::all_of(std::begin(r->blend), std::end(r->blend),
                                [](uint32_t b) { return b == Layer::kBlendPassThru; });
        });
    }
    Menu* colors = menu->addSubmenu("Color");
    for (uint8_t tag = 0; tag < 8; ++tag) {
        const unsigned item = colors->addItem(Layer::getColorName(tag), rowMenuAction([tag] {
            for (Layer* l : rowMenuSelection())
                LayerUtil::setLayerColorRecursively(l, tag);
            History::setUndoHint("Set Layer Color");
        }));
        // A check mark appears for a single layer only, since several selected layers may carry
        // different tags. Setting a tag does cover the whole selection.
        if (single)
            colors->checkItem(int(item), tag == r->colorTag);
    }
    return menu;
}

}  // namespace qorv
