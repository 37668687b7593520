// Mask editing started from a bake destination: its offset or skew masks handed to the
// paint window as targets, and the painted images taken back as the masks' textures.

#include "bake/BakerPaintWindow.h"

#include "render/ToolState.h"
#include "scene/Editor.h"
#include "scene/History.h"

namespace qorv {

namespace {

// The destination whose masks the paint window shows, so that it lets go of them.
const BakerDestinationSceneObject* sBakerPaintOwner = nullptr;

BakerPaintWindow* bakerPaintWindow() {
    return Editor::Main ? Editor::Main->getWindow<BakerPaintWindow>(BakerPaintWindow::kWindowId) : nullptr;
}

}  // namespace

BakerDestinationSceneObject::~BakerDestinationSceneObject() {
    if (sBakerPaintOwner != this)
        return;
    sBakerPaintOwner = nullptr;
    if (BakerPaintWindow* window = bakerPaintWindow())
        window->releaseTargetsAndClose();
}

bool BakerDestinationSceneObject::isEditingMask() const {
    const BakerPaintWindow* window = sBakerPaintOwner == this ? bakerPaintWindow() : nullptr;
    return window && !window->getTargets().empty();
}

bool BakerDestinationSceneObject::onEditCageMask() {
    if (MaskToolMaker)
        VPTool::requestTool(makeToolCode('B', 'A', 'K', 'O'));
    return editMask(BakerMask::Offset);
}

bool BakerDestinationSceneObject::onEditDirectionMask() {
    if (MaskToolMaker)
        VPTool::requestTool(makeToolCode('B', 'A', 'K', 'S'));
    return editMask(BakerMask::Direction);
}

bool BakerDestinationSceneObject::editMask(uint32_t type) {
    if (!getBakeProject() || type > BakerMask::Direction)
        return false;
    showOffset = type == BakerMask::Offset;
    showSkew = type == BakerMask::Direction;
    checkBakerMasksChanged();
    BakerPaintWindow* window = bakerPaintWindow();
    if (!window || masks.empty())
        return false;
    const uint8_t fill = type == BakerMask::Offset ? 128 : 255;
    const float clearValue = type == BakerMask::Offset ? 0.5f : 1.0f;
    std::vector<BakerPaintWindowTarget> targets;
    for (BakerMask& entry : masks) {
        BakerMask::Mask& mask = type == BakerMask::Offset ? entry.offset : entry.direction;
        if (!mask.image || !mask.image->image) {
            mask.image = SmartReference<BakerPaintImageRef>(new BakerPaintImageRef(entry.tile, makeMaskImage(fill)));
            mask.texture = nullptr;
        }
        targets.push_back({mask.getMask(), mask.image, entry.name, entry.material, entry.tile});
    }
    History::setUndoHint("Editing Baker Map");
    if (const BakerSceneObject* project = getBakeProject())
        window->setBakerTileMode(project->tileMode);
    window->setTarget(targets);
    window->setTargetName(type == BakerMask::Offset ? "Bake Offset" : "Bake Skew");
    window->setClearColor(clearValue, clearValue, clearValue, 1.0f);
    window->setColor(type == BakerMask::Offset ? 0.5f : 1.0f, 0.0f, 0.0f);
    window->setBrushTracker(brushTracker);
    window->setUVOverlay(this);
    // The window paints the masks' own textures and flushes into their images; a
    // resolution change may give a target a new texture, which the mask then takes.
    window->changeCallback = [this, type, window] {
        const std::vector<BakerPaintWindowTarget>& painted = window->getTargets();
        for (size_t i = 0; i < masks.size() && i < painted.size(); ++i)
            (type == BakerMask::Offset ? masks[i].offset : masks[i].direction).texture = painted[i].texture;
    };
    sBakerPaintOwner = this;
    // Shown once: a second show before the first frame is up would open a second frame.
    if (!Editor::Main->isWindowVisible(window))
        Editor::Main->showWindow(window);
    return true;
}

}  // namespace qorv
