// The bake project's panel in the object settings window: start and cancel, the bake
// and geometry modes, the group and mesh options, the output settings and the map list
// (listed maps with their bake ticks, inside the output drawer).

#include "bake/BakerSceneObjects.h"

#include "bake/BakerPanelList.h"
#include "bake/BakerPanelReport.h"
#include "bake/BakerQueue.h"
#include "bake/engine/BakerPass.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Text.h"
#include "gui/TextBox.h"

#include <algorithm>
#include <cstdlib>

namespace qorv {

namespace {

// Drawer states, shared by every bake project for the run of the program.
bool sBakerBakeDrawerOpen = true;
bool sBakerGeometryDrawerOpen = false;
bool sBakerQuickLoaderDrawerOpen = true;
bool sBakerOutputDrawerOpen = true;

// The box holds a reference to `field` and stores the chosen position cast to T, so `items` must
// follow the order of the field's values, and the field must outlive the control. The row is ended
// here, so two calls in a row give two rows.
template <typename T>
void bakerPanelList(AutoWindow* drawer, const char* label, std::initializer_list<const char*> items, T& field,
                    const char* tooltip, Function<void()> changed = {}) {
    bakerFieldList(drawer, label, items, field, tooltip, changed);
    drawer->addReturn();
}

// Both lambdas refer to the caller's field itself, not to this call's parameter, so they stay
// valid for as long as the project object does. No row is ended here: callers can put two boxes on
// one row, and the new box is still the drawer's last element when this returns.
void bakerPanelCheck(AutoWindow* drawer, const char* label, bool& field, const char* tooltip) {
    auto* box = drawer->emplaceElement<CheckBox>(label);
    box->trackLambda<bool>([&field] { return field; }, [&field](bool v) { field = v; });
    box->setTooltip(tooltip, false);
}

}  // namespace

void BakerSceneObject::placeGUI(AutoWindow* window) {
    SceneObject::placeGUI(window);

    // Made up front: the geometry mode switch shows, hides and enables them later.
    Button* preview = nullptr;
    // These stay null when the Bake drawer returns no window to fill, which is why the lambda
    // below tests each one.
    ListBox* material = nullptr;
    ToggleButton* shared = nullptr;
    Button* refresh = nullptr;
    // Captures the pointer variables by reference, so it sees controls made after this point. That
    // also ties it to this call: it must not be stored in a callback, and the mode list below
    // copies the pointers instead.
    auto applyGeometryMode = [this, &preview, &material, &shared, &refresh] {
        const bool lowToLow = geometryMode == 1;
        for (Control* control : {(Control*)material, (Control*)shared, (Control*)refresh})
            if (control)
                control->setHidden(!lowToLow);
        if (preview)
            preview->setHidden(lowToLow);
    };

    if (AutoWindow* drawer = placeGUIDrawer(window, "Bake", &sBakerBakeDrawerOpen, false, nullptr)) {
        auto* start = drawer->emplaceElement<Button>("Start");
        start->setTooltip("baker_bake", false);
        start->callback = [this] { bake(BakeRequest{1, 0, 0, 1}); };
        auto* cancel = drawer->emplaceElement<Button>("Cancel");
        cancel->setTooltip("baker_cancel", false);
        // The queue is paused only when cancel reports true; otherwise its paused state is left as
        // it was.
        cancel->callback = [this] {
            if (BakerQueue::cancel(this))
                BakerQueue::setPaused(true);
        };
        drawer->addStretchSpace();
        preview = drawer->emplaceElement<Button>("Preview Material");
        preview->setTooltip("baker_applypreviewmaterials", false);
        preview->callback = [this] { onApplyPreviewMaterial(nullptr, this); };
        // "Low to Low" only, on a row of their own: a narrow panel has no room for them
        // beside Start and Cancel. In the other modes the row is empty and takes no place.
        drawer->addReturn();
        material = drawer->emplaceElement<ListBox>("Material");
        material->addItem("Source");
        material->addItem("Result");
        material->setSelectOnValueChange(false);
        // The row index and the assignment are cast into each other, so the order of the two items
        // must match the enum. The row is chosen before selectCallback is set, so showing the
        // current state cannot apply materials.
        material->selectItem((int)materialSwap.getAssignment(), false);
        material->setTooltip("baker_applylowtolowmat", false);
        material->selectCallback = [this, material] {
            // Checked before the cast to the enum: an index of -1 or 2 returns with nothing
            // applied.
            const int item = material->getSelectedItem();
            if (item < 0 || item > 1)
                return;
            onApplyLowToLowMats((BakerMaterialSwap::Assignment)item);
            // Asks the swap for its state after the change instead of trusting `item`, so the
            // layer project is updated only if the result materials are really assigned.
            if (materialSwap.getAssignment() == BakerMaterialSwap::Result)
                pushToLayerProject();
        };
        // The drawing layer keeps the images it loaded for the program's life. Without an
        // image of its own for off, the toggle shows its image lit while it is on.
        shared = drawer->emplaceElement<ToggleButton>();
        shared->setIcons(GUIDraw::createIcon("bakerpreviewsinglemat.tga").get(), nullptr);
        shared->setTooltip("baker_lowlowsinglemat", false);
        // The lit state is read from the swap, so no copy of it is kept here. Switching stores the
        // setting for the meshes found at that moment; the materials are applied again only while
        // Result is assigned, since with Source the setting has nothing to show yet.
        shared->trackLambda([this] { return materialSwap.usingSharedResult(); }, [this](bool on) {
            materialSwap.setSharedResultMaterial(on ? name : std::string(), findDestinationMeshObjects());
            if (materialSwap.getAssignment() == BakerMaterialSwap::Result) {
                onApplyLowToLowMats(BakerMaterialSwap::Result);
                pushToLayerProject();
            }
        });
        // Evaluated again as the control animates, so a later change of tileMode takes effect
        // without placing the panel again.
        shared->animateCallback = [this](Control* control) { control->setEnabled(tileMode != 1); };
        refresh = drawer->emplaceElement<Button>();
        refresh->setIcon(GUIDraw::createIcon("reset.tga").get());
        refresh->setTooltip("baker_refreshlowtolowmat", false);
        // Applies the current assignment a second time without changing it.
        refresh->callback = [this] {
            onApplyLowToLowMats(materialSwap.getAssignment());
            if (materialSwap.getAssignment() == BakerMaterialSwap::Result)
                pushToLayerProject();
        };
        drawer->addReturn();
        bakerPanelList(drawer, "Bake Mode", {"Offline", "Interactive"}, bakeMode, "baker_scheduling");
        auto* geometry = drawer->emplaceElement<ListBox>("Geometry Mode");
        for (const char* item : {"High to Low", "Low to Low", "UV Matching"})
            geometry->addItem(item);
        geometry->setTooltip("baker_mode", false);
        // The controls are looked up again: the list outlives this placement.
        geometry->trackLambda<int>([this] { return (int)geometryMode; },
                                   [this, drawer, preview, material, shared, refresh](int v) {
                                       // The range test must come before the cast: -1 would turn
                                       // into 4294967295 as a uint32_t.
                                       if (v < 0 || v > 2)
                                           return;
                                       setGeometryMode((uint32_t)v);
                                       // Read back from the field after the setter has run, so
                                       // visibility follows the mode in force, not the requested
                                       // one. With mode 1 the three material controls show and the
                                       // preview button hides; modes 0 and 2 do the opposite.
                                       const bool lowToLow = geometryMode == 1;
                                       // No null tests are needed here: this list exists only if
                                       // the drawer did, and all four controls were made before
                                       // it.
                                       material->setHidden(!lowToLow);
                                       shared->setHidden(!lowToLow);
                                       refresh->setHidden(!lowToLow);
                                       preview->setHidden(lowToLow);
                                       // Hidden controls take no place in the drawer's rows:
                                       // arranged again, the row shows what it now holds.
                                       drawer->checkResize();
                                   });
        drawer->addReturn();
    }

    if (AutoWindow* drawer = placeGUIDrawer(window, "Geometry", &sBakerGeometryDrawerOpen, false, nullptr)) {
        if (AutoWindow* loader = drawer->placeGUIDrawer("Quick Loader", &sBakerQuickLoaderDrawerOpen, nullptr, nullptr))
            placeExternalMeshGUI(loader);
        auto* group = drawer->emplaceElement<Button>("Add Bake Group");
        group->setTooltip("baker_newgroup", false);
        group->callback = [this] { onNewGroup(nullptr, this); };
        drawer->addStretchSpace();
        for (const bool high : {true, false}) {
            auto* visibility = drawer->emplaceElement<Button>(high ? "Hide High" : "Hide Low");
            visibility->setTooltip(high ? "baker_showhidehigh" : "baker_showhidelow", false);
            const uint32_t kind = high ? BakerSourceSceneObject::kType : BakerDestinationSceneObject::kType;
            // One label serves both states: if anyBakeGroupHidden is true for this kind, it reads
            // "Show High", otherwise "Hide High". The text is set only when it differs, not on
            // every frame.
            visibility->animateCallback = [this, kind, high](Control* control) {
                const std::string label = std::string(anyBakeGroupHidden(kind) ? "Show " : "Hide ") + (high ? "High" : "Low");
                if (label != control->getText())
                    control->setText(label.c_str());
            };
            visibility->callback = [this, kind] { toggleBakeGroupVisibility(kind); };
        }
        drawer->addReturn();
        drawer->emplaceElement<Text>("Select: ");
        for (const char* which : {"High Meshes", "Low Meshes", "Low"}) {
            auto* select = drawer->emplaceElement<Button>(which);
            // The button's text is also the argument of selectBakeMembers, so rewording a button
            // changes what it asks for. The callback keeps its own copy.
            const std::string label = which;
            select->callback = [this, label] { selectBakeMembers(label); };
        }
        drawer->addReturn();
        bakerPanelCheck(drawer, "Use Hidden Meshes", useHiddenMeshes, "baker_use_hidden_mesh");
        drawer->addStretchSpace();
        bakerPanelCheck(drawer, "Ignore Transforms", ignoreTransforms, "baker_ignore_transform");
        drawer->addReturn();
        // Must stay directly before the element lookup below, which takes the drawer's last
        // element; a control added in between would receive the callback instead.
        bakerPanelCheck(drawer, "Smooth Cage", smoothCage, "baker_smooth_cage");
        // Smoothed cages exist only where high meshes are traced from a cage.
        drawer->getElement(drawer->getElementCount() - 1)->animateCallback = [this](Control* control) {
            control->setEnabled(geometryMode == 0);
        };
        drawer->addStretchSpace();
        bakerPanelCheck(drawer, "Ignore Back Faces", ignoreBackfaces, "baker_ignore_backfaces");
        drawer->addReturn();
        auto* mirrored = drawer->emplaceElement<CheckBox>("Fix Mirrored Tangents");
        // Not made with bakerPanelCheck because a change must also run a handler. The field is
        // stored first, so the handler sees the new value.
        mirrored->trackLambda<bool>([this] { return fixMirroredTangents; }, [this](bool v) {
            fixMirroredTangents = v;
            onFixMirroredTangents(nullptr, this);
        });
        mirrored->setTooltip("baker_fix_mirrored", false);
        drawer->addReturn();
        // bakerFieldList stores the new value before it calls the handler.
        bakerPanelList(drawer, "Tangent Space", {"Quorvane", "Mikk", "Maya", "3DS Max"}, tangentSpace,
                       "baker_tangentspace", [this] { onChangeTangentSpace(nullptr, this); });
        bakerPanelList(drawer, "Tangent Calculation", {"Per-Pixel", "Per-Vertex"}, tangentCalculation,
                       "baker_tangentinterp", [this] { onChangeTangentSpace(nullptr, this); });
        bakerPanelList(drawer, "Tangent Orientation", {"Right-Handed", "Left-Handed"}, tangentOrientation,
                       "baker_tangentorientation");
    }

    if (AutoWindow* drawer = placeGUIDrawer(window, "Output", &sBakerOutputDrawerOpen, false, nullptr))
        placeOutputGUI(drawer);
    // Needed once per placement, after the Bake drawer is filled: the controls are made without
    // regard to the mode, and the list's own lambda adjusts them only when it is given a value.
    applyGeometryMode();
    // An unset or empty variable adds no control. The report describes its parent, so it is placed
    // in the window itself, not in a drawer, to cover the whole panel.
    if (const char* report = std::getenv("LANTRIX_BAKER_PANEL_REPORT"); report && *report)
        window->emplaceElement<BakerPanelReport>(report);
    fillConfigureWindow();
}

}  // namespace qorv
