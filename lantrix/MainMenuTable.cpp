// The main menu's command table: nine menus, their entries, command ids, separators and
// the enabled and checked predicates. Commands whose subsystem has not landed yet log
// that they are not available rather than disappearing, so the table (and with it every
// hotkey id) stays whole.
#include "lantrix/MainMenu.h"

#include "app/Preferences.h"
#include "bake/BakerCommands.h"
#include "bake/BakerSceneObjects.h"
#include "core/Log.h"
#include "lantrix/MainMenuActions.h"
#include "lantrix/MainMenuMaterial.h"
#include "library/LibraryHelper.h"
#include "paint/VPToolPaintBase.h"
#include "paint/VPToolPaintSelect.h"
#include "gui/Menu.h"
#include "gui/MenuBar.h"
#include "io/export/ExporterWindow.h"
#include "scene/Editor.h"
#include "scene/EditorWindows.h"
#include "render/final/RenderQueue.h"
#include "scene/RenderSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/SceneOutline.h"
#include "scene/ToolBar.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"

#include <string>
#include <utility>

namespace qorv {
namespace {

using MenuPredicate = Function<bool(int)>;

// Wraps a callable that takes no arguments in a `ControlCallback`, so a lambda can serve as an
// entry's action next to the older handler-plus-user form. The table uses it for entries that need
// no `MainMenu` pointer.
ControlCallback menuTableAction(Function<void()> action)
{
    ControlCallback callback;
    callback = std::move(action);
    return callback;
}

// The render commands act on the open scene's render object; "Open When Done" opens
// what they wrote.
ControlCallback menuTableRender(uint32_t destination)
{
    // `destination` is captured by value because the entry runs long after this builder has
    // returned. Scene and preference are read at the click, so a scene opened later, or "Open When
    // Done" switched later, counts without rebuilding the menu.
    return menuTableAction([destination] {
        Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
        // With no editor, no scene or no render object the command ends here quietly.
        if (scene && scene->render)
            RenderQueue::renderImageViewport(*scene->render, destination, 0, Preferences::Global.autoOpenRenders,
                                             nullptr, 0, true, true);
    });
}

// The counterpart of `menuTableRender` for whole render passes: it goes through
// `RenderQueue::render`, and `method` tells images from videos.
ControlCallback menuTableRenderQueue(uint32_t method)
{
    return menuTableAction([method] {
        Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
        if (scene && scene->render)
            RenderQueue::render(*scene->render, Preferences::Global.autoOpenRenders, true, method);
    });
}

// Pairs with `menuTableWindowVisible`: the same id has to go to both, or the check mark follows a
// different window than the one the entry toggles.
ControlCallback menuTableToggleWindow(const char* id)
{
    // A copy of the id, so the stored callback does not depend on the caller's pointer staying
    // valid.
    const std::string window = id;
    // The window is looked up by id at each click and not while the menu is built, so no window
    // pointer is kept in the table.
    return menuTableAction([window] { EditorWindows::toggleWindow(MainMenu::findWindow(window.c_str())); });
}

// Builds a check predicate that asks the editor each time it is called. Without an editor it
// answers false, so the entry shows unchecked.
MenuPredicate menuTableWindowVisible(const char* id)
{
    const std::string window = id;
    return [window](int) { return Editor::Main && Editor::Main->isWindowVisible(window); };
}

// The basic gate of the Texture menu; other tests here build on it or repeat its null check before
// touching the project.
bool menuTableProjectSelected() { return LayerProject::selected != nullptr; }

bool menuTableProjectWithoutSyncPoints()
{
    // The order matters: the layers are looked at only once a project is known to be selected.
    return menuTableProjectSelected() && !LayerUtil::selectedLayersContainsSyncPoints();
}

// One selected layer that is a group of two or more: ungrouping a lone child would
// only move it up a level.
bool menuTableCanUngroup()
{
    const LayerProject* project = LayerProject::selected;
    // Anything but exactly one selected layer disables the entry, so an empty selection and a
    // multiple one are treated alike.
    if (!project || project->getSelectedLayers().size() != 1)
        return false;
    // The group test is made on the active layer, while the count above comes from the selection
    // list. A group with one child answers false, one with two answers true.
    const Layer* active = project->getActiveLayer();
    return active && active->isGroup() && active->colorChildren.size() >= 2;
}

// `index` is the entry's position in the "Selected Layer Color" submenu and is compared directly
// with the layer's color number. With several layers selected no color is checked, even if they
// all share one.
bool menuTableLayerColorIs(int index)
{
    const LayerProject* project = LayerProject::selected;
    if (!project || project->getSelectedLayers().size() != 1)
        return false;
    // `front()` needs a non-empty list, which the size test above guarantees.
    const Layer* layer = project->getSelectedLayers().front().get();
    return layer && int(layer->colorTag) == index;
}

// Looks at the objects selected in the editor, not at `LayerProject::selected`, and stops at the
// first paint project it finds. Null entries in the selection are skipped.
bool menuTableTextureProjectInSelection()
{
    if (!Editor::Main)
        return false;
    for (const SceneObject* object : Editor::Main->getSelectedObjects())
        if (object && object->getType() == SceneOutline::kPaintProject)
            return true;
    return false;
}

// Entries without a command id carry the empty binding (hash 0), which no key fires.
void menuTableUnbind(Menu& menu)
{
    // Works on the last entry only, so it has to run right after the entry was added and before
    // another one follows. For an empty menu the index would be -1; a null answer leaves the menu
    // untouched.
    if (Menu::MenuItem* last = menu.getItem(int(menu.getItemCount()) - 1))
        last->keyBind = KeyBind(0, "");
}

// Adds entries to one menu; `add` answers the new entry's index so that predicates land
// on it.
struct MainMenuTableWriter {
    // Not owned by the writer. The methods use it without a null test, so a writer is built only
    // inside an `if` that has checked the menu.
    Menu* menu;

    // A null `id` stands for an entry without a hotkey. The returned index is what `enabled` and
    // `checked` expect, which is why the table can nest one call in the other.
    unsigned add(const char* caption, const char* id, ControlCallback action)
    {
        return menu->addItem(caption, std::move(action), id ? KeyBind(id) : KeyBind(0, ""));
    }
    // Overload for the static handlers of the form `(Control*, void*)`; `user` is bound into the
    // callback along with the handler.
    unsigned add(const char* caption, const char* id, void (*handler)(Control*, void*), MainMenu* user)
    {
        return add(caption, id, ControlCallback(handler, user));
    }
    // The predicate's `int` is the entry's index. Several checks compare it with a mode or color
    // number, while the others ignore it.
    void enabled(unsigned index, MenuPredicate predicate) { menu->setEnabledFunc(int(index), predicate); }
    void checked(unsigned index, MenuPredicate predicate) { menu->setCheckedFunc(int(index), predicate); }
    void separator() { menu->addSeparator(); }
    // The submenu's entry is the last one of this menu; null when it was not created.
    Menu* submenu(const char* caption, MenuPredicate enabledWhen = MenuPredicate())
    {
        // Once created, the child is a submenu entry at the end of this menu. Its binding is
        // cleared and its predicate set before anything else is appended, since both steps find it
        // by its last position.
        Menu* child = menu->addSubmenu(caption);
        if (child)
            menuTableUnbind(*menu);
        // The default predicate is empty and is skipped, so a submenu without a condition gets no
        // enabled test at all.
        if (child && enabledWhen)
            enabled(menu->getItemCount() - 1, enabledWhen);
        return child;
    }
};

// The order is fixed: a caption's position is also its entry index and the value stored in
// `renderOptions.renderer`, so 0 is Raster, 1 Hybrid and 2 Ray Tracing.
const char* const kRenderModeCaptions[3] = {"Raster", "Hybrid", "Ray Tracing"};

}  // namespace

// Decides which hotkey an entry carries while `renderer` is current. In Raster (0), entry 1 has
// the hybrid key and entry 2 the ray tracing key. In Hybrid (1), entry 0 takes the hybrid key and
// entry 2 keeps its own. In Ray Tracing (2), entry 0 takes the ray tracing key and entry 1 keeps
// its own. Two entries are thus bound at a time, each with a different key.
KeyBind MainMenu::renderModeBinding(int entry, int renderer)
{
    static constexpr KeyBind kHybrid("render_mode_enable_hybrid");
    static constexpr KeyBind kRayTracing("render_mode_enable_raytracing");
    // The current mode needs no key of its own, as choosing it again would change nothing. A
    // renderer outside 0 to 2 leaves all three entries unbound.
    if (renderer < 0 || renderer > 2 || entry == renderer)
        return KeyBind(0, "");
    // Each toggle sits on its own mode, and on Raster while its mode is current, so the
    // same key goes back.
    if (entry == 0)
        return renderer == 1 ? kHybrid : kRayTracing;
    return entry == 1 ? kHybrid : kRayTracing;
}

// Fills the submenu anew for the given renderer. A rebuild is needed because the bindings depend
// on the current mode and are set only when an entry is added.
void MainMenu::buildRenderModeMenu(int renderer)
{
    // Cleared before the null test, so a bar without this submenu does not stay marked for
    // rebuilding.
    mRenderModeMenuDirty = false;
    if (!mRenderModeMenu)
        return;
    // The old entries go first; otherwise each rebuild would append three more and leave outdated
    // bindings beside the new ones.
    mRenderModeMenu->clearItems();
    for (int i = 0; i < 3; ++i) {
        // The action only sets the dirty flag. Rebuilding here would clear the items while one of
        // them is still running its own callback.
        const unsigned index = mRenderModeMenu->addItem(
            kRenderModeCaptions[i], menuTableAction([this, i] {
                MainMenu::applyRenderMode(i);
                mRenderModeMenuDirty = true;  // this bar's submenu, registered or not
            }),
            renderModeBinding(i, renderer));
        // The check mark reads the renderer each time, so it follows a change made elsewhere even
        // before the submenu is rebuilt. It relies on these three being the submenu's only
        // entries, so that index and mode number agree.
        mRenderModeMenu->setCheckedFunc(int(index), [](int entry) { return entry == MainMenu::currentRenderer(); });
    }
}

// Answers 0, the Raster mode, when there is no editor, scene or render object. The menu can
// therefore be built before a scene is open.
int MainMenu::currentRenderer()
{
    const Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    return scene && scene->render ? scene->render->renderOptions.renderer : 0;
}

// Writes the mode into the open scene's render object, then brings the toolbar, the submenu and
// the render object's own controls in line with it.
void MainMenu::applyRenderMode(int mode)
{
    Editor* editor = Editor::Main;
    Scene* scene = editor ? editor->getScene() : nullptr;
    // A mode outside 0 to 2 is not stored, but the refresh steps below still run.
    if (scene && scene->render && mode >= 0 && mode <= 2)
        scene->render->renderOptions.renderer = mode;
    // The tools are set again from the scene's selection, and only if both the scene window and
    // the toolbar exist.
    if (editor && scene && editor->getWindow("scene"))
        if (ToolBar* bar = editor->getWindow<ToolBar>("toolbar"))
            bar->setTools(scene->selection);
    // The submenu holds the running entry: its bindings change on the next tick.
    if (MainMenu* menu = findMainMenu(); menu && menu->mRenderModeMenu)
        menu->mRenderModeMenuDirty = true;
    // Comes after the new mode is stored, so the refreshed controls can show it.
    if (scene && scene->render)
        scene->render->refreshGUI();
}

// Builds the whole bar in display order. Nothing is decided for good here: actions and predicates
// look up the editor, scene and project when they are called. The submenus whose contents change
// later are kept in members so that other methods can refill them.
void MainMenu::buildMenu()
{
    // This pointer goes into the handlers as user data and into some lambdas, so the `MainMenu`
    // has to outlive the entries built here.
    MainMenu* self = this;
    mBar = new MenuBar();
    // Each of these is set further down only if its parent menu was created. Resetting them first
    // keeps a pointer from an earlier build from surviving.
    mRecentMenu = mPluginsMenu = mWorkspaceMenu = mRenderModeMenu = nullptr;

    if (Menu* file = mBar->addMenu("File")) {
        MainMenuTableWriter m{file};
        m.add("New Scene", "file_new_scene", &MainMenu::onFileNew, self);
        m.add("Open Scene...", "file_open_scene", &MainMenu::onFileOpen, self);
        mRecentMenu = m.submenu("Open Recent");
        // The list of recent files is rebuilt whenever the submenu opens, so it need not be
        // updated each time a file is opened or saved.
        if (mRecentMenu)
            mRecentMenu->onOpen = [self] { self->buildRecentFileListMenu(); };
        m.separator();
        m.add("Save Scene", "file_save_scene", &MainMenu::onFileSave, self);
        m.add("Save Scene As...", "file_save_scene_as", &MainMenu::onSaveAsItem, self);
        m.add("Save Backup", "file_save_backup", &MainMenu::onFileAutoSave, self);
        m.add("Revert...", "file_revert", &MainMenu::onFileRevert, self);
        m.separator();
        m.add("Import...", "file_import", &MainMenu::onFileImportModel, self);
        m.add("Export...", "file_export", menuTableAction([] { ExporterWindow::open(false); }));
        // `exportSelection` is a hook that may be unset. It is tested at the click, so it can be
        // installed after the menu is built; until then the entry does nothing.
        m.add("Export Selected...", "file_export_selected", menuTableAction([] {
                  if (SceneCommands::exportSelection)
                      SceneCommands::exportSelection();
              }));
        m.separator();
        m.add("Open Scene Folder...", "file_open_scene_folder", &MainMenu::onFileOpenSceneDir, self);
        m.separator();
        m.add("Save Scene to Library...", "file_save_scene_to_library", &MainMenu::onSaveSceneToLibraryItem, self);
        m.add("Save Selected Objects to Library...", "file_save_selected_objects_to_library",
              menuTableAction([] { LibraryHelper::createUserUsdAsset(true); }));
        m.separator();
        m.add("Quit", "file_quit", &MainMenu::onCloseButton, self);
    }

    if (Menu* edit = mBar->addMenu("Edit")) {
        MainMenuTableWriter m{edit};
        m.add("Undo", "edit_undo", &MainMenu::onUndo, self);
        m.add("Redo", "edit_redo", &MainMenu::onRedo, self);
        m.separator();
        // Undo and redo share one function, and the sign gives the direction: -1 steps back, 1
        // steps forward.
        m.add("Undo Camera", "edit_undo_camera", menuTableAction([] { MainMenuActions::stepCameraHistory(-1); }));
        m.add("Redo Camera", "edit_redo_camera", menuTableAction([] { MainMenuActions::stepCameraHistory(1); }));
        m.separator();
        if (Menu* templates = m.submenu("Templates")) {
            MainMenuTableWriter t{templates};
            t.add("Set Template Scene...", "edit_templates_set_template_scene", ControlCallback(&MainMenu::onSaveSceneTemplate, self));
            t.add("Clear Template Scene...", "edit_templates_clear_template_scene", &MainMenu::onClearSceneTemplate,
                  self);
            t.separator();
            t.add("Set Template Material...", "edit_templates_set_template_material",
                  &MainMenuMaterial::onSaveTemplate, self);
            t.add("Clear Template Material...", "edit_templates_clear_template_material",
                  &MainMenuMaterial::onClearTemplate, self);
        }
        // Created empty and only remembered here; this method adds no entries to it.
        mPluginsMenu = m.submenu("Plugins");
        m.separator();
        m.add("Preferences...", "edit_preferences", &MainMenu::onPreferences, self);
        m.add("Hotkeys...", "edit_hotkeys", menuTableToggleWindow("userkeys_editor"));
    }

    if (Menu* view = mBar->addMenu("View")) {
        MainMenuTableWriter m{view};
        m.add("Hide/Show Selection", "view_toggle_visibility", &MainMenu::onHideShowSelection, self);
        m.add("Show All", "view_show_all", &MainMenu::onShowAll, self);
        m.add("Deselect", "view_deselect", &MainMenu::onDeselect, self);
        m.separator();
        m.add("Frame Selection", "view_frame_selection", &MainMenu::onFrameSelection, self);
        m.add("Frame Scene", "view_frame_scene", &MainMenu::onFrameScene, self);
        m.separator();
        m.add("Next Viewport Mode", "view_next_vp_mode", menuTableAction([] { MainMenuActions::stepViewportMode(1); }));
        m.add("Previous Viewport Mode", "view_prev_vp_mode",
              menuTableAction([] { MainMenuActions::stepViewportMode(-1); }));
        // 0 is a special value for this function: it selects the default mode, while 1 and -1 move
        // to the next and previous one.
        m.add("Default Viewport Mode", "view_default_vp_mode",
              menuTableAction([] { MainMenuActions::stepViewportMode(0); }));
        m.add("Maximize Viewport", "view_maximize_vp", menuTableAction([] { MainMenuActions::maximizeViewport(); }));
        m.separator();
        m.checked(m.add("Show Guides", "view_show_guides", menuTableAction([] { MainMenuActions::toggleGuides(); })),
                  [](int) { return MainMenuActions::guidesShown(); });
        if (Menu* behaviour = m.submenu("Selection Behavior")) {
            MainMenuTableWriter b{behaviour};
            // The row number is the behavior's value: "None" is 0, "Selection Highlights" 1 and
            // "Selection Outline" 2. The loop passes it to `setSelectionBehavior`, and the check
            // predicate receives the same number as the entry index. Reordering rows or putting an
            // entry in front of them would break that match.
            const char* const entries[3][2] = {{"None", "view_selection_behavior_none"},
                                               {"Selection Highlights", "view_selection_behavior_highlights"},
                                               {"Selection Outline", "view_selection_behavior_outline"}};
            for (int32_t value = 0; value < 3; ++value)
                b.checked(b.add(entries[value][0], entries[value][1],
                                menuTableAction([value] { MainMenuActions::setSelectionBehavior(value); })),
                          [](int entry) { return MainMenuActions::selectionBehaviorIs(entry); });
        }
    }

    if (Menu* scene = mBar->addMenu("Scene")) {
        MainMenuTableWriter m{scene};
        if (Menu* add = m.submenu("Add Object")) {
            MainMenuTableWriter a{add};
            a.add("Camera", "scene_add_camera", menuTableAction([] { SceneCommands::addCamera(); }));
            a.add("Turntable", "scene_add_turntable", menuTableAction([] { SceneCommands::addTurntable(); }));
            a.separator();
            if (Menu* light = a.submenu("Light")) {
                MainMenuTableWriter l{light};
                // The argument selects the kind of light: 0 directional, 1 spot, 2 omni. The
                // numbers have to agree with what `addLight` expects, as no enum ties them
                // together here.
                l.add("Directional", "scene_add_directional_light", menuTableAction([] { SceneCommands::addLight(0); }));
                l.add("Spot", "scene_add_spot_light", menuTableAction([] { SceneCommands::addLight(1); }));
                l.add("Omni", "scene_add_omni_light", menuTableAction([] { SceneCommands::addLight(2); }));
            }
            a.add("Sky", "scene_add_sky", menuTableAction([] { SceneCommands::addSky(); }));
            a.add("Fog", "scene_add_fog", menuTableAction([] { SceneCommands::addFog(); }));
            a.separator();
            a.add("Backdrop", "scene_add_backdrop", menuTableAction([] { SceneCommands::addBackdrop(); }));
            a.add("Shadow Catcher", "scene_add_shadow_catcher",
                  menuTableAction([] { SceneCommands::addShadowCatcher(); }));
            a.separator();
            a.add("Bake Project", "scene_add_bake_project", menuTableAction([] { SceneCommands::addBaker(); }));
            a.add("Texture Project", "scene_add_texture_project", &MainMenu::OnAddPaintProject, self);
        }
        m.separator();
        m.add("Group Selection", nullptr, menuTableAction([] { SceneCommands::addGroup(); }));
        m.add("Duplicate Selection", nullptr, menuTableAction([] { SceneCommands::duplicate(); }));
        m.add("Lock Selection", "scene_lock_selection", &MainMenu::onLockUnlockIt, self);
    }

    if (Menu* texture = mBar->addMenu("Texture")) {
        MainMenuTableWriter m{texture};
        // `p1` asks only for a selected project. `p2` also refuses when the selected layers
        // contain sync points, and it guards the mask commands and grouping.
        const MenuPredicate p1 = [](int) { return menuTableProjectSelected(); };
        const MenuPredicate p2 = [](int) { return menuTableProjectWithoutSyncPoints(); };
        // Runs the same handler as "Texture Project" under Scene, "Add Object". That entry holds
        // the command id, so this one is left unbound.
        m.add("New Texture Project", nullptr, &MainMenu::OnAddPaintProject, self);
        m.separator();
        m.enabled(m.add("Add Layer Mask ", "texture_add_layer_mask", ControlCallback(&MainMenu::onAddLayerMask, self)), p2);
        m.enabled(m.add("Delete Layer Mask", "texture_delete_layer_mask", ControlCallback(&MainMenu::onDeleteMask, self)), p2);
        m.separator();
        m.enabled(m.add("Add Paint Layer", "texture_add_paint_layer", ControlCallback(&MainMenu::onAddPaintLayer, self)), p1);
        m.enabled(m.add("Add Fill Layer", "texture_add_fill_layer", ControlCallback(&MainMenu::onAddFillLayer, self)), p1);
        m.enabled(m.add("Add Decal Layer", "texture_add_decal_layer", ControlCallback(&MainMenu::onAddDecalLayer, self)), p1);
        if (Menu* addLayer = m.submenu("Add Layer", p1)) {
            // The entries come from the lists in `LayerUtil`, so an effect added there appears
            // here without a change to this table. The braces hold the three categories as
            // temporaries that end with the loop.
            for (const LayerUtil::EffectCategory& category :
                 {LayerUtil::getAdjustments(), LayerUtil::getInputProcessors(), LayerUtil::getProcedurals()}) {
                Menu* sub = addLayer->addSubmenu(category.name.c_str());
                if (!sub)
                    continue;
                // Has to come before the next category is added, because it clears the binding of
                // whichever entry is last in `addLayer`.
                menuTableUnbind(*addLayer);
                // The effect type is copied into the lambda, since the category it comes from is
                // gone by the time the entry is clicked. The hotkey is taken from the effect's own
                // `command`.
                for (const LayerUtil::EffectItem& effect : category.items)
                    sub->addItem(effect.name, menuTableAction([type = effect.type] { MainMenuActions::addEffectLayer(type); }),
                                 effect.command);
            }
        }
        m.separator();
        m.enabled(m.add("Previous Map", "texture_prev_map", menuTableAction([] { MainMenuActions::stepMap(false); })), p1);
        m.enabled(m.add("Next Map", "texture_next_map", menuTableAction([] { MainMenuActions::stepMap(true); })), p1);
        m.separator();
        if (Menu* colors = m.submenu("Selected Layer Color", p1)) {
            // The loop counter is both color number and entry index, which `menuTableLayerColorIs`
            // depends on. The entry with index 3 sets color 3 and is checked when the single
            // selected layer has tag 3.
            for (uint8_t i = 0; i < 8; ++i) {
                const unsigned index = colors->addItem(Layer::getColorName(i), menuTableAction([i] { MainMenu::onSetLayerColor(i); }),
                                                       KeyBind(0, ""));
                colors->setCheckedFunc(int(index), [](int entry) { return menuTableLayerColorIs(entry); });
            }
        }
        m.enabled(m.add("Group Layers", nullptr, ControlCallback(&MainMenu::onGroupLayers, self)), p2);
        // The action tests the project again at the click instead of relying on the enabled
        // predicate, which was evaluated at another moment.
        m.enabled(m.add("Ungroup", "texture_ungroup", menuTableAction([] {
                            if (LayerProject::selected)
                                LayerProject::selected->guiUngroup();
                        })),
                  [](int) { return menuTableCanUngroup(); });
        m.enabled(m.add("Duplicate Selected Layers", nullptr, ControlCallback(&MainMenu::onDuplicateLayers, self)), p1);
        m.enabled(m.add("Delete Selected Layers", nullptr, ControlCallback(&MainMenu::onDeleteLayers, self)), p1);
        if (Menu* rasterize = m.submenu("Rasterize", p1)) {
            MainMenuTableWriter r{rasterize};
            // The number tells `rasterizeActiveLayer` what to flatten: 0 the layer alone, 1 the
            // layer with its children, 2 its mask. Each entry has a matching test of its own, on
            // top of the submenu's `p1`.
            r.enabled(r.add("Layer", "texture_rasterize_layer", menuTableAction([] { MainMenuActions::rasterizeActiveLayer(0); })),
                      [](int) { return LayerUtil::canRasterizeSolo(); });
            r.enabled(r.add("Layer With Children", "texture_rasterize_layer_with_children",
                            menuTableAction([] { MainMenuActions::rasterizeActiveLayer(1); })),
                      [](int) { return LayerUtil::canRasterizeWithChildren(); });
            r.enabled(r.add("Mask", "texture_rasterize_mask", menuTableAction([] { MainMenuActions::rasterizeActiveLayer(2); })),
                      [](int) { return LayerUtil::canRasterizeMask(); });
        }
        m.enabled(m.add("Merge Selection", "texture_merge_selected_layers", menuTableAction([] { MainMenuActions::mergeSelectedLayers(); })),
                  [](int) { return LayerUtil::canMergeSelected(); });
        m.separator();
        if (Menu* select = m.submenu("Select", p1)) {
            MainMenuTableWriter s{select};
            s.add("All", "texture_select_all", menuTableAction([] { VPToolPaintBase::selectAll(); }));
            s.add("None", "texture_select_none", menuTableAction([] { VPToolPaintBase::selectNone(); }));
            s.add("Invert", "texture_select_invert", menuTableAction([] { VPToolPaintSelect::invertSelection(); }));
        }
        m.separator();
        // These commands depend on the objects selected in the scene. They can be enabled while no
        // layer project is selected, and disabled while one is.
        const MenuPredicate projectInSelection = [](int) { return menuTableTextureProjectInSelection(); };
        m.enabled(m.add("Export Material Copy", nullptr, menuTableAction([] { MainMenuActions::exportMaterialCopy(); })), projectInSelection);
        m.enabled(m.add("Collapse Texture Project", nullptr, menuTableAction([] { MainMenuActions::collapseTextureProject(); })),
                  projectInSelection);
        m.enabled(m.add("Collapse Bake Project", nullptr, menuTableAction([] { BakerSceneObject::onCollapseSelected(); })),
                  [](int) { return BakerSceneObject::canCollapseSelected(); });
    }

    if (Menu* material = mBar->addMenu("Material")) {
        MainMenuTableWriter m{material};
        m.add("New Material", "material_create_new", &MainMenuMaterial::onNewMaterial, self);
        m.separator();
        m.add("Import...", "material_import", &MainMenuMaterial::onImportMaterial, self);
        m.add("Export...", "material_export", &MainMenuMaterial::onExportMaterial, self);
        m.separator();
        m.add("Duplicate Selected", nullptr, &MainMenuMaterial::onDuplicateMaterial, self);
        m.add("Clear Unused", "material_clear_unused", &MainMenuMaterial::onDeleteUnused, self);
        m.separator();
        m.add("Apply to Selection", "material_apply_to_selection", &MainMenuMaterial::onApplyMaterial, self);
    }

    // Declared outside the menu blocks because both "Render Options..." and the Window menu's
    // "Render" entry toggle this window and share the check.
    const MenuPredicate renderSettingsVisible = menuTableWindowVisible("rendersettings");
    if (Menu* render = mBar->addMenu("Render")) {
        MainMenuTableWriter m{render};
        m.add("Viewport", "render_viewport", menuTableRender(RenderQueue::ToFile));
        m.add("Viewport to Clipboard", "render_vp_to_clipboard", menuTableRender(RenderQueue::ToClipboard));
        m.separator();
        m.add("All Images", "render_all_imgs", menuTableRenderQueue(RenderSceneObject::MethodImage));
        m.add("All Videos", "render_all_vids", menuTableRenderQueue(RenderSceneObject::MethodVideo));
        m.separator();
        m.add("Bake All", "render_bake_all", menuTableAction([] { bakeAllProjectsCommand(); }));
        m.separator();
        // Handler and check mark meet in `Preferences::Global`: one flips the flag, the other
        // reads it, so no state is kept in the entry.
        m.checked(m.add("Open When Done", "render_open_when_done", &MainMenu::onToggleOpenWhenDone, self),
                  [](int) { return Preferences::Global.autoOpenRenders; });
        m.separator();
        mRenderModeMenu = m.submenu("Render Mode");
        // Must follow the assignment above, since `buildRenderModeMenu` returns early while the
        // pointer is null. The current renderer decides the first set of bindings; later changes
        // go through the dirty flag.
        buildRenderModeMenu(currentRenderer());
        m.checked(m.add("Render Options...", "render_options", menuTableToggleWindow("rendersettings")),
                  renderSettingsVisible);
    }

    if (Menu* window = mBar->addMenu("Window")) {
        MainMenuTableWriter m{window};
        m.checked(m.add("Scene", "window_scene", menuTableToggleWindow("scene")), menuTableWindowVisible("scene"));
        // Toggles the same window as "Render Options..." in the Render menu, which carries the
        // command id; this entry has none.
        m.checked(m.add("Render", nullptr, menuTableToggleWindow("rendersettings")), renderSettingsVisible);
        m.checked(m.add("Materials", "window_materials", menuTableToggleWindow("material")),
                  menuTableWindowVisible("material"));
        m.checked(m.add("History", "window_history", menuTableToggleWindow("history")),
                  menuTableWindowVisible("history"));
        m.separator();
        // Unlike its neighbours this entry asks the editor to create the window instead of
        // toggling it by id, and it has no check mark.
        m.add("Library", "window_library", menuTableAction([] {
                  if (Editor::Main)
                      Editor::Main->createLibraryWindow();
              }));
        m.separator();
        m.checked(m.add("Tool Settings", "window_tool_settings", menuTableToggleWindow("toolsettings")),
                  menuTableWindowVisible("toolsettings"));
        m.separator();
        m.checked(m.add("Layers", "window_layers", menuTableToggleWindow("newlayersview")),
                  menuTableWindowVisible("newlayersview"));
        m.checked(m.add("Layer Settings", "window_layer_settings", menuTableToggleWindow("layereffect")),
                  menuTableWindowVisible("layereffect"));
        m.separator();
        m.checked(m.add("Timeline", "window_timeline", menuTableToggleWindow("timeline")),
                  menuTableWindowVisible("timeline"));
        m.checked(m.add("Keyframes", "window_keyframes", menuTableToggleWindow("animprops")),
                  menuTableWindowVisible("animprops"));
        m.separator();
        // The two bars are not toggled by window id: they have their own handlers, and their check
        // marks ask `isGuiBarVisible`.
        m.checked(m.add("Workspace Bar", "window_workspace_bar", ControlCallback(&MainMenu::onToggleWorkspaceBar, self)),
                  [](int) { return Editor::Main && Editor::Main->isGuiBarVisible("workspacebar"); });
        m.checked(m.add("Status Bar", "window_status_bar", ControlCallback(&MainMenu::onToggleStatusBar, self)),
                  [](int) { return Editor::Main && Editor::Main->isGuiBarVisible("statusbar"); });
        m.separator();
        // Left empty at this point; `refreshWorkspaceMenu` is called for it at the end of this
        // method.
        mWorkspaceMenu = m.submenu("Workspace");
    }

    if (Menu* help = mBar->addMenu("Help")) {
        MainMenuTableWriter m{help};
        m.add("About", "help_about", &MainMenu::onHelpInfo, self);
        m.separator();
        // The page address is read from the preferences at the click, so a changed setting applies
        // without rebuilding the menu. The two entries below do the same.
        m.add("Tutorials", "help_tutorials", menuTableAction([] {
                  MainMenuActions::openHelpPage("Tutorials", Preferences::Global.helpTutorialsAddress);
              }));
        m.add("Documentation", "help_docs", menuTableAction([] {
                  MainMenuActions::openHelpPage("Documentation", Preferences::Global.helpDocsAddress);
              }));
        m.add("Python API Reference", "help_python_api_ref", menuTableAction([] {
                  MainMenuActions::openHelpPage("Python API Reference", Preferences::Global.helpPythonApiAddress);
              }));
        m.separator();
        m.add("Send Feedback...", "help_send_feedback", menuTableAction([] { MainMenuActions::sendFeedback(); }));
        m.separator();
        if (Menu* dev = m.submenu("Dev")) {
            MainMenuTableWriter d{dev};
            d.add("GUI Skin...", nullptr, &MainMenu::onHelpGUISkin, self);
            d.add("Reload GUI", nullptr, &MainMenu::onHelpGUIReload, self);
            d.separator();
            d.add("Reload Shaders", "help_dev_reload_shaders", &MainMenu::onHelpReloadShaders, self);
            d.add("Performance...", "help_dev_performance", menuTableToggleWindow("performance"));
            d.separator();
            d.add("View Log", nullptr, &MainMenu::onHelpViewLog, self);
            d.add("Console...", "help_dev_console", &MainMenu::onConsoleWindow, self);
        }
    }
    // These two calls come last because they work with submenus created in the File and Window
    // blocks above.
    buildRecentFileListMenu();
    refreshWorkspaceMenu();
}

// Flips the flag in memory first, so the check mark and the next render see it at once, and then
// writes the preferences to disk.
void MainMenu::onToggleOpenWhenDone(Control*, void*)
{
    Preferences& prefs = Preferences::Global;
    prefs.autoOpenRenders = !prefs.autoOpenRenders;
    // A failed write keeps the new setting for this run; the log says why it is not kept.
    const std::string path = Preferences::getPreferredPath();
    // An empty path skips the save and counts as a failure too; the logged path is then empty,
    // which tells this case from a failed write.
    if (path.empty() || !prefs.save(path))
        Log::error("MainMenu - preferences not written to %s", path.c_str());
}

}  // namespace qorv
