#pragma once

// The panel that edits one material surface (the fill source of a fill layer, a brush,
// a vector stroke or a decal): an "Active Maps" channel selector (not in mask editors),
// the projection drawer, an owner's "Symmetry" drawer, then a "Material Properties" drawer holding the owner's custom
// rows and one channel row per active channel. In a mask editor a new press of X
// inverts the mask while a paint or flood-fill tool is active.
// Texture files dropped on it go to the rows whose channel their name's suffix names
// ("crate_Albedo.png" to Albedo), together with the image files beside the dropped one.
// Its context actions copy the whole surface to the clipboard and paste it, or one
// channel of it, back.
//
// The owner shows the editor's preview box above it: the surface on the preview ball,
// drawn again when the surface changed (the editor's own edits, or anything else that
// moves the surface's hash) and only then. What draws it lives above this library and
// is installed into `previews`; without it the box stays empty.
//
// The editor works on raw links to the owner's surface and channel set: the owner
// rebuilds or removes its panel before they go away. Main thread only.

#include "core/Function.h"
#include "gui/AutoWindow.h"
#include "texproject/Channels.h"
#include "texproject/MaterialSurface.h"
#include "texproject/ui/ChannelEditor.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class AutoImageBox;
class Button;
class Image;
class ChannelSelector;
class ImageBox;
class ListBox;
class ToolPalette;
class Text;
class Drawer;
class LayerProject;
class Material;
class ProjectorDrawer;

class MaterialSurfaceEditor : public AutoWindow, public ChannelEditorOwner {
public:
    enum Type : int32_t { Fill = 0, Brush = 1, VectorBrush = 2, VectorTube = 3, Decal = 4 };
    static constexpr const char* kPayloadKind = "MaterialSurface";
    // Bounds on what a drop reads: the dropped list and the files listed beside it.
    static constexpr size_t kMaxDroppedFiles = 256;
    static constexpr size_t kMaxSiblingFiles = 256;

    // With a symmetry widget (brush owners), a "Symmetry" drawer holds it below the
    // projection.
    MaterialSurfaceEditor(MaterialSurface* surface, ChannelBitmask* activeChannels, ChannelBitmask availableChannels,
                          Type type, const SmartReference<Window>& symmetryWidget = nullptr);
    ~MaterialSurfaceEditor() override;

    // The projector modes each editor type offers (Projector mode bits).
    static uint32_t projectionModes(Type type);

    // The previews' drawing, installed by the material editor above this library: one
    // shared surface previewer and material previewer serve every editor.
    struct Previews {
        // Draws the surface's channels on the preview ball into target; `project` gives
        // the channel formats, `toneMap` is false for masks. True when it drew.
        Function<bool(const MaterialSurface& surface, const LayerProject* project, ChannelBitmask channels,
                      SmartReference<TextureResource>& target, int32_t frames, bool toneMap)>
            drawSurface;
        // Draws the material on the preview ball into target, waiting for its compiles.
        Function<bool(const SmartReference<Material>& material, SmartReference<TextureResource>& target)> drawMaterial;
        // One channel of the surface as its fill draws it (from the reference material in
        // material mode) over size x size texels in the project's format; null when
        // nothing draws it.
        Function<SmartReference<TextureResource>(const MaterialSurface& surface, const LayerProject* project,
                                                 uint32_t channel, uint32_t size)>
            drawChannel;
    };
    static Previews previews;

    // The brush presets of the vector editors (types 2 and 3), on the editor effect (a
    // paint or vector layer, above this library; the program installs them). Unset:
    // the row's buttons and the menu's items do nothing.
    struct BrushPresets {
        // The editor effect's tool palette, or null.
        Function<ToolPalette*()> palette;
        // Saves the effect's brush preset to the library (true) or to a chosen file.
        Function<bool(bool toLibrary)> save;
        // Loads a preset file (".lqtool" or JSON) into the effect.
        Function<bool(const std::string& path)> load;
    };
    static BrushPresets brushPresets;

    // redoUI, then the default size.
    void finalizeUI();
    // Rebuilds the "Material Properties" contents.
    void redoUI();
    ChannelEditor* placeChannelGUI(int32_t channel);
    ChannelEditor* placeCustomEditor(const ChannelEditorDesc& desc);
    // Empties customEditors and lets the owner add its rows.
    virtual void placeCustomChannelsGUI();
    bool anyChannelHasUDIMTexSet() const;

    // The wide surface preview the owner shows above the editor (null without a
    // surface). Drops on it are the editor's; its menu copies and pastes the surface.
    AutoImageBox* getPreviewBox() const { return mPreviewBox.get(); }
    // Draws the preview now (the box's render action).
    void updateSurfacePreview();
    // The frames the preview shows the surface in: the brush's sprite-sheet frame count
    // on a paint layer (the editor effect's tool palette) whose projector uses sprite
    // sheets, else 1.
    int32_t previewFrameCount() const;
    // ---- The reference block ("Material Reference") ----
    // Builds it into "Material Properties" (redoUI runs it first): the reference
    // material's thumbnail, a "Material:" switch (on while channels take their values
    // from the material), its name, and relink, reload, remove, edit, import and
    // eyedropper buttons.
    void placeReferenceGUI();
    // "none", the material's name, or for a material read from a file (not in the
    // editor scene's set) its file name with " (File Ref)".
    std::string referenceLabel() const;
    void updateMaterialLabel();
    // Draws the reference thumbnail again when the material or the project's channel
    // options changed (each tick).
    void updateMaterialPreview();
    void updateMaterialOverlay();
    // The buttons: each ends with the label, the overlay and surfaceChanged.
    void relinkReference();
    void removeReference();
    // Selects a material of the editor scene in the Materials window; one read from a
    // file is first imported into the palette and becomes the reference.
    void editReference();
    // A chosen ".lqmat" file becomes the reference (a stand-alone material).
    void importReference();
    // The material becomes the reference ("Set Reference Material" and the like).
    void setReference(const SmartReference<Material>& material, const char* undoHint);
    bool isReferenceEnabled() const;
    void setReferenceEnabled(bool on);
    // Mask editors: "Source" (the project channel the mask takes from the reference)
    // shows while the reference is in use; "Channel" (its components) while the mask
    // takes the material, a source is chosen and its project format has two or more
    // components.
    bool getMaskSourceChannelVisibility() const;
    bool getMaskSourceColorVisibility() const;
    ListBox* getMaskSourceList() const { return mMaskSourceList; }
    ListBox* getMaskComponentList() const { return mMaskComponentList; }
    // What choosing an item of either list does.
    void maskSourceSelected();
    void maskComponentSelected();
    ImageBox* getMaterialImage() const { return mMaterialImage; }
    Text* getMaterialLabel() const { return mMaterialLabel; }
    Button* getSamplerButton() const { return mSamplerButton; }

    // Whether the preview waits for a redraw.
    bool isSurfacePreviewDirty() const { return mSurfacePreviewDirty; }
    // Catches surface changes made elsewhere through the surface's hash.
    void animateSelf() override;
    void setBounds(const GUIRect& rect) override;

    // ---- ChannelEditorOwner ----
    void surfaceChanged(MaterialSurface::Channel* channel) override;
    void copyToClipboard() override;
    bool pasteChannel(int32_t channel) override;
    bool canPasteChannel() const override;
    void adjustSize() override;
    int32_t editorType() const override { return int32_t(mType); }
    SmartReference<TextureResource> channelPreview(uint32_t channel, uint32_t size) override;
    // The reference material's hash: material-mode rows draw their slot again when it
    // changes.
    uint64_t materialPreviewHash() const override;

    // The whole surface from the clipboard with its reference material (made in this
    // program's editor scene from the copied text when it has none of that name); this
    // editor's projection stays unless the pasted one fits it. False (nothing changed)
    // without a payload.
    bool pasteFromClipboard();
    // Only the clipboard surface's reference material becomes this surface's.
    bool pasteRefMaterial();

    // The vector editors' preset row in the preview box (library, disk, import) and
    // their menu (copy and paste the brush, import, save); null for the other types.
    AutoWindow* getPresetButtons() const { return mPresetButtons; }
    ContextMenu* makeBrushMenu();
    void importBrushPreset();
    bool copyBrush();
    bool pasteBrush();
    // The preview as a picture: BGRA8, rows bottom-up as images keep them, encoded as
    // the screen shows it; null without a drawn preview.
    SmartReference<Image> previewPicture() const;

    // The file rule over a dropped list and the image files beside its first entry;
    // true when a dropped file (not a sibling) was used.
    bool applyDroppedFiles(const std::vector<std::string>& paths);
    // The channel whose name or short name a file-name suffix ("ALBEDO", "ROUGH") names,
    // or -1.
    static int32_t channelForSuffix(const std::string& upperSuffix);

    // A removed reference material leaves the surface; a renamed one or one whose
    // texture mode changed rebuilds the rows; reloaded textures count as a change.
    void handleEvent(const Event* event) override;
    // X (no modifier, new presses only: a held key would flip the mask every tick)
    // inverts surface channel 0 of a mask editor while invertTool says yes.
    void globalInputKey(const Input& input) override;
    // Whether the active tool is one that X inverts the mask for (the painter or the
    // flood fill, which live above this library; the program sets it). Unset: never.
    static Function<bool()> invertTool;
    // Called after X inverted the mask: the program runs a flood fill in progress again
    // with the inverted mask (the fill keeps its first result otherwise). Unset: nothing.
    static Function<void()> repaintFloodFill;

    // Starts the eyedropper for the shown channels (Albedo as its source), or ends the
    // run this editor started. A preview shows the samples on the surface; a pick
    // keeps them and ends the run; a cancel ends it.
    void toggleColorSampler();
    bool isSamplingColor() const { return mSampling; }

    bool dragHover(float x, float y, const SmartReference<DragPayload>& payload) override;
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;

    // False (decal owners): the preview draws with the projector's UV scale at (1, 1).
    bool previewUsesUVScale = true;
    // False: the preview is never drawn.
    bool previewEnabled = true;

    ControlCallback onChange;
    ControlCallback onChannelsChanged;
    Function<void(MaterialSurfaceEditor*, MaterialSurface::Channel*)> onSurfaceChanged;
    Function<void(MaterialSurfaceEditor*)> customChannelPlacer;
    // Loads a dropped texture file; null when it cannot be read (tests replace it).
    Function<SmartReference<TextureResource>(const std::string& path)> loadTexture;

    MaterialSurface* getSurface() const { return mSurface; }
    // The projection drawer (null without a surface); owners name it and hear its mode
    // changes.
    ProjectorDrawer* getProjectorDrawer() const { return mProjectorDrawer; }
    AutoWindow* getMaterialProperties() const { return mMaterialProperties; }
    // The "Active Maps" selector; null in mask editors.
    ChannelSelector* getChannelSelector() const { return mChannelSelector; }
    const std::array<ChannelEditor*, kChannelCount>& getChannelEditors() const { return mChannelEditors; }
    const std::vector<ChannelEditor*>& getCustomEditors() const { return mCustomEditors; }
    ChannelBitmask shownChannels() const;

private:
    void placeMaskLists(Window& block, float height);
    void placePreviewButtons();
    void fillMaskComponents(int32_t sourceChannel);
    void showMaskLists();

    // The preview box's drop, hover, redraw and menu actions.
    void makePreviewBox();
    ContextMenu* makeSurfaceMenu();
    void markPreviewDirty();

    // The sampler's valid samples into the shown channels; true when one changed.
    bool applyColorSamples();

    // One path of a drop: true when some row took it.
    bool applyDroppedFile(const std::string& path, std::vector<std::string>& handled);

    MaterialSurface* mSurface = nullptr;
    ChannelBitmask* mActiveChannels = nullptr;
    ChannelBitmask mAvailableChannels;
    Type mType = Fill;
    AutoWindow* mMaterialProperties = nullptr;  // owned by its drawer
    ProjectorDrawer* mProjectorDrawer = nullptr;
    ChannelSelector* mChannelSelector = nullptr;  // owned by its drawer
    std::array<ChannelEditor*, kChannelCount> mChannelEditors{};
    std::vector<ChannelEditor*> mCustomEditors;
    bool mRebuilding = false;
    bool mSampling = false;  // the eyedropper's run is this editor's
    SmartReference<AutoImageBox> mPreviewBox;
    ImageBox* mMaterialImage = nullptr;  // owned by the reference block
    Text* mMaterialLabel = nullptr;
    // The reference the block last showed, compared only (it may be freed since): a
    // deleted material its owner let go before this editor heard of it still leaves
    // the block.
    const Material* mShownReference = nullptr;
    Button* mSamplerButton = nullptr;
    AutoWindow* mPresetButtons = nullptr;  // held by the preview box
    ListBox* mMaskSourceList = nullptr;
    ListBox* mMaskComponentList = nullptr;
    uint64_t mMaterialHash = 0;
    SmartReference<TextureResource> mMaterialThumbnail;
    bool mSurfacePreviewDirty = true;
    uint64_t mSurfaceHash = 0;
};

}  // namespace qorv
