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
#include "gui/TextBox.h"
#include "render/ToolState.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

bool sBakerDestinationDrawerOpen = true;

void bakerGroupReadFlag(const ReadBlock& block, Serializer::FieldLabel label, bool& value) {
    uint8_t byte = 0;
    if (block.read(label, &byte))
        value = byte != 0;
}

}  // namespace

void BakerSourceSceneObject::supplyTools(std::vector<SmartReference<VPTool>>& tools) {
    if (tools.size() > 1)
        tools.resize(1);
}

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

void BakerDestinationSceneObject::scaleUnits(float factor, bool importOnly) {
    SceneObject::scaleUnits(factor, importOnly);
    bakeOffsetMin *= factor;
    bakeOffsetMax *= factor;
}

VPTool* (*BakerDestinationSceneObject::MaskToolMaker)(bool offset) = nullptr;

void BakerDestinationSceneObject::supplyTools(std::vector<SmartReference<VPTool>>& tools) {
    if (scene && scene->selection.size() > 1)
        return;
    if (tools.size() > 1)
        tools.resize(1);
    if (MaskToolMaker)
        for (const bool offset : {true, false})
            if (VPTool* tool = MaskToolMaker(offset))
                tools.push_back(SmartReference<VPTool>(tool));
    for (const uint32_t code : VPTool::getSortedSceneSelectionTools())
        if (VPTool::knowsType(code))
            if (VPTool* tool = VPTool::allocByType(code))
                tools.push_back(SmartReference<VPTool>(tool));
}

void BakerDestinationSceneObject::getBakeOffsetRange(float& minimum, float& maximum) const {
    minimum = bakeOffsetMin;
    maximum = bakeOffsetMax;
    if (bakeOffsetMin >= 0.0f && bakeOffsetMax >= 0.0f)
        return;
    AxisBounds bounds;
    getBoundsDeep(bounds, false, true);
    const float side = std::max({bounds.max.x - bounds.min.x, bounds.max.y - bounds.min.y, bounds.max.z - bounds.min.z});
    const float h = 0.5f * side;
    if (!bounds.isValid() || !(h > 0.0f) || !std::isfinite(h))
        return;
    float w = 1.0f;
    while (w > h)
        w *= 0.5f;
    while (h > w)
        w *= 2.0f;
    minimum = std::max(bakeOffsetMin, 0.0f);
    maximum = bakeOffsetMax < 0.0f ? w / 32.0f : bakeOffsetMax;
}

SceneObject* BakerDestinationSceneObject::getCustomCage() const {
    for (const SmartReference<SceneObject>& child : children)
        if (child && child->getType() == BakerDestinationCageSceneObject::kType)
            return child.get();
    return nullptr;
}

void BakerDestinationSceneObject::addCustomCageMesh(SceneObject* mesh) {
    if (!mesh)
        return;
    SceneObject* cage = getCustomCage();
    if (!cage) {
        SmartReference<BakerDestinationCageSceneObject> made(new BakerDestinationCageSceneObject(scene));
        made->name = "Cage";
        made->setHidden(true, true);
        addChild(made.get(), true);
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
        block.write("visoff", (uint8_t)(showOffset ? 1 : 0));
        block.write("visdir", (uint8_t)(showSkew ? 1 : 0));
    }
    block.write("extmesh", externalMesh);
    writeMasks(block);
    block.commit();
    writeMaskImages(serializer);
}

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

void BakerDestinationSceneObject::placeGUI(AutoWindow* window) {
    SceneObject::placeGUI(window);
    // Shown values are explicit from now on, so later bounds changes do not move them.
    float minimum = 0.0f, maximum = 0.0f;
    getBakeOffsetRange(minimum, maximum);
    bakeOffsetMin = minimum;
    bakeOffsetMax = maximum;
    AutoWindow* drawer = placeGUIDrawer(window, "Bake Destination", &sBakerDestinationDrawerOpen, false, nullptr);
    if (!drawer)
        return;
    drawer->emplaceElement<Text>("Min Offset");
    auto* low = drawer->emplaceElement<TextBox>();
    low->trackLambda<float>([this] { return bakeOffsetMin; },
                            [this](float v) { bakeOffsetMin = std::isfinite(v) ? std::max(v, 0.0f) : 0.0f; });
    low->setTooltip("baker_offset_min", false);
    drawer->emplaceElement<Text>("Max Offset");
    auto* high = drawer->emplaceElement<TextBox>();
    high->trackLambda<float>([this] { return bakeOffsetMax; },
                             [this](float v) { bakeOffsetMax = std::isfinite(v) ? std::max(v, 0.0f) : 0.0f; });
    high->setTooltip("baker_offset_max", false);
    drawer->addReturn();
    auto* exclude = drawer->emplaceElement<CheckBox>("Exclude When Ignoring Groups");
    exclude->trackLambda<bool>([this] { return excludeWhenIgnoringGroups; },
                               [this](bool v) { excludeWhenIgnoringGroups = v; });
    drawer->addReturn();
    auto* paintOffset = drawer->emplaceElement<Button>("Paint Offset...");
    paintOffset->setTooltip("baker_dst_paintoffset", false);
    paintOffset->callback = [this] { onEditCageMask(); };
    drawer->addStretchSpace();
    auto* estimate = drawer->emplaceElement<Button>("Estimate Offset...");
    estimate->setTooltip("baker_dst_estimateoffset", false);
    estimate->callback = [this] { onBakeCageMask(); };
    drawer->addReturn();
    auto* paintSkew = drawer->emplaceElement<Button>("Paint Skew... ");
    paintSkew->setTooltip("baker_dst_paintskew", false);
    paintSkew->callback = [this] { onEditDirectionMask(); };
    drawer->addStretchSpace();
    // A custom cage replaces the offset cage: the offset controls and the estimate rest.
    auto* useCage = drawer->emplaceElement<Button>("Use Custom Cage");
    useCage->setTooltip("baker_dst_addcustomcage", false);
    auto* removeCage = drawer->emplaceElement<Button>("Remove Custom Cage");
    removeCage->setTooltip("baker_dst_rmvcustomcage", false);
    std::vector<Control*> offsetControls{low, high, estimate, paintOffset};
    auto showCageState = [this, useCage, removeCage, offsetControls] {
        const bool custom = getCustomCage() != nullptr;
        useCage->setHidden(custom);
        removeCage->setHidden(!custom);
        for (Control* control : offsetControls)
            control->setEnabled(!custom);
    };
    useCage->callback = [this, showCageState] {
        for (BakerDestinationSceneObject* destination : selectedDestinations())
            destination->useCustomCage();
        showCageState();
    };
    removeCage->callback = [this, showCageState] {
        for (BakerDestinationSceneObject* destination : selectedDestinations())
            destination->removeCustomCage();
        showCageState();
    };
    showCageState();
    drawer->addReturn();
}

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

void BakerDestinationSceneObject::useCustomCage() {
    SmartReference<BakerDestinationCageSceneObject> cage(new BakerDestinationCageSceneObject(scene));
    cage->name = "Cage";
    cage->setHidden(true, true);
    addChild(cage.get(), false);
}

void BakerDestinationSceneObject::removeCustomCage() {
    if (SceneObject* cage = getCustomCage()) {
        const SmartReference<SceneObject> keep(cage);
        removeChild(cage);
    }
}

}  // namespace qorv
