// The members of a bake group: source, destination (offset range, display settings,
// panel) and custom cage, with their stored blocks.

#include "bake/BakerSceneObjects.h"

#include "core/AxisBounds.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/Text.h"
#include "app/KeyBind.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "render/ToolState.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace qorv {

namespace {

// The destination panel's two drawers keep their open state for the run.
bool sBakerDestinationPreviewOpen = true;
bool sBakerDestinationCageOpen = true;

// A field that is not in the block leaves value as it was, so the object's current setting
// survives. Flags are stored as one byte, and a nonzero byte counts as true.
void bakerGroupReadFlag(const ReadBlock& block, Serializer::FieldLabel label, bool& value) {
    uint8_t byte = 0;
    if (block.read(label, &byte))
        value = byte != 0;
}

}  // namespace

// Keeps the first tool already in the list and drops the rest; a list of one or none is left
// alone.
void BakerSourceSceneObject::supplyTools(std::vector<SmartReference<VPTool>>& tools) {
    if (tools.size() > 1)
        tools.resize(1);
}

// The base object's data goes first, then this type's own named block. read() takes them back in
// the same order and by the same names, so a change on one side needs its match on the other.
void BakerSourceSceneObject::write(Serializer& serializer) const {
    SceneObject::write(serializer);
    WriteBlock block("SBakeSO", serializer);
    block.write("extmesh", externalMesh);
    block.commit();
}

void BakerSourceSceneObject::read(Serializer& serializer) {
    SceneObject::read(serializer);
    ReadBlock block("SBakeSO", serializer);
    block.read("extmesh", &externalMesh);
}

// Same layout as the source's, but under a block name of its own, which read() must open by
// exactly that name.
void BakerDestinationCageSceneObject::write(Serializer& serializer) const {
    SceneObject::write(serializer);
    WriteBlock block("DCBakeSO", serializer);
    block.write("extmesh", externalMesh);
    block.commit();
}

void BakerDestinationCageSceneObject::read(Serializer& serializer) {
    SceneObject::read(serializer);
    ReadBlock block("DCBakeSO", serializer);
    block.read("extmesh", &externalMesh);
}

// The offsets are lengths, so they scale with the geometry. A positive factor keeps their sign, so
// a negative offset, which getBakeOffsetRange() replaces with a derived value, is still negative
// afterwards. importOnly goes to the base call alone; the offsets scale either way.
void BakerDestinationSceneObject::scaleUnits(float factor, bool importOnly) {
    SceneObject::scaleUnits(factor, importOnly);
    bakeOffsetMin *= factor;
    bakeOffsetMax *= factor;
}

// While this hook is null, supplyTools() adds no mask tools. The argument picks the mask: true for
// the offset, false for the other one.
VPTool* (*BakerDestinationSceneObject::MaskToolMaker)(bool offset) = nullptr;

// With several objects selected the list stays as the caller filled it. Otherwise it ends up as
// the first tool already there, the offset mask tool, the other mask tool, then the scene
// selection tools in their sorted order.
void BakerDestinationSceneObject::supplyTools(std::vector<SmartReference<VPTool>>& tools) {
    if (scene && scene->selection.size() > 1)
        return;
    if (tools.size() > 1)
        tools.resize(1);
    if (MaskToolMaker)
        for (const bool offset : {true, false})
            if (VPTool* tool = MaskToolMaker(offset))
                tools.push_back(SmartReference<VPTool>(tool));
    // A code whose type is not known is skipped before allocation, and a failed allocation adds
    // nothing, so this loop puts no null entry in the list.
    for (const uint32_t code : VPTool::getSortedSceneSelectionTools())
        if (VPTool::knowsType(code))
            if (VPTool* tool = VPTool::allocByType(code))
                tools.push_back(SmartReference<VPTool>(tool));
}

// A negative stored offset means that none has been set. If both are zero or more they are
// returned as they are. Otherwise a negative minimum becomes 0 and a negative maximum is derived
// from the size of the bounds, while a value that was set is kept. The object itself is not
// changed.
void BakerDestinationSceneObject::getBakeOffsetRange(float& minimum, float& maximum) const {
    minimum = bakeOffsetMin;
    maximum = bakeOffsetMax;
    if (bakeOffsetMin >= 0.0f && bakeOffsetMax >= 0.0f)
        return;
    AxisBounds bounds;
    getBoundsDeep(bounds, false, true);
    const float side = std::max({bounds.max.x - bounds.min.x, bounds.max.y - bounds.min.y, bounds.max.z - bounds.min.z});
    const float h = 0.5f * side;
    // Without usable bounds the outputs keep the stored values, so a caller can still receive a
    // negative offset.
    if (!bounds.isValid() || !(h > 0.0f) || !std::isfinite(h))
        return;
    // The two loops find the smallest power of two not below half the largest side. For a side of
    // 6, h is 3 and w goes 1, 2, 4, which gives a maximum of 4 / 32 = 0.125. For h = 0.3, w halves
    // to 0.25 and then doubles once to 0.5.
    float w = 1.0f;
    while (w > h)
        w *= 0.5f;
    while (h > w)
        w *= 2.0f;
    minimum = std::max(bakeOffsetMin, 0.0f);
    maximum = bakeOffsetMax < 0.0f ? w / 32.0f : bakeOffsetMax;
}

// Looks at direct children and returns the first cage found, or null. The pointer does not own the
// cage; the child list does.
SceneObject* BakerDestinationSceneObject::getCustomCage() const {
    for (const SmartReference<SceneObject>& child : children)
        if (child && child->getType() == BakerDestinationCageSceneObject::kType)
            return child.get();
    return nullptr;
}

// Puts the mesh under the existing cage, or first makes a hidden one to hold it. A null mesh does
// nothing, so no empty cage is left behind.
void BakerDestinationSceneObject::addCustomCageMesh(SceneObject* mesh) {
    if (!mesh)
        return;
    SceneObject* cage = getCustomCage();
    if (!cage) {
        SmartReference<BakerDestinationCageSceneObject> made(new BakerDestinationCageSceneObject(scene));
        made->name = "Cage";
        made->setHidden(true, true);
        addChild(made.get(), true);
        // The local reference ends with this block; the child list's reference keeps the cage
        // alive for the use below.
        cage = made.get();
    }
    cage->addChild(mesh, true);
}

void BakerDestinationSceneObject::write(Serializer& serializer) const {
    SceneObject::write(serializer);
    WriteBlock block("DBakeSO", serializer);
    block.write("exwig", (uint8_t)(excludeWhenIgnoringGroups ? 1 : 0));
    block.write("cageA", cageOpacity);
    block.write("bakoffmn", bakeOffsetMin);
    block.write("bakeoff", bakeOffsetMax);
    // Display switches are views, not edits: undo leaves them as they are.
    if (serializer.hint != Serializer::HintUndoHistory) {
        // These two fields are absent from an undo state. When read() meets such a state,
        // bakerGroupReadFlag() finds nothing and leaves the current switches as they are.
        block.write("visoff", (uint8_t)(showOffset ? 1 : 0));
        block.write("visdir", (uint8_t)(showSkew ? 1 : 0));
    }
    block.write("extmesh", externalMesh);
    writeMasks(block);
    block.commit();
    // The mask images follow the committed block in the stream, so this call stays after commit().
    writeMaskImages(serializer);
}

// Takes the data back in the order write() produced it: base object, block, masks. readMasks() is
// handed the serializer as well as the block.
void BakerDestinationSceneObject::read(Serializer& serializer) {
    SceneObject::read(serializer);
    ReadBlock block("DBakeSO", serializer);
    bakerGroupReadFlag(block, "exwig", excludeWhenIgnoringGroups);
    block.read("cageA", &cageOpacity);
    block.read("bakoffmn", &bakeOffsetMin);
    block.read("bakeoff", &bakeOffsetMax);
    bakerGroupReadFlag(block, "visoff", showOffset);
    bakerGroupReadFlag(block, "visdir", showSkew);
    block.read("extmesh", &externalMesh);
    readMasks(block, serializer);
}

// The single-object panel is the multi-selection panel with a list of one.
void BakerDestinationSceneObject::placeGUI(AutoWindow* window) { placeGUIMultiSelect(window, {this}); }

// One slider range has to serve all the selected destinations, so the largest limit wins.
// Destinations without usable bounds are passed over, and the result is 0 if none has any.
float BakerDestinationSceneObject::offsetSliderLimit(const std::vector<BakerDestinationSceneObject*>& destinations) {
    float limit = 0.0f;
    for (const BakerDestinationSceneObject* destination : destinations) {
        AxisBounds bounds;
        destination->getBoundsDeep(bounds, false, true);
        if (!bounds.isValid())
            continue;
        const float side = std::max({bounds.max.x - bounds.min.x, bounds.max.y - bounds.min.y,
                                     bounds.max.z - bounds.min.z});
        // A zero side must not reach the halving loop: power would sink to 0, and 0 >= 0 would
        // keep it running for good.
        if (!(side > 0.0f) || !std::isfinite(side))
            continue;
        // The smallest power of two not below 0.3 of the largest side.
        float power = 1.0f;
        // For a side of 10 the target is 3 and power goes 1, 2, 4. For a side of 0.5 the target is
        // 0.15 and power halves to 0.25, since 0.125 would be too small.
        while (power * 0.5f >= 0.3f * side)
            power *= 0.5f;
        while (power < 0.3f * side)
            power *= 2.0f;
        limit = std::max(limit, power);
    }
    return limit;
}

// Builds one panel whose value controls edit this object and the other destinations in the
// selection. Objects of other types and null entries are ignored.
void BakerDestinationSceneObject::placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selected) {
    if (!window)
        return;
    // This object comes first and is skipped in the loop, so it is counted once even when the
    // selection contains it. The test for a single destination further down depends on that.
    std::vector<BakerDestinationSceneObject*> destinations{this};
    for (SceneObject* object : selected)
        if (object && object != this && object->getType() == kType)
            destinations.push_back(static_cast<BakerDestinationSceneObject*>(object));
    using Self = BakerDestinationSceneObject;
    auto* exclude = window->emplaceElement<CheckBox>("Exclude When Ignoring Groups");
    exclude->trackMulti<Self, bool>(destinations, [](Self* d) { return d->excludeWhenIgnoringGroups; },
                                    [](Self* d, bool v) { d->excludeWhenIgnoringGroups = v; });
    exclude->setTooltip("baker_dst_excludewhenignoringgroups", false);
    window->addReturn();
    // Low to Low and UV Matching cast no rays from a cage: nothing more to set.
    if (const BakerSceneObject* project = getBakeProject(); project && project->geometryMode != 0)
        return;

    if (AutoWindow* preview = placeGUIDrawer(window, "Preview", &sBakerDestinationPreviewOpen, false, nullptr)) {
        auto* showOffset = preview->emplaceElement<CheckBox>("Show Offset");
        showOffset->trackMulti<Self, bool>(destinations, [](Self* d) { return d->showOffset; },
                                           [](Self* d, bool v) { d->showOffset = v; });
        showOffset->globalKey = KeyBind("baker_show_offset");
        showOffset->setTooltip("baker_dst_showoffset", false);
        preview->addSpace(96.0f);
        preview->addStretchSpace();
        auto* opacity = preview->emplaceElement<Slider>("Cage Opacity");
        opacity->setRange(0.0f, 1.0f);
        // The slider and the number box share this getter and setter, so both show and limit the
        // value in the same way.
        auto getOpacity = [](Self* d) { return d->cageOpacity; };
        // The finite test comes first because std::clamp passes NaN through. A typed 2 becomes 1,
        // and a value that is not finite also becomes 1.
        auto setOpacity = [](Self* d, float v) { d->cageOpacity = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f; };
        opacity->trackMulti<Self, float>(destinations, getOpacity, setOpacity);
        opacity->setTooltip("baker_dst_offsetalpha", false);
        auto* opacityBox = preview->emplaceElement<TextBox>();
        opacityBox->trackMulti<Self, float>(destinations, getOpacity, setOpacity);
        opacityBox->setTooltip("baker_dst_offsetalpha", false);
        preview->addReturn();
        auto* showSkew = preview->emplaceElement<CheckBox>("Show Skew");
        showSkew->trackMulti<Self, bool>(destinations, [](Self* d) { return d->showSkew; },
                                         [](Self* d, bool v) { d->showSkew = v; });
        showSkew->globalKey = KeyBind("baker_show_skew");
        showSkew->setTooltip("baker_dst_showskew", false);
        preview->addReturn();
    }

    AutoWindow* cage = placeGUIDrawer(window, "Cage", &sBakerDestinationCageOpen, false, nullptr);
    if (!cage)
        return;
    // Shown values are explicit from now on, so later bounds changes do not move them.
    for (Self* destination : destinations) {
        float minimum = 0.0f, maximum = 0.0f;
        // With both offsets negative and a largest side of 6, this stores 0 and 0.125.
        destination->getBakeOffsetRange(minimum, maximum);
        destination->bakeOffsetMin = minimum;
        destination->bakeOffsetMax = maximum;
    }
    const float limit = offsetSliderLimit(destinations);
    // The cage buttons need a selection that agrees: all with a custom cage, or all without. In a
    // mixed selection customMode is false and both buttons are hidden.
    const bool own = getCustomCage() != nullptr;
    bool agree = true;
    for (const Self* destination : destinations)
        agree = agree && (destination->getCustomCage() != nullptr) == own;
    const bool customMode = own && agree;
    const bool single = destinations.size() == 1;
    // Makes the setter for either offset field. Negative input becomes 0, so an edit here cannot
    // bring back the negative value that stands for an unset offset.
    auto offsetSetter = [](float Self::*field) {
        return [field](Self* d, float v) { d->*field = std::isfinite(v) ? std::max(v, 0.0f) : 0.0f; };
    };
    std::vector<Control*> offsetControls;
    for (const auto& [label, field, tooltip] :
         {std::tuple{"Min Offset", &Self::bakeOffsetMin, "baker_dst_minoffset"},
          std::tuple{"Max Offset", &Self::bakeOffsetMax, "baker_dst_maxoffset"}}) {
        auto* slider = cage->emplaceElement<Slider>(label);
        slider->setRange(0.0f, limit);
        slider->setLogScale(3.0f);
        // The getters capture this plain copy because a structured binding cannot be captured by a
        // lambda before C++20.
        const float Self::*read = field;
        slider->trackMulti<Self, float>(destinations, [read](Self* d) { return d->*read; }, offsetSetter(field));
        slider->setTooltip(tooltip, false);
        auto* box = cage->emplaceElement<TextBox>();
        box->trackMulti<Self, float>(destinations, [read](Self* d) { return d->*read; }, offsetSetter(field));
        box->setTooltip(tooltip, false);
        cage->addReturn();
        offsetControls.push_back(slider);
        offsetControls.push_back(box);
    }
    for (Control* control : offsetControls) {
        control->setEnabled(!customMode);
        control->setPickable(!customMode);
    }
    auto* paintOffset = cage->emplaceElement<Button>("Paint Offset...");
    paintOffset->setTooltip("baker_dst_paintoffset", false);
    // The callback acts on this object alone, which is why the button needs a single destination.
    paintOffset->callback = [this] { onEditCageMask(); };
    paintOffset->setEnabled(!customMode && single);
    cage->addStretchSpace();
    auto* estimate = cage->emplaceElement<Button>("Estimate Offset...");
    estimate->setTooltip("baker_dst_estimateoffset", false);
    estimate->callback = [this] { onBakeCageMask(); };
    estimate->setEnabled(!customMode && single);
    cage->addReturn();
    // The space at the end is part of the label, and the panel tests compare it exactly.
    auto* paintSkew = cage->emplaceElement<Button>("Paint Skew... ");
    paintSkew->setTooltip("baker_dst_paintskew", false);
    paintSkew->callback = [this] { onEditDirectionMask(); };
    paintSkew->setEnabled(single);
    cage->addStretchSpace();
    auto* useCage = cage->emplaceElement<Button>("Use Custom Cage");
    useCage->setTooltip("baker_dst_addcustomcage", false);
    useCage->setHidden(own || !agree);
    auto* removeCage = cage->emplaceElement<Button>("Remove Custom Cage");
    removeCage->setTooltip("baker_dst_rmvcustomcage", false);
    removeCage->setHidden(!own || !agree);
    // A custom cage replaces the offset cage: the offset controls and the estimate rest.
    auto showCage = [=](bool custom) {
        // Updates the open panel in place after a cage button is clicked. The control pointers are
        // captured by value because the callbacks run after this function has returned.
        for (Control* control : offsetControls) {
            control->setEnabled(!custom);
            control->setPickable(!custom);
        }
        paintOffset->setEnabled(!custom && single);
        estimate->setEnabled(!custom && single);
        paintSkew->setEnabled(!custom && single);
        useCage->setHidden(custom);
        removeCage->setHidden(!custom);
    };
    // This button shows when no destination has a cage, so each one gets its first. The callback
    // holds plain pointers, so the panel must not outlive the destinations.
    useCage->callback = [destinations, showCage] {
        for (Self* destination : destinations)
            destination->useCustomCage();
        showCage(true);
    };
    removeCage->callback = [destinations, showCage] {
        for (Self* destination : destinations)
            destination->removeCustomCage();
        showCage(false);
    };
    cage->addReturn();
    window->arrangeElements();
}

// Returns the selected destinations in selection order, with this object added at the end if it is
// not among them. The result therefore has at least one entry, even without a scene.
std::vector<BakerDestinationSceneObject*> BakerDestinationSceneObject::selectedDestinations() {
    std::vector<BakerDestinationSceneObject*> out;
    if (scene)
        for (const SmartReference<SceneObject>& selected : scene->selection)
            if (selected && selected->getType() == kType)
                out.push_back(static_cast<BakerDestinationSceneObject*>(selected.get()));
    if (std::find(out.begin(), out.end(), this) == out.end())
        out.push_back(this);
    return out;
}

// Adds an empty hidden cage without looking for an existing one; the caller makes sure that there
// is none.
void BakerDestinationSceneObject::useCustomCage() {
    SmartReference<BakerDestinationCageSceneObject> cage(new BakerDestinationCageSceneObject(scene));
    cage->name = "Cage";
    cage->setHidden(true, true);
    addChild(cage.get(), false);
}

void BakerDestinationSceneObject::removeCustomCage() {
    if (SceneObject* cage = getCustomCage()) {
        // Holds the cage until removeChild() has finished, since the child list may have had the
        // last reference.
        const SmartReference<SceneObject> keep(cage);
        removeChild(cage);
    }
}

}  // namespace qorv
