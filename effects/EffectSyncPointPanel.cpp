// The sync-point layer's panel: "Isolate" and one slot per sync map.
#include "effects/EffectSyncPoint.h"

#include "effects/SyncMapBox.h"
#include "effects/SyncPoint.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "render/VPGuides.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"

namespace qorv {

namespace {

// Shows the set on the project's meshes through the viewports' texture-set preview; the
// same set again takes the preview down.
void previewSyncMapInViewport(LayerProject* project, const SmartReference<TextureResourceSet>& set)
{
    auto* guide = VPGuide::findFirst<VPGuideTextureSetPreview>();
    if (!project || !set || !guide)
        return;
    if (guide->getPreviewedTextures() == set.get()) {
        guide->clearPreview(false);
        return;
    }
    // Sync maps hold data (normals, curvature, height, occlusion), not colours.
    guide->previewPainterTextures(project->meshObjectIds, set.get(), true);
}

// A full recomposite that brings sync points up to date.
void syncPanelRecomposite(LayerProject* project, const char* reason)
{
    if (project)
        project->requestComposite({LayerProject::RequestFinalOnly | LayerProject::RequestSyncRecompute |
                                       LayerProject::RequestFull | LayerProject::RequestPartial,
                                   reason},
                                  reason);
}

AutoWindow* syncPanelDrawer(AutoWindow* panel, const char* title)
{
    SmartReference<AutoWindow> contents(new AutoWindow());
    contents->setVisibleFrame(false);
    SmartReference<Drawer> drawer(new Drawer(title));
    drawer->setContainedWindow(contents, false);
    panel->addElement(drawer);
    panel->addReturn();
    return contents.get();
}

}  // namespace

void EffectSyncPoint::placeGUI(AutoWindow* panel, uint32_t channels)
{
    (void)channels;
    Layer* layer = getOwner();
    SyncPoint* sync = layer ? dynamic_cast<SyncPoint*>(layer->syncPoint.get()) : nullptr;
    if (!panel || !sync)
        return;
    // The panel's callbacks hold the sync point itself: the layer may drop the effect.
    const SmartReference<LayerEffect> held(sync);

    AutoWindow* settings = syncPanelDrawer(panel, "Sync Settings");
    SmartReference<CheckBox> isolate(new CheckBox("Isolate"));
    isolate->trackValue(sync->isolate);
    isolate->callback = [held, sync]() { syncPanelRecomposite(sync->getProject(), "Sync Map Isolation Toggled"); };
    settings->addElement(isolate);
    settings->addReturn();
    settings->arrangeElements();

    AutoWindow* maps = syncPanelDrawer(panel, "Sync Maps");
    const LayerProject* project = sync->getProject();
    const bool udim = project && project->options.tmode == LayerProject::kTileModeUDIM;
    for (uint32_t id : kPanelMaps) {
        mapRefs[id] = sync->getSyncMap(id);
        SmartReference<SyncMapBox> box(new SyncMapBox(getInputMapName(id), udim));
        box->trackValue(mapRefs[id]);
        box->setTooltip("sync_point_sync_map_box", false);
        if (sync->isSyncMapEnabled(id) != box->getEnabledState()) {
            // Before any action: a disabled map shows an empty slot and queues nothing.
            box->setEnabledState(sync->isSyncMapEnabled(id));
            box->onToggle(false);
        }
        SyncMapBox* self = box.get();
        box->onToggled = [held, sync, self, id]() {
            sync->enabled[id] = self->getEnabledState();
            syncPanelRecomposite(sync->getProject(), "Sync Map Enabled/Disabled");
        };
        box->onPreviewInViewport = [sync, self]() { previewSyncMapInViewport(sync->getProject(), self->getTexture()); };
        maps->addElement(box);
        maps->addReturn();
    }
    maps->arrangeElements();
    panel->arrangeElements();
}

}  // namespace qorv
