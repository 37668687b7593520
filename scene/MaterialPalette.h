#pragma once

// The palette of the Materials window: every material of the scene as a thumbnail tile
// (or a row of a list) under collapsible group headers. It keeps which material is
// selected (what the material layers window and the menus work on), renames materials
// and groups in place, moves materials between groups by dragging, starts material
// drags, takes dropped material files, library materials and images, and keeps every
// thumbnail current without waiting for shader compiles.
//
// Layout is in the control's local space: origin at the bottom-left corner, y up; rows
// run from the top down, group after group. Indexes into the lists are checked before
// every use; a stale one counts as none.
//
// Main thread only. The thumbnails are drawn by the material previewer, which sits
// above the scene model and installs `thumbnails` at start-up; without it tiles stay
// blank.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "gui/Control.h"
#include "gui/GUIDraw.h"
#include "gui/GUIRect.h"
#include "rux/src/Output.h"
#include "rux/src/Texture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class MaterialLayersWindow;

class DragPayload;
class Image;
class Material;
class MaterialGroup;
class MaterialSet;
class Scene;
class SceneObject;
class TextBox;

// The picture that follows the pointer while a material is dragged: the palette's
// thumbnail of it, upright (the thumbnail is a render target). Not owned: a rebuild
// keeps thumbnails, a view-mode change makes new ones (the drag then shows nothing).
class MaterialDrag : public Control {
public:
    explicit MaterialDrag(const rux::Texture* thumbnail) : mThumbnail(thumbnail) {}
    const rux::Texture* getThumbnail() const { return mThumbnail; }
    void drawSelf() const override;

private:
    const rux::Texture* mThumbnail;
};

class MaterialPalette : public Control {
public:
    // One shown material.
    struct MaterialRef : SmartReferenceObject {
        rux::Texture thumbnail;
        rux::Output thumbnailOutput;
        std::string name;  // the set's name of the material
        SmartReference<Material> material;
        float highlight = 0.0f;  // hover zoom, 0 to 0.2
        bool thumbnailDirty = true;
        // Whether the thumbnail texture holds a drawn picture: a new texture holds
        // whatever its memory held until the first draw that was not put off for compiles.
        bool thumbnailDrawn = false;
        // 0 none pending, k + 1 only layer k, -1 every layer.
        int32_t pendingLayerThumbnails = -1;
        uint32_t thumbnailTransaction = 0;
        uint32_t layerThumbnailTransaction = 0;
    };
    // One row of the layout: a group (null for the ungrouped row) and its materials in
    // name order.
    struct GroupRef : SmartReferenceObject {
        SmartReference<MaterialGroup> group;
        std::vector<SmartReference<MaterialRef>> materials;
    };

    // What draws thumbnails: a previewer of the palette's own, a draw of the material
    // into an output (close-up for list rows; with `immediate` it waits for the shader
    // compiles, otherwise it draws nothing while some are pending and answers their
    // transaction, 0 when it drew) and whether a transaction finished.
    struct ThumbnailRenderer {
        Function<SmartReference<SmartReferenceObject>()> makePreviewer;
        Function<uint32_t(SmartReferenceObject* previewer, const SmartReference<Material>& material,
                          rux::Output* output, bool closeUp, bool immediate)>
            draw;
        Function<bool(uint32_t transaction)> ready;
    };
    static ThumbnailRenderer thumbnails;
    // Renders a material into a new image of that size (the material editor installs
    // its previewer; null until then or when the image cannot be made).
    static Function<SmartReference<Image>(const SmartReference<Material>&, int, int)> renderThumbnail;
    // Where the selection is handed for editing (the material layers window); unset:
    // nowhere.
    static Function<void(Scene* scene, Material* material)> editMaterial;
    // Whoever shows the selected material's animated properties refreshes (filled at
    // start-up; unset: nobody).
    static Function<void()> selectionShown;
    // The application clock in seconds; tests replace it.
    static double (*clock)();

    // The scene whose groups are shown; null: the editor's scene.
    explicit MaterialPalette(Scene* scene = nullptr);
    ~MaterialPalette() override;

    ControlCallback materialRemovedCallback;
    ControlCallback doubleClickCallback;

    // ---- Lists and selection ----

    // The lists follow the scene's material set and groups; refs of materials that
    // left the set stay until clearList. With `relayout` the control's size is checked.
    void rebuildList(bool relayout);
    // No selection (the editing side is told), no refs, no thumbnails.
    void clearList();
    // Selects the first ref of the name (nothing for null or no match); `offset` gets
    // the distance from the control's top down to the tile's top when it has one.
    void selectByName(const char* name, float* offset);
    // Selects the editor scene's material of that name and gives it in `out`. False,
    // with the selection and `out` unchanged, when the scene has no such material.
    bool selectByName(const char* name, Material*& out);
    // The row of the group (null: the ungrouped row); nothing when none shows it.
    void selectGroup(const MaterialGroup* group);
    // Selects the material (null: none), without telling the editing side.
    void select(Material* material);
    // Selection and hover cleared without telling the editing side.
    void deSelect();
    Material* getSelected() const { return mSelected.get(); }
    const char* getSelectedName() const;
    MaterialGroup* getSelectedGroup() const;
    // Hands the selection to the editing side and leaves the material projector tool.
    void editSelected();
    // 0 list, 1 small, 2 medium, 3 large tiles; the selection is kept by name.
    void setViewMode(int32_t mode);
    int32_t getViewMode() const { return mViewMode; }
    // The thumbnail side of a view mode, in points.
    static float tileSide(int32_t viewMode);
    // Name order: byte by byte (signed), case-blind first, then capitals first at the
    // first difference; a prefix goes first.
    static bool sortCompare(const std::string& a, const std::string& b);

    const std::vector<SmartReference<MaterialRef>>& getMaterialRefs() const { return mMaterialRefs; }
    const std::vector<SmartReference<GroupRef>>& getGroupRefs() const { return mGroupRefs; }
    int32_t getSelectedIndex() const { return mSelectedMaterial; }
    int32_t getSelectedGroupIndex() const { return mSelectedGroup; }
    int32_t getHoveredIndex() const { return mHoveredMaterial; }
    int32_t getHoveredGroupIndex() const { return mHoveredGroup; }
    TextBox* getRenameBox() const { return mRenameBox.get(); }

    // ---- Layout (local space) ----

    float findGroupHeight(const GroupRef* ref) const;
    // False only for a null ref; header and name are empty for the ungrouped row.
    bool findGroupBounds(const GroupRef* ref, GUIRect& area, GUIRect& header, GUIRect& name) const;
    // False for an invalid index and for a material in no shown or in a collapsed group.
    bool findMaterialBounds(int32_t index, GUIRect& tile, GUIRect& thumbnail, GUIRect& label) const;

    // ---- Thumbnails ----

    // Renders the ref's thumbnail (waiting for compiles only when `immediate`); it stays
    // dirty while its compiles are pending.
    void updateThumbnail(MaterialRef& ref, bool immediate);
    // The layer rows' previews of a material of several layers, into the outputs the
    // layers window hands out (only for the material it edits): the pending layer, or
    // all of them (the first waiting on no compile, the rest drawn at once once it is).
    void updateThumbnailLayered(MaterialRef& ref, bool immediate);
    // Layer i alone (upper layers with their displacement scaled down to 0.05 about
    // 0.5) on the ball, into the row's output.
    void updateLayerThumbnail(MaterialRef& ref, uint32_t layer, bool immediate);

    // ---- Keys ----

    void selectNeighborHorizontal(int32_t direction);
    void selectNeighborVertical(int32_t direction);
    // The rename box reported its edit.
    void onRename();

    // ---- Control ----

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void animateSelf() override;
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;
    bool focusedInputKey(const Input& input) override;
    void handleEvent(const Event* event) override;
    bool isDraggable(float, float) const override { return true; }
    // The drag of the selected material (the mouse-down before it selected what is
    // dragged); null without a selection. The payload names the material and writes
    // its file or renders its image on request.
    SmartReference<DragPayload> getDragPayload(float x, float y) override;
    bool dragHover(float x, float y, const SmartReference<DragPayload>& payload) override;
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;
    void dragExit(float x, float y, const SmartReference<DragPayload>& payload) override;
    void setMouseOver(bool over) override;
    // A group header's menu (copy, paste, delete, ungroup) or the materials' (copy,
    // paste, settings, add, import, delete, duplicate, apply, export, "Group...", a
    // texture project from the material).
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;

    // A material file ("lqmat", Valve or Wavefront material) becomes materials of the
    // scene under free names; an image becomes a new material with the image and its
    // suffix-named siblings ("Import Material"). The last one made is selected; null
    // for a file that gives none (logged).
    SmartReference<Material> importMaterial(const std::string& path);
    // The file's name without folder and extension ("Material" when empty), numbered
    // from 2 ("Wood2") while the set holds it.
    static std::string importedNameFor(const MaterialSet& materials, const std::string& path);
    // Where new and imported materials go: the selected group row's group (none for the
    // ungrouped row), else the selected material's group, else none.
    MaterialGroup* getApplicableGroup() const;
    // The selected material leaves the set ("Delete Material (<name>)") and the selection
    // moves to its left neighbour, else its right one; or the selected group goes, with
    // its materials (`withMaterials`) or leaving them ungrouped ("Disband Material Group
    // (<name>)").
    void deleteSelected(bool withMaterials);
    // The selected material joins the group (null: none), "Add Material To Group".
    void assignSelectedToGroup(MaterialGroup* group);
    // A texture project made from a material (the texture projects install it; unset:
    // the menu item does nothing).
    static Function<void(Material* material)> createTextureProject;

    // ---- Commands (the Material menu, scripts and the palette's own) ----

    // Renames a material of the set (undo step "Rename Material") and tells the editor
    // (an EventMaterialChange with the previous name). Refused, with nothing changed:
    // a null material, an empty or all-blank name (the set could never find it again)
    // and a name the set already holds. True when renamed.
    static bool renameMaterial(MaterialSet& materials, Material* material, const char* newName);
    // A copy of the material in the set (undo step "Duplicate Material (<name>)") in its
    // group: under `name` (null when the set holds that name), or without one under the
    // first free "<name> (1)", "<name> (2)" ...
    static SmartReference<Material> duplicateMaterial(MaterialSet& materials, Material* material, const char* name);
    // Removes the material from the scene's set (the scripts' delete) and gives every
    // sub-mesh that used it the scene's "Default"; every object of the scene is told at
    // once (an EventMaterialChange marked deleted). False when the set did not hold it.
    static bool deleteMaterial(Scene& scene, Material* material);
    // Writes the material's file to `path`; false (logged) when it cannot be written.
    static bool exportMaterial(Material* material, const char* path);

    // The clipboard: "Material" (one "Mat" block: "str" the material's text form, "name"
    // its name) and "Material-Group" ("Meta" with "grpname" and "count", then a "Mat"
    // block per member in name order). False for none or when the clipboard refused it.
    static bool copyMaterial(const Material* material);
    static bool copyGroup(const MaterialGroup* group);
    // Pastes the clipboard's "Material" payload, else its "Material-Group" one, into the
    // editor's scene: each material under its name made unique ("Paste Material"), a
    // group's into a new group of its name made unique ("Paste Material Group"). With
    // `settingsOnly` the selected material takes the first text instead. Payloads come
    // from any program: a "count" past the blocks present reads what is there. Returns
    // the last material made or changed, which becomes the selection; null for nothing.
    SmartReference<Material> onPasteMaterial(bool settingsOnly);
    // "Material-Subroutine": one "Mat" block, "str" the text of one slot of one layer
    // (opening "@Sub " or "@LayerSub " with the slot's name, ending "@End"), "name"
    // the material's name. False for a null material, a slot above 15, an empty slot
    // or when the clipboard refused it.
    static bool copyMaterialSubroutine(const Material* material, uint32_t layer, uint32_t slot);
    // The slot's own block of a material or subroutine text: from "@Sub <slot name>",
    // else "@LayerSub <slot name>", to the first "@End" ending a line; empty when
    // neither heading occurs. A base-layer copy so pastes into an upper layer and the
    // reverse, and a whole material's text gives just that slot.
    static std::string subroutineBlock(const std::string& text, uint32_t slot);
    // The clipboard's subroutine (else, for the slot, the copied material's) onto the
    // material's layer ("Paste <slot> Settings"); false, changing nothing, for a slot
    // above 15, a layer it lacks or a payload without that slot.
    static bool pasteSubroutineInto(Material* material, uint32_t layer, uint32_t slot);
    // The same on the selected material, its thumbnail drawn again.
    bool onPasteSubroutine(uint32_t layer, uint32_t slot);

    // The layers editor the selection is handed to (the Materials window's); none
    // outside it.
    MaterialLayersWindow* layersWindow = nullptr;

private:
    Scene* shownScene() const;
    MaterialSet* shownMaterials() const;
    int32_t findRef(const Material* material) const;
    int32_t groupRefOf(const MaterialRef& ref) const;
    void setSelectedIndex(int32_t index);
    void hideRenameBox();
    void openRenameBox(const GUIRect& rect, const std::string& text);
    void refreshAnimProperties() const;
    void toLocal(float& x, float& y) const;
    void periodicCheck();

    enum PaletteImage : uint32_t {
        kBackground, kGroupFrame, kGroupFrameHover, kGroupFrameSelected, kGroupExpand, kGroupCollapse,
        kLabel, kLabelHover, kLabelSelected, kHighlight, kHighlightEmpty,
        kLabelSmall, kLabelHoverSmall, kLabelSelectedSmall, kHighlightSmall, kHighlightEmptySmall,
        kUnselected, kTextBoxFrame, kImageCount
    };
    SmartReference<GUITexture> mImages[kImageCount];

    Scene* mScene;
    int32_t mViewMode = 2;
    bool mDragging = false;
    SmartReference<TextBox> mRenameBox;
    std::string mRenameText;
    SmartReference<SmartReferenceObject> mPreviewer;
    double mNextCheckTime = 0.0;
    double mLastClickTime = 0.0;
    std::vector<SmartReference<MaterialRef>> mMaterialRefs;
    std::vector<SmartReference<GroupRef>> mGroupRefs;
    int32_t mSelectedGroup = -1, mHoveredGroup = -1, mSelectedMaterial = -1, mHoveredMaterial = -1;
    // The material of record: callers select materials the lists may not hold yet.
    SmartReference<Material> mSelected;
};

}  // namespace qorv
