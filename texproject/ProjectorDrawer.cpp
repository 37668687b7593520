/*
 * Builds and runs the panel that edits one Projector in place. Its controls are bound straight to
 * the projector's members, so a new value is already stored when a change handler runs; the
 * handler then adjusts dependent values and tells the owner. The settings area is emptied and
 * refilled from the projector's mode, first by the code that places the drawer and later whenever
 * a method is chosen, so the mode has to be stored before the area is rebuilt. Copying writes the
 * projector into a clipboard block, and pasting reads that block into a temporary projector, which
 * is taken over only if the method list offers its mode.
 */
#include "texproject/ProjectorDrawer.h"

#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/Buttons.h"
#include "gui/ContextMenu.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"

namespace qorv {

void AutoVerticalStretchyWindow::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    // Reporting the present width keeps the rows from asking the surrounding window for more room
    // sideways; only the height follows the rows.
    width = getBounds().getWidth();
    height = getContentHeight();
    stretchX = stretchY = true;
}

namespace {

// Shared by the member-bound and the reciprocal spinners, so both respond to a drag with the same
// curve.
constexpr float kProjectorSpinnerDragExponent = 2.0f;

// A text box and a spinner on one member, sharing tooltip and handler.
template <typename T>
void placeProjectorSpinnerPair(AutoWindow* window, T& value, float dragStep, float increment, const char* tooltip,
                               const ControlCallback& handler, bool stretch)
{
    // Both controls refer to the caller's variable itself, so it has to live as long as they do;
    // here it is a field of the owner's projector.
    SmartReference<TextBox> text(new TextBox());
    text->trackValue(value);
    text->changeCallback = handler;
    text->setTooltip(tooltip, false);
    // The fixed width serves rows that hold several pairs side by side, such as the three axes of
    // a transform row.
    if (!stretch)
        text->setFixedWidth(50.0f);
    SmartReference<Spinner> spinner(new Spinner(nullptr));
    spinner->trackValue(value);
    spinner->changeCallback = handler;
    spinner->setTooltip(tooltip, false);
    // A step of 0 leaves the spinner's own setting alone. Tiling and transform rows pass a drag
    // step and no increment; the tile-strip counts pass no drag step and an increment of 1, so
    // they move in whole numbers.
    if (dragStep > 0.0f) {
        spinner->setDrag(dragStep, false);
        spinner->setDragExponent(kProjectorSpinnerDragExponent);
    }
    if (increment > 0.0f)
        spinner->setIncrement(increment);
    window->addElement(text);
    window->addElement(spinner);
}

// The decal size shown and typed as the reciprocal of a tiling component.
void placeProjectorDecalSizePair(AutoWindow* window, float& tiling, const char* tooltip,
                                 const ControlCallback& handler)
{
    // The lambdas outlive this call, but they capture the projector's field behind the reference
    // parameter, not a local. A stored tiling of 2 is shown as 0.5, and typing 4 stores 0.25.
    const Function<float()> getter = [&tiling]() { return Projector::tilingToDecalSize(tiling); };
    const Function<void(float)> setter = [&tiling](float size) { tiling = Projector::decalSizeToTiling(size); };
    SmartReference<TextBox> text(new TextBox());
    text->trackLambda(getter, setter);
    text->changeCallback = handler;
    text->setTooltip(tooltip, false);
    SmartReference<Spinner> spinner(new Spinner(nullptr));
    spinner->trackLambda(getter, setter);
    spinner->changeCallback = handler;
    spinner->setTooltip(tooltip, false);
    // The drag works on the displayed size, not on the tiling, because the spinner sees the value
    // only through the getter and setter.
    spinner->setDrag(0.001f, false);
    spinner->setDragExponent(kProjectorSpinnerDragExponent);
    window->addElement(text);
    window->addElement(spinner);
}

// A slider carrying the label and a text box on one member.
Slider* placeProjectorSliderRow(AutoWindow* window, const char* label, float& value, float minimum, float maximum,
                                float logScale, const char* tooltip, const ControlCallback& handler)
{
    SmartReference<Slider> slider(new Slider(label));
    slider->trackValue(value);
    // Only the slider is given the range. The text box tracks the same member without one, so this
    // function does not limit what is typed there.
    slider->setRange(minimum, maximum);
    slider->setLogScale(logScale);
    slider->changeCallback = handler;
    slider->setTooltip(tooltip, false);
    SmartReference<TextBox> text(new TextBox());
    text->trackValue(value);
    text->changeCallback = handler;
    text->setTooltip(tooltip, false);
    window->addElement(slider);
    window->addElement(text);
    // The raw pointer stays good only while the window holds the slider, which is why
    // placeTileSettings nulls the stored ones when it clears the rows.
    return slider.get();
}

// A width of 0 keeps the text's natural width. The transform rows pass 50 so that their axes start
// at the same place under each other.
void placeProjectorLabel(AutoWindow* window, const char* label, float width)
{
    SmartReference<Text> text(new Text(label));
    if (width > 0.0f)
        text->setFixedWidth(width);
    window->addElement(text);
}

// The link buttons ask for a new icon after each toggle, since the button shows a picture and does
// not track linkScale.
SmartReference<GUITexture> projectorLinkIcon(bool linked)
{
    return GUIDraw::createIcon(linked ? "linkuvscale_on.tga" : "linkuvscale_off.tga");
}

} // namespace

ProjectorDrawer::ProjectorDrawer() : Drawer("Projection") {}

// The returned pointer is not the caller's to release: the window's reference keeps the drawer
// alive. Without a window the result is null and the projector is left untouched.
ProjectorDrawer* ProjectorDrawer::place(AutoWindow* window, Projector& projector, uint32_t allowedModes,
                                        MaterialTextureMode textureMode, const ControlCallback& ownerCallback)
{
    if (!window)
        return nullptr;
    SmartReference<ProjectorDrawer> drawer(new ProjectorDrawer());
    drawer->projector = &projector;
    drawer->mOwnerCallback = ownerCallback;
    drawer->mTextureMode = textureMode;
    drawer->mAllowedModes = allowedModes;
    SmartReference<AutoWindow> inner(new AutoWindow());

    SmartReference<ListBox> list(new ListBox("Projection Method"));
    list->setTooltip("painteffect_projection_method", false);
    // Each item's ID is the numeric mode, so selecting by mode and reading the mode back in
    // onMethodSelected need no lookup table.
    for (const Projector::MethodEntry& entry : Projector::methodsForMask(allowedModes))
        list->addItem(entry.label, uint64_t(entry.mode));
    // Building the panel can thus change the projector: a mask with a decal bit, such as 0x380 or
    // 0x1FF, switches clamping off, while 0x11 shares no bit with the decal modes and leaves it.
    if (allowedModes & Projector::kDecalModes)
        projector.clampPlanar = false;
    drawer->methodList = list.get();
    drawer->mMethodList = list;

    drawer->mSettings = new AutoVerticalStretchyWindow();
    drawer->mSettings->setPadding(0.0f, 0.0f, 4.0f, 4.0f);
    drawer->mSettings->setVisibleFrame(false);

    // The current mode is selected before the callback is attached and without notification, so
    // showing the panel does not count as a method change and does not start a rebuild of an area
    // that is not in place yet.
    list->selectItemByID(uint64_t(projector.mode), false);
    list->selectCallback = ControlCallback(&ProjectorDrawer::onMethodSelected, drawer.get());

    // The test is for equality, not for the bit: 0x200 alone hides the list because there is
    // nothing to choose, while 0x380 also contains DecalSpline and keeps it.
    if (allowedModes != uint32_t(Projector::DecalSpline)) {
        inner->addElement(list);
        if (projector.mode == Projector::Planar) {
            SmartReference<CheckBox> clamp(new CheckBox("Clamp"));
            clamp->trackValue(projector.clampPlanar);
            clamp->setTooltip("painteffect_projection_clamp_planar", false);
            inner->addElement(clamp);
        }
        inner->addReturn();
    }

    // The settings area grows and shrinks with its rows; the drawer follows it.
    AutoWindow* innerWindow = inner.get();
    // The inner window holds the settings area, which holds this callback, so the windows are
    // captured as plain pointers; a counted reference to the inner window would close a ring that
    // never frees itself. Rows 100 high make the inner window 116 high, after which the outer
    // window can adapt.
    drawer->mSettings->autoSizeRequest = [innerWindow, window](float, float height) {
        innerWindow->setBounds(GUIRect(0.0f, 0.0f, innerWindow->getBounds().getWidth(), height + 16.0f));
        innerWindow->arrangeElements();
        window->checkResize();
    };

    inner->addElement(drawer->mSettings);
    inner->arrangeElements();
    drawer->setContainedWindow(inner, false);
    // Filled only now, when the resize callback is set and the area sits inside the contained
    // window, because filling ends by sizing the area to its rows.
    drawer->placeTileSettings();
    window->addElement(drawer);
    window->arrangeElements();
    window->addReturn();
    return drawer.get();
}

// Fills the area in two passes: tiling or decal rows first, then the rows special to the mode.
// TriPlanar gets tiling and a transform, Positional only a transform, and FitToSpline nothing.
void ProjectorDrawer::placeTileSettings()
{
    AutoWindow* window = mSettings.get();
    if (!window || !projector)
        return;
    // Clearing lets go of the old rows, so the two slider pointers are nulled with them; only
    // placeDecalSettings sets them again.
    window->clearElements();
    depthSlider = falloffSlider = nullptr;
    const Projector::Mode m = projector->mode;
    // Set on each rebuild in both directions, so the area comes back when the user leaves
    // FitToSpline.
    window->setHidden(m == Projector::FitToSpline);

    // The UDIM exception applies to UV mode alone; TriPlanar and Planar get tiling rows whatever
    // the texture mode is.
    if ((m == Projector::UV && mTextureMode != MaterialTextureMode::UDIM) || m == Projector::TriPlanar ||
        m == Projector::Planar)
        placeUVTilingSettings(window);
    else if (projector->isDecal())
        placeDecalSettings(window);

    switch (m) {
    case Projector::TriPlanar:
    case Projector::Positional:
    case Projector::Planar:
    case Projector::DecalPlanar:
    case Projector::DecalSticker:
    case Projector::DecalSpline:
        placeTransformDrawer(window);
        break;
    case Projector::FitToBrush: {
        SmartReference<CheckBox> sheet(new CheckBox("Sprite Sheet Material"));
        sheet->trackValue(projector->useSpriteSheet);
        sheet->callback = ControlCallback(&ProjectorDrawer::notifyTileSettingsChanged, this);
        sheet->setTooltip("painteffect_projection_spritesheet", false);
        window->addElement(sheet);
        window->addReturn();
        break;
    }
    case Projector::TileStrip:
        placeTileStripSettings(window);
        break;
    default:
        break;
    }
    // The rows are arranged before the area is sized, so the new height is taken from their final
    // places.
    window->arrangeElements();
    window->autoSize();
}

void ProjectorDrawer::placeUVTilingSettings(AutoWindow* window)
{
    const ControlCallback changed(&ProjectorDrawer::notifyChanged, this);
    placeProjectorLabel(window, "Tiling", 0.0f);
    placeProjectorLabel(window, "U", 0.0f);
    // U and V have handlers of their own because an edit of one must also update the other or the
    // stored aspect; the remaining rows here only report the change.
    placeProjectorSpinnerPair(window, projector->uvScale.x, 0.001f, 0.0f, "painteffect_projection_uv_tiling_u",
                              ControlCallback(&ProjectorDrawer::notifyUTilingChanged, this), true);
    SmartReference<Button> link(new Button());
    link->setIcon(projectorLinkIcon(projector->linkScale).get());
    link->setIconPadding(2.0f, 2.0f, 2.0f, 2.0f);
    link->setTooltip("painteffect_projection_uv_link_tiling", false);
    Projector* target = projector;
    link->callback = [target](Control* sender) {
        target->linkScale = !target->linkScale;
        static_cast<Button*>(sender)->setIcon(projectorLinkIcon(target->linkScale).get());
    };
    window->addElement(link);
    placeProjectorLabel(window, "V", 0.0f);
    placeProjectorSpinnerPair(window, projector->uvScale.y, 0.001f, 0.0f, "painteffect_projection_uv_tiling_v",
                              ControlCallback(&ProjectorDrawer::notifyVTilingChanged, this), true);
    window->addReturn();
    placeProjectorSliderRow(window, "Offset U", projector->uvOffset.x, -1.0f, 1.0f, 0.0f,
                            "painteffect_projection_uv_offset_u", changed);
    placeProjectorSliderRow(window, "Offset V", projector->uvOffset.y, -1.0f, 1.0f, 0.0f,
                            "painteffect_projection_uv_offset_v", changed);
    window->addReturn();
    // The slider writes the member directly, so the wrapping of setUVRotation takes no part: -30
    // is kept as -30 and not turned into 330.
    placeProjectorSliderRow(window, "Rotation", projector->uvRotation, -360.0f, 360.0f, 0.0f,
                            "painteffect_projection_uv_rotation", changed);
    window->addReturn();
    // These two rows raise the tiling part from five text boxes to seven.
    if (projector->mode == Projector::TriPlanar) {
        placeProjectorSliderRow(window, "Edge Fade", projector->triplanarFade, 0.0f, 1.0f, 0.0f,
                                "painteffect_projection_triplanar_fade", changed);
        window->addReturn();
        placeProjectorSliderRow(window, "Normal Map Influence", projector->triplanarFragNormal, 0.0f, 1.0f, 0.0f,
                                "painteffect_projection_normal_map_influence", changed);
        window->addReturn();
    }
}

// The rows show sizes, but the stored values remain tilings, so the linking handlers of the UV
// rows serve here too. With an aspect of 1.5, a U size of 0.5 stores a tiling of 2 and sets the V
// tiling to 3, shown as a size of about 0.333.
void ProjectorDrawer::placeDecalSettings(AutoWindow* window)
{
    const ControlCallback changed(&ProjectorDrawer::notifyChanged, this);
    placeProjectorLabel(window, "Size", 0.0f);
    placeProjectorLabel(window, "U", 0.0f);
    placeProjectorDecalSizePair(window, projector->uvScale.x, "painteffect_projection_uv_size_u",
                                ControlCallback(&ProjectorDrawer::notifyUTilingChanged, this));
    SmartReference<Button> link(new Button());
    link->setIcon(projectorLinkIcon(projector->linkScale).get());
    link->setIconPadding(2.0f, 2.0f, 2.0f, 2.0f);
    link->setTooltip("painteffect_projection_uv_link_tiling", false);
    link->callback = [this](Control* sender) {
        projector->linkScale = !projector->linkScale;
        static_cast<Button*>(sender)->setIcon(projectorLinkIcon(projector->linkScale).get());
        fireChanged();
    };
    window->addElement(link);
    placeProjectorLabel(window, "V", 0.0f);
    placeProjectorDecalSizePair(window, projector->uvScale.y, "painteffect_projection_uv_size_v",
                                ControlCallback(&ProjectorDrawer::notifyVTilingChanged, this));
    window->addReturn();
    placeProjectorSliderRow(window, "Rotation", projector->uvRotation, 0.0f, 360.0f, 0.0f,
                            "painteffect_projection_uv_rotation", changed);
    window->addReturn();
    // Kept in a member so that code outside the drawer can reach the slider; the pointer lasts
    // until the next rebuild.
    depthSlider = placeProjectorSliderRow(window, "Depth", projector->decalDepth, 0.0f, 10.0f, 3.321928f,
                                          "painteffect_projection_decal_depth", changed);
    window->addReturn();
    falloffSlider = placeProjectorSliderRow(window, "Falloff", projector->decalDepthFalloff, 0.0f, 1.0f, 0.0f,
                                            "painteffect_projection_decal_falloff", changed);
    window->addReturn();
    // The slider shows the offset negated (the stored offset is at most 0); the text box
    // shows what is stored.
    {
        float& offset = projector->decalOffset;
        SmartReference<Slider> slider(new Slider("Offset"));
        // Moving the slider to 0.1 stores -0.1, which is the projector's default. The captured
        // reference names the projector's field, so it remains valid after this block ends.
        slider->trackLambda(Function<float()>([&offset]() { return -offset; }),
                            Function<void(float)>([&offset](float s) { offset = -s; }));
        slider->setRange(0.0f, 1.0f);
        slider->setLogScale(2.321928f);
        slider->changeCallback = changed;
        slider->setTooltip("painteffect_projection_decal_offset", false);
        SmartReference<TextBox> text(new TextBox());
        text->trackValue(offset);
        text->changeCallback = changed;
        text->setTooltip("painteffect_projection_decal_offset", false);
        window->addElement(slider);
        window->addElement(text);
        window->addReturn();
    }
    if (projector->mode == Projector::DecalSpline) {
        // Spline decals fade their back faces by angle and falloff together.
        placeProjectorSliderRow(window, "Backface Falloff", projector->decalBackfaceFalloff, 0.0f, 1.0f, 0.0f, nullptr,
                                changed);
        window->addReturn();
        placeProjectorSliderRow(window, "Culling Angle", projector->decalBackfaceAngle, 0.0f, 180.0f, 0.0f, nullptr,
                                changed);
        window->addReturn();
        SmartReference<CheckBox> occlusion(new CheckBox("Occlusion"));
        // Check boxes report through callback, while sliders and text boxes report through
        // changeCallback.
        occlusion->trackValue(projector->decalUseOcclusion);
        occlusion->callback = changed;
        SmartReference<CheckBox> normals(new CheckBox("Use Normal Map For Culling"));
        normals->trackValue(projector->decalNormalMapForCulling);
        normals->callback = changed;
        window->addElement(occlusion);
        window->addElement(normals);
        window->addReturn();
    } else {
        placeProjectorSliderRow(window, "Culling Angle", projector->decalBackfaceAngle, 0.0f, 180.0f, 0.0f,
                                "painteffect_projection_decal_culling", changed);
        window->addReturn();
    }
}

void ProjectorDrawer::placeTransformDrawer(AutoWindow* window)
{
    // Transform edits share the handler of the tile-strip rows, so moving the projector also puts
    // out-of-range strip counts right.
    const ControlCallback changed(&ProjectorDrawer::notifyTileSettingsChanged, this);
    SmartReference<AutoWindow> rows(new AutoWindow());
    rows->setVisibleFrame(false);
    struct ProjectorTransformRow {
        const char* label;
        vec3* value;
        float dragStep;
        const char* tooltips[3];
    };
    // The decal modes get no scale row. That leaves six axis boxes where the other modes have
    // nine.
    const bool scaled = projector->mode != Projector::DecalPlanar && projector->mode != Projector::DecalSticker &&
                        projector->mode != Projector::DecalSpline;
    // A null value pointer marks a row to be skipped by the loop below.
    const ProjectorTransformRow table[] = {
        {"Position", &projector->translation, 0.1f,
         {"painteffect_projection_position_x", "painteffect_projection_position_y",
          "painteffect_projection_position_z"}},
        {"Scale", scaled ? &projector->scale : nullptr, 0.01f,
         {"painteffect_projection_scale_x", "painteffect_projection_scale_y", "painteffect_projection_scale_z"}},
        {"Rotation", &projector->rotation, 0.1f,
         {"painteffect_projection_rotation_x", "painteffect_projection_rotation_y",
          "painteffect_projection_rotation_z"}},
    };
    for (const ProjectorTransformRow& row : table) {
        if (!row.value)
            continue;
        placeProjectorLabel(rows.get(), row.label, 50.0f);
        // Pointers to the components let one loop build the three axes. They point into the
        // projector, so the controls edit it directly.
        float* axes[3] = {&row.value->x, &row.value->y, &row.value->z};
        const char* names[3] = {"X", "Y", "Z"};
        for (int axis = 0; axis < 3; ++axis) {
            rows->addStretchSpace();
            placeProjectorLabel(rows.get(), names[axis], 0.0f);
            placeProjectorSpinnerPair(rows.get(), *axes[axis], row.dragStep, 0.0f, row.tooltips[axis], changed, false);
        }
        rows->addReturn();
    }
    SmartReference<Drawer> drawer(new Drawer("Transform"));
    drawer->setContainedWindow(rows, false);
    drawer->setOpen(false);
    window->addElement(drawer);
    window->addReturn();
}

void ProjectorDrawer::placeTileStripSettings(AutoWindow* window)
{
    const ControlCallback changed(&ProjectorDrawer::notifyTileSettingsChanged, this);
    Projector::TileStripSettings& strip = projector->tileStrip;
    placeProjectorLabel(window, "Frames", 0.0f);
    // The counts are integers, and a typed 0 or negative number is stored at first; the handler
    // corrects it before the owner is told.
    placeProjectorSpinnerPair(window, strip.variations, 0.0f, 1.0f, "painteffect_projection_tilestrip_frames", changed,
                              false);
    placeProjectorLabel(window, "Features", 0.0f);
    placeProjectorSpinnerPair(window, strip.features, 0.0f, 1.0f, "painteffect_projection_tilestrip_features", changed,
                              false);
    SmartReference<CheckBox> loop(new CheckBox("Loop Ends"));
    loop->trackValue(strip.loopEnds);
    loop->callback = changed;
    loop->setTooltip("painteffect_projection_tilestrip_loop_ends", false);
    window->addElement(loop);
    window->addStretchSpace();
    window->addReturn();
    // No range is set here, so the slider works with its default one.
    SmartReference<Slider> randomize(new Slider("Randomize Features"));
    randomize->trackValue(strip.randomize);
    randomize->changeCallback = changed;
    randomize->setTooltip("painteffect_projection_tilestrip_randomize", false);
    SmartReference<TextBox> text(new TextBox());
    text->trackValue(strip.randomize);
    text->changeCallback = changed;
    text->setTooltip("painteffect_projection_tilestrip_randomize", false);
    window->addElement(randomize);
    window->addElement(text);
    window->addReturn();
}

// The owner receives no sender and cannot tell which control changed. The handlers call this as
// their last step, so they touch nothing of the drawer afterwards, even if the owner rebuilds its
// panel inside the callback.
void ProjectorDrawer::fireChanged() { mOwnerCallback(nullptr); }

void ProjectorDrawer::onMethodSelected(Control* list, void* user)
{
    auto* drawer = static_cast<ProjectorDrawer*>(user);
    uint64_t id = 0;
    // With no entry selected there is no mode to take over, so the projector and the rows stay as
    // they are.
    if (!drawer->projector || !drawer->methodList || !drawer->methodList->getSelectedItemID(id))
        return;
    // The mode goes in first because placeTileSettings chooses the rows from it, and the listener
    // is told last, when the new rows exist. Only the mode is changed: tiling, transform and decal
    // values carry over from one method to the next.
    drawer->projector->mode = Projector::Mode(uint32_t(id));
    drawer->placeTileSettings();
    drawer->onModeChanged(list);
}

void ProjectorDrawer::notifyTileSettingsChanged(Control*, void* user)
{
    auto* drawer = static_cast<ProjectorDrawer*>(user);
    // Corrected before the owner hears of the edit, so it does not see zero frames or negative
    // features from a typed value.
    drawer->projector->sanitizeTileStrip();
    drawer->fireChanged();
}

void ProjectorDrawer::notifyChanged(Control*, void* user) { static_cast<ProjectorDrawer*>(user)->fireChanged(); }

void ProjectorDrawer::notifyUTilingChanged(Control*, void* user)
{
    auto* drawer = static_cast<ProjectorDrawer*>(user);
    // The typed U is already in the member; passing it back makes the projector derive the rest.
    // Linked with an aspect of 1.5, U = 2 gives V = 3. Unlinked with V = 1, it gives an aspect of
    // 0.5.
    drawer->projector->setLinkedUTiling(drawer->projector->uvScale.x);
    drawer->fireChanged();
}

void ProjectorDrawer::notifyVTilingChanged(Control*, void* user)
{
    auto* drawer = static_cast<ProjectorDrawer*>(user);
    // The reverse direction: linked with an aspect of 1.5, V = 6 gives U = 4.
    drawer->projector->setLinkedVTiling(drawer->projector->uvScale.y);
    drawer->fireChanged();
}

void ProjectorDrawer::updateUI(Projector::Mode mode)
{
    if (methodList)
        methodList->selectItemByID(uint64_t(mode), true);
}

void ProjectorDrawer::copyIfCompatible(const Projector& other)
{
    // Selecting the entry is also the test for whether the mode is offered, with a negative result
    // meaning no. The handler is held back here because the other settings have not been copied
    // yet.
    if (!projector || !methodList || methodList->selectItemByID(uint64_t(other.mode), false) < 0)
        return;
    // What the owner sets and never stores stays the owner's.
    const float scaleFactor = projector->scaleFactor;
    // The assignment below overwrites the whole object, and a pasted projector carries defaults
    // for these two. Without saving them, a paste would turn a scaleFactor of 0.75 into 0.
    const bool skipUVTransform = projector->skipUVTransform;
    *projector = other;
    projector->scaleFactor = scaleFactor;
    projector->skipUVTransform = skipUVTransform;
    // Called by hand in place of the held-back notification. It reads the ID just selected, which
    // equals the copied mode, and rebuilds the rows around the new values.
    onMethodSelected(methodList, this);
}

bool ProjectorDrawer::copyToClipboard() const
{
    if (!projector)
        return false;
    SmartReference<CopyPayload> payload(new CopyPayload(kClipboardKind));
    {
        // The inner scope ends the block and the serializer before the payload is handed to the
        // clipboard, so the stream is complete by then.
        Serializer serializer(&payload->stream, Serializer::HintCopyPaste);
        WriteBlock block("Proj", serializer);
        projector->write(block);
        block.commit();
    }
    WindowSystem::clearClipboard();
    return WindowSystem::addPayloadToClipboard(payload);
}

// Only the payload's kind is checked here; whether it contains a usable block is found out when
// pasting.
bool ProjectorDrawer::clipboardHoldsProjector() { return bool(WindowSystem::getPayloadFromClipboard(kClipboardKind)); }

bool ProjectorDrawer::pasteFromClipboard()
{
    SmartReference<PastePayload> payload = WindowSystem::getPayloadFromClipboard(kClipboardKind);
    if (!payload)
        return false;
    Serializer serializer(&payload->stream, Serializer::HintCopyPaste);
    ReadBlock block("Proj", serializer);
    if (!block.found())
        return false;
    // Fields missing from the block keep the defaults of this temporary, not the values of the
    // edited projector, and a block without a mode counts as Positional.
    Projector pasted(Projector::Positional);
    pasted.read(block);
    copyIfCompatible(pasted);
    // True means that a block was read, even if copyIfCompatible then declined it because its mode
    // is not offered.
    return true;
}

ContextMenu* ProjectorDrawer::createContextMenu(float, float, const Input&)
{
    auto* menu = new ContextMenu();
    ControlCallback copy, paste;
    // The actions hold a plain pointer to the drawer, so the menu must not be used after the
    // drawer is gone.
    copy = [this]() { copyToClipboard(); };
    paste = [this]() { pasteFromClipboard(); };
    menu->addItem("Copy Projection Settings", copy);
    const unsigned pasteItem = menu->addItem("Paste Projection Settings", paste);
    // The clipboard is asked when the menu calls this function, not when the menu is built, so a
    // copy made in between still enables the item.
    menu->setEnabledFunc(int(pasteItem), [](int) { return clipboardHoldsProjector(); });
    return menu;
}

} // namespace qorv
