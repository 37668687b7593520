// The vector layer's settings panel.
#include "spline/tools/EffectSplinePanel.h"

#include "spline/tools/EffectSpline.h"

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "core/FileType.h"
#include "gui/AutoImageBox.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/DragDrop.h"
#include "gui/DragPayloadFiles.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/ScrollBox.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "paint/Brush.h"
#include "paint/BrushEditor.h"
#include "paint/SymmetryWidget.h"
#include "render/ToolState.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "spline/tools/BezierWindow.h"
#include "spline/tools/ProjectedSpline.h"
#include "spline/tools/SplineShapeTable.h"
#include "spline/tools/SplineSymmetryToolHook.h"
#include "spline/tools/TubeProfilePanel.h"
#include "spline/tools/VPToolSpline.h"
#include "spline/tools/VPToolSplineSymmetry2D.h"
#include "texproject/LayerProject.h"
#include "texproject/Projector.h"
#include "texproject/ProjectorDrawer.h"
#include "texproject/ui/MaterialSurfaceEditor.h"
#include "texproject/ui/StrokePreviewBox.h"
#include "texproject/ui/VectorMaskRow.h"

#include <algorithm>
#include <memory>

namespace qorv {

namespace {

// Serves both as the undo hint set before a change and, for several handlers, as the reason passed
// to layerChanged. The surface editor's handlers keep it as the hint but pass a more specific
// reason.
constexpr const char* kVectorPanelUndo = "Modify Vector Layer";
constexpr const char* kVectorShapeLossQuestion =
    "Changing the mode will destroy any shapes on this layer.  Do you want to continue?";

// A scroll box that keeps its offset in a float the layer owns, so the shape list opens
// where it was left when the panel is rebuilt.
class VectorShapeScrollBox : public ScrollBox {
public:
    // The base class moves first and the offset is read back afterwards, so what gets stored is
    // the position the box actually settled on, not the amount asked for.
    void scroll(float amount) override
    {
        ScrollBox::scroll(amount);
        if (tracked)
            *tracked = getOffset();
    }
    void scrollTo(float offset) override
    {
        ScrollBox::scrollTo(offset);
        if (tracked)
            *tracked = getOffset();
    }
    // Not owned. While it is null, scrolling stores nothing; placeGUI sets it last, once the saved
    // offset has been restored.
    float* tracked = nullptr;
};

// Invisible; tells the layer when the panel it sits in is torn down.
class VectorPanelCanary : public Control {
public:
    // The callback runs from the destructor, so whatever it captures must outlive the panel. Here
    // that is the layer, captured as a raw pointer.
    explicit VectorPanelCanary(Function<void()> gone) : mGone(std::move(gone)) {}
    ~VectorPanelCanary() override
    {
        if (mGone)
            mGone();
    }
    // Zero size and no stretching, so adding the control to a window reserves no room of its own.
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override
    {
        width = height = 0.0f;
        stretchX = stretchY = false;
    }

private:
    Function<void()> mGone;
};

// The returned pointer is not owning: the row holds the button, so the pointer is good only for as
// long as the row keeps it.
Button* placeVectorIconButton(AutoWindow* row, const char* icon, const char* tooltip, Function<void()> action)
{
    SmartReference<Button> button(new Button());
    button->setIcon(GUIDraw::createIcon(icon).get());
    button->setTooltip(tooltip, false);
    button->callback = [action](Control*) { action(); };
    row->addElement(button);
    return button.get();
}

// The drawer's open flag follows the user's toggles, so the next build opens it alike.
AutoWindow* placeVectorDrawer(AutoWindow* window, const char* title, bool* open, const char* tooltip)
{
    return window->placeGUIDrawer(title, open, tooltip, nullptr);
}

// The text box and the spinner both track the same integer by reference, so typing and stepping
// edit one value. It must outlive the controls, which is why callers pass layer members and not
// locals. No range is applied here; the changed callback has to clamp.
void placeVectorGridCount(AutoWindow* grid, const char* label, int32_t& value, const ControlCallback& changed)
{
    grid->addElement(SmartReference<Control>(new Text(label)));
    SmartReference<TextBox> text(new TextBox());
    text->trackValue(value);
    text->changeCallback = changed;
    SmartReference<Spinner> spinner(new Spinner(""));
    spinner->trackValue(value);
    spinner->setIncrement(1.0f);
    spinner->changeCallback = changed;
    grid->addElement(text);
    grid->addElement(spinner);
}

// The grid's line strengths are the user's preference, shared by every decal layer.
void placeVectorGridOpacity(AutoWindow* grid, const char* label, float& value)
{
    SmartReference<Slider> slider(new Slider(label));
    slider->setRange(0.0f, 1.0f);
    slider->setStretchable(true, false);
    slider->trackValue(value);
    grid->addElement(slider);
    SmartReference<TextBox> text(new TextBox());
    text->trackValue(value);
    grid->addElement(text);
}

// A tube profile panel that keeps the deformation it edits: a brush's style has no
// deformation record of its own to point the panel at.
class BrushTubeProfilePanel : public TubeProfilePanel {
public:
    SplineDeformationParams deformation;
};

}  // namespace

// Writes the edited deformation back into the style, the counterpart of
// VectorSettings::deformation(), which fills the panels' working copies. Contour, width and
// overlap are not carried here because the panels track those directly. A field added to the
// deformation must be added here too, or edits to it never reach the style.
void applyDeformation(VectorSettings& v, const SplineDeformationParams& d)
{
    v.warp = d.warp;
    v.warpFrequency = d.warpFreq;
    v.modulation = d.modulation;
    v.modulationFrequency = d.modulationFreq;
    v.taperStartPosition = d.taperStartPos;
    v.taperEndPosition = d.taperEndPos;
    v.taperStartFalloff = d.taperStartFalloff;
    v.taperEndFalloff = d.taperEndFalloff;
    v.taperStartAmount = d.taperStartAmount;
    v.taperEndAmount = d.taperEndAmount;
    v.taperMirror = d.taperMirror;
    v.endRounding = d.endRounding;
    v.stretch = d.stretch;
}

// Builds the profile drawer for a brush's style. The panel and its callback keep pointers into
// both vector and brush, so the two must outlive the controls. Contour, overlap and brush size are
// edited in place, while the deformation is edited in the panel's own copy and written back on
// each change.
void placeBrushTubeProfile(AutoWindow& into, VectorSettings& vector, Brush& brush, uint32_t projectorMode,
                           Function<void()> changed)
{
    // Static, so every drawer built by this function shares one open state, which lasts until the
    // program ends.
    static bool open = true;
    AutoWindow* drawer = placeVectorDrawer(&into, "Profile", &open, "painteffect_vector_profile");
    if (!drawer)
        return;
    SmartReference<BrushTubeProfilePanel> panel(new BrushTubeProfilePanel());
    panel->deformation = vector.deformation();
    panel->trackContour(&vector.contour, &vector.contourAmplitude, std::string());
    panel->trackParams(&panel->deformation, &vector.overlap);
    panel->trackBrushWidthValue(&brush.size.value, &brush.size.customMin, &brush.size.pressureMode);
    VectorSettings* style = &vector;
    // The panel is captured as a raw pointer because it owns this callback; a counted reference
    // would make it keep itself alive. The style is updated before changed runs, so the caller's
    // handler sees the new values. An empty changed is allowed.
    panel->onChanged = [style, raw = panel.get(), changed] {
        applyDeformation(*style, raw->deformation);
        if (changed)
            changed();
    };
    drawer->addElement(panel);
    // Attached first: the preset row recognises the profile's preset only in a panel
    // that is shown.
    drawer->arrangeElements();
    // The first flag is off only for the tile strip projection; the second is always on for
    // brushes. placeProfileUI instead turns both off for solid shapes.
    panel->placeContourEditor(projectorMode != Projector::TileStrip, true);
    drawer->addReturn();
    drawer->arrangeElements();
}

// The reason text is unused and serves only the reader of the call. With no rebuildPanel callback
// set, the request does nothing. Handlers belonging to panel controls call this last, since a
// rebuild can destroy the control that is calling.
void EffectSpline::requestUIRebuild(const char* why)
{
    (void)why;
    if (rebuildPanel)
        rebuildPanel(this);
}

// shapeTable is a plain pointer to a control the panel owns. The canary calls this when the panel
// is torn down, so the layer does not keep a dangling pointer.
void EffectSpline::UIDestroyed() { shapeTable = nullptr; }

// Builds the whole panel from the layer's current state: style, shapes, then brush or profile
// controls by render mode, then symmetry and surface. Does nothing without a window or a spline.
// Drawer flags and the list's scroll offset live in the layer, so a rebuild comes back looking the
// same.
void EffectSpline::placeGUI(AutoWindow* window, uint32_t channels, AutoWindow* previewArea)
{
    if (!window || !spline)
        return;
    placeStyleUI(window);

    AutoWindow* shapes = placeVectorDrawer(window, "Shapes", &panelDrawers.shapes, nullptr);
    SmartReference<AutoWindow> row(new AutoWindow());
    row->setVisibleFrame(false);
    row->setPadding(0.0f, 0.0f, 4.0f, 0.0f);
    row->addStretchSpace();
    placeVectorIconButton(row.get(), "scenegroup.tga", "outline_group", [this] { groupSelection(); });
    placeVectorIconButton(row.get(), "sceneduplicate.tga", "outline_duplicate", [this] { duplicateSelection(); });
    placeVectorIconButton(row.get(), "delete.tga", "outline_delete", [this] { deleteSelection(true); });
    row->arrangeElements();
    shapes->addElement(row);
    shapes->addReturn();
    SmartReference<VectorShapeScrollBox> list(new VectorShapeScrollBox());
    list->setStretchable(true, false);
    list->setBounds(GUIRect(0.0f, 0.0f, kShapeListWidth, kShapeListHeight));
    list->setTooltip("painteffect_vector_profile_presets", false);
    SmartReference<SplineShapeTable> table(new SplineShapeTable(this));
    table->setTooltip("painteffect_vector_shapes", false);
    list->setContainedControl(table);
    shapes->addElement(list);
    shapes->addReturn();
    shapes->arrangeElements();
    // The scroll box owns the table; this copy lets the layer reach it until UIDestroyed clears
    // it.
    shapeTable = table.get();

    window->addElement(SmartReference<Control>(new VectorPanelCanary([raw = this] { raw->UIDestroyed(); })));

    if (getRenderMode() == SplineRenderMode::Brush)
        placeBrushUI(window);
    else
        placeProfileUI(window);
    placeSymmetryUI(window);
    placeSurfaceUI(window, channels, previewArea);
    window->addReturn();
    window->arrangeElements();

    if (bezierWindowOpen)
        BezierWindow::requestShow();
    // A negative offset means there is nothing to restore. This runs after the window is arranged,
    // so the list already has its contents and size when it is scrolled.
    if (shapeTableScroll >= 0.0f)
        list->scrollTo(shapeTableScroll);
    // Connected only now, so scrolling during the build cannot overwrite the stored offset before
    // it has been restored.
    list->tracked = &shapeTableScroll;
}

// Places the shared brush editor in this panel; without a main editor or that window, the panel
// simply has no brush section.
void EffectSpline::placeBrushUI(AutoWindow* window)
{
    BrushEditor* editor = Editor::Main ? Editor::Main->getWindow<BrushEditor>(BrushEditor::kWindowId) : nullptr;
    if (!editor)
        return;
    // The one brush editor moves here from wherever it was shown (the painter's tool
    // panel), as the painter's panel takes it back when that tool is chosen.
    const SmartReference<Control> kept(editor);
    // The reference in kept holds the editor while it leaves its old parent, so the removal cannot
    // free it before it is added here.
    editor->removeSelf();
    editor->placeGUI(style().vector.pointSplots ? BrushEditor::EmbeddedCompact : BrushEditor::Embedded);
    editor->syncUI(true);
    window->addElement(kept);
    window->addReturn();
}

// Builds the controls that decide what the rest of the panel contains. Space, mode and the splots
// box each ask for a rebuild when changed, while overlap only reports a layer change. The Grid
// drawer follows only for a projected spline.
void EffectSpline::placeStyleUI(AutoWindow* window)
{
    AutoWindow* s = placeVectorDrawer(window, "Style", &panelDrawers.style, nullptr);
    // Any type other than Projected shows as entry 1, "3D". Choosing that entry asks for Geodesic.
    panelSpace = int32_t(spline->getSplineType()) == int32_t(SplineType::Projected) ? 0 : 1;
    SmartReference<ListBox> space(new ListBox("Vector Space"));
    space->setTooltip("painteffect_vector_space", false);
    space->addItem("Decal");
    space->addItem("3D");
    space->trackValue(panelSpace);
    ListBox* spaceList = space.get();
    space->selectCallback = [this, spaceList](Control*) {
        // chooseSpace returns false when the user declines or the type is unchanged, and the list
        // is then set back to the spline's real type. After a success the list is not touched,
        // because the rebuild may already have destroyed it.
        if (!chooseSpace(panelSpace == 0 ? SplineType::Projected : SplineType::Geodesic))
            spaceList->selectItem(spline && spline->getSplineType() == SplineType::Projected ? 0 : 1, false);
    };
    s->addElement(space);
    s->addStretchSpace();

    panelMode = int32_t(getRenderMode());
    SmartReference<ListBox> mode(new ListBox("Vector Mode"));
    mode->setTooltip("painteffect_vector_mode", false);
    // The entry's index is cast straight to SplineRenderMode, so these names must stay in the
    // order of the enum's values.
    for (const char* name : {"Tube", "Solid", "Brush"})
        mode->addItem(name);
    mode->trackValue(panelMode);
    mode->selectCallback = [this](Control*) {
        const auto chosen = SplineRenderMode(std::clamp(panelMode, 0, 2));
        if (chosen == getRenderMode())
            return;
        History::setUndoHint(kVectorPanelUndo);
        setRenderMode(chosen, false);
        if (LayerProject* project = getProject())
            project->layerChanged(getOwner(), kVectorPanelUndo);
        // The mode decides which drawers the panel shows.
        requestUIRebuild("Spline effect UI needs rebuilt (render mode)");
    };
    s->addElement(mode);
    s->addReturn();

    VectorSettings& vector = style().vector;
    if (getRenderMode() == SplineRenderMode::Brush) {
        SmartReference<CheckBox> splots(new CheckBox("Splots at Points"));
        splots->trackValue(vector.pointSplots);
        // The rebuild lets placeBrushUI choose again between the compact and the full embedded
        // layout, which depends on this flag.
        splots->callback = [this](Control*) { requestUIRebuild("Spline effect UI needs rebuilt (splots)"); };
        s->addElement(splots);
    } else {
        SmartReference<CheckBox> overlap(new CheckBox("Overlap Tubes"));
        overlap->trackValue(vector.overlap);
        overlap->callback = [this](Control*) {
            if (LayerProject* project = getProject())
                project->layerChanged(getOwner(), kVectorPanelUndo);
        };
        s->addElement(overlap);
    }
    s->addReturn();
    s->arrangeElements();

    if (spline->getSplineType() == SplineType::Projected)
        placePlaneUI(window);
}

// Builds the symmetry drawer around a widget that edits its own copy of the settings. Changes go
// back through setSymmetrySettings, and the widget's source callback reads the layer again.
void EffectSpline::placeSymmetryUI(AutoWindow* window)
{
    AutoWindow* drawer = placeVectorDrawer(window, "Symmetry", &panelDrawers.symmetry, nullptr);
    if (!drawer)
        return;
    // Kept in a member because the source callback returns its address, which must stay valid
    // after this function ends.
    symmetryView = getSymmetrySettings();
    // A decal spline's copies lie in its plane.
    const bool planar = spline->isPlanar();
    SmartReference<SymmetryWidget> widget(new SymmetryWidget(SymmetryWidget::Vector, symmetryView, planar));
    widget->setBounds(GUIRect::fromXYWH(0, 0, SymmetryWidget::kMinWidth, 54));
    widget->mSymmetrySource = [this]() {
        symmetryView = getSymmetrySettings();
        return &symmetryView;
    };
    widget->mChangeCallback = [this](Control* sender) {
        History::setUndoHint("Modify Spline Symmetry");
        // The cast relies on the sender being the symmetry widget itself, the only control given
        // this callback.
        setSymmetrySettings(static_cast<SymmetryWidget*>(sender)->mSymmetry);
        if (LayerProject* project = getProject())
            project->layerChanged(getOwner(), "Modify Spline Symmetry");
    };
    // The widget changes its own height (the custom axis rows, the flip row), but only
    // some of its changes call back: the drawer checks the height once a tick, before its
    // controls animate, and lays itself and the panel above it out again. Nothing is
    // rebuilt there, so no control is destroyed while its own handler runs.
    SymmetryWidget* shown = widget.get();
    // Shared by the copies of fit in both callbacks and by the assignment at the end of this
    // function, so they all compare against one height.
    auto laidOut = std::make_shared<float>(-1.0f);
    const auto fit = [drawer, shown, laidOut]() {
        const float height = shown->getBounds().getHeight();
        if (height == *laidOut)
            return;
        *laidOut = height;
        // The height is stored before this call, so a layout callback raised during the resize
        // finds it equal and returns. If the widget grows from 54 to 80, the first check stores 80
        // and resizes once; the next tick sees 80 again and does nothing.
        drawer->checkResize();
    };
    widget->mLayoutCallback = [fit]() { fit(); };
    drawer->animateCallback = [fit](Control*) { fit(); };
    widget->mHotkeysActive = []() {
        // Any spline tool: each has a type code of its own.
        return dynamic_cast<VPToolSpline*>(ToolState::editor().getActiveTool()) != nullptr;
    };
    // On a decal-space layer the widget's placing tool is the 2D symmetry tool.
    if (planar) {
        installSplineSymmetryToolHook();
        // Hands over the address of the widget's own settings, not a copy, so the tool and the
        // widget work on the same values.
        setSplineSymmetryWidgetSettings(&widget->mSymmetry);
    }
    drawer->addElement(widget);
    if (spline->getSplineType() == SplineType::Projected) {
        // A plane's symmetry is placed by hand in the viewport; a second press puts the
        // tool away (choosing another tool does too).
        drawer->addReturn();
        SmartReference<Button> place(new Button("Fine-Tune"));
        place->setTooltip("symmetry_vector_finetune", false);
        place->callback = [shown](Control*) {
            if (dynamic_cast<VPToolSplineSymmetry2D*>(ToolState::editor().getActiveTool()))
                shown->endSymmetryTool();
            else
                shown->startSymmetryTool(0);
        };
        drawer->addElement(place);
    }
    // Refreshed before arranging, so the height recorded on the last line is the final one and the
    // first tick does not lay everything out again.
    widget->refresh();
    drawer->arrangeElements();
    *laidOut = widget->getBounds().getHeight();
}

// Switches the spline type and returns true only if it changed. A missing spline, the same type or
// a declined question all return false with nothing altered. The question is asked only when there
// are shapes to lose.
bool EffectSpline::chooseSpace(SplineType type)
{
    if (!spline || spline->getSplineType() == type)
        return false;
    if (spline->getShapeCount() > 0) {
        // A confirmShapeLoss callback, if set, answers in place of the modal dialog. With the
        // dialog, anything but the affirmative result counts as a refusal.
        const bool goOn = confirmShapeLoss ? confirmShapeLoss(kVectorShapeLossQuestion)
                                           : WindowSystem::dialogBox(WindowSystem::DIALOG_OK_CANCEL,
                                                                     kVectorShapeLossQuestion, "Vector Space") ==
                                                 WindowSystem::DIALOG_RESULT_AFFIRMATIVE;
        if (!goOn)
            return false;
    }
    History::setUndoHint("Change Vector Space");
    VPTool::RequestPaletteRebuild = true;
    setSplineType(type);
    if (LayerProject* project = getProject())
        project->layerChanged(getOwner(), "Change Vector Space");
    requestUIRebuild("Spline effect UI needs rebuilt (vector space)");
    return true;
}

// Builds the material editor for the current render mode and, if the caller gave a preview area,
// moves the editor's preview box there. The surface is edited in place, but the channel set goes
// through panelChannels and reaches the layer only in onChannelsChanged.
void EffectSpline::placeSurfaceUI(AutoWindow* window, uint32_t channels, AutoWindow* previewArea)
{
    panelChannels = channelMask;
    // Inside a mask the strokes paint the mask alone.
    const ChannelBitmask allowed(isMaskDescendant() ? 1u : channels);
    const SplineRenderMode mode = getRenderMode();
    // Solid shapes use the plain fill layout; tubes and brushes have vector layouts of their own.
    const MaterialSurfaceEditor::Type type = mode == SplineRenderMode::Tube    ? MaterialSurfaceEditor::VectorTube
                                             : mode == SplineRenderMode::Solid ? MaterialSurfaceEditor::Fill
                                                                               : MaterialSurfaceEditor::VectorBrush;
    SmartReference<MaterialSurfaceEditor> editor(
        new MaterialSurfaceEditor(&style().surface, &panelChannels, allowed, type));
    const auto changed = [this](const char* why) {
        History::setUndoHint(kVectorPanelUndo);
        if (LayerProject* project = getProject())
            project->layerChanged(getOwner(), why);
    };
    editor->onChange = [changed](Control*) { changed("vector surface changed"); };
    editor->onChannelsChanged = [this, changed](Control*) {
        // The edited set is stored twice, on the layer and in its style, and the two must stay
        // equal.
        channelMask = panelChannels;
        style().channelBits = panelChannels;
        changed("vector maps changed");
    };
    // Brush mode gets no vector mask row, so the placer is set only for tubes and solids.
    if (mode != SplineRenderMode::Brush) {
        editor->customChannelPlacer = [this, changed](MaterialSurfaceEditor* owner) {
            VectorMaskRowHooks hooks;
            hooks.changed = [changed] { changed("vector mask changed"); };
            // The rotation shows only while the mask is aligned.
            hooks.alignmentChanged = [this] {
                requestUIRebuild("Spline effect UI needs rebuilt (hide/show mask rotation");
            };
            placeVectorMaskRow(*owner, style().vector, projectorMode(), std::move(hooks));
        };
    }
    editor->finalizeUI();
    // A new projection changes the tools (the tile strip tool comes and goes), whether the
    // mask row offers its alignment, and what the strokes show.
    if (ProjectorDrawer* projection = editor->getProjectorDrawer()) {
        projection->setText("Material Projection");
        projection->onModeChanged = [this, changed](Control*) {
            // Outside brush mode, or when the projection fits the brush, the stroke mask is
            // dropped; for other brush projections the rasterized contents are cleared instead.
            // Either way this happens before the change is reported.
            if (getRenderMode() != SplineRenderMode::Brush || projectorMode() == Projector::FitToBrush)
                strokeMask = nullptr;
            else
                EffectRasterized::clearContents();
            if (getProject())
                VPTool::RequestPaletteRebuild = true;
            changed("vector projection changed");
            // Comes last because the rebuild can destroy the editor that owns this callback.
            requestUIRebuild("Spline effect UI needs rebuilt (projection changed)");
        };
    }
    editor->animate();
    window->addElement(editor);
    window->addReturn();
    // The box moves only if the editor has one and the caller supplied an area; otherwise the
    // editor keeps it and no stroke preview is started. Clearing the area first removes the
    // preview left by an earlier build.
    if (AutoImageBox* box = editor->getPreviewBox(); box && previewArea) {
        previewArea->clearElements();
        previewArea->addElement(SmartReference<Control>(box));
        previewArea->addReturn();
        previewArea->arrangeElements();
        // The panel goes (and the editor with it) before the layer does.
        StrokePreviewHooks hooks;
        // The project is looked up on each call and not captured, so a layer without one yields a
        // null previewer.
        hooks.previewer = [this]() -> StrokePreviewer* {
            LayerProject* project = getProject();
            return project ? project->getSplinePreviewer() : nullptr;
        };
        hooks.source = [this]() -> const LayerEffect* { return this; };
        hooks.inputs = [this] { return getSplinePreviewHash(); };
        showStrokePreview(*editor, std::move(hooks));
    }
}

// Builds the profile drawer for tubes and solids. Contour and width are tracked in the style
// itself, while the deformation is edited in panelDeformation until profilePanelChanged copies it
// back.
void EffectSpline::placeProfileUI(AutoWindow* window)
{
    AutoWindow* p = placeVectorDrawer(window, "Profile", &panelDrawers.profile, "painteffect_vector_profile");
    if (!p)
        return;
    const float maxWidth = spline->UIGetMaxSplineWidth();
    // The width reads as a share of the spline's largest, 10 being all of it.
    widthDisplayScale = maxWidth > 0.0f ? 10.0f / maxWidth : 1.0f;
    VectorSettings& vector = style().vector;
    panelDeformation = vector.deformation();
    SmartReference<TubeProfilePanel> panel(new TubeProfilePanel());
    panel->trackContour(&vector.contour, &vector.contourAmplitude, profilePresetPath);
    // No overlap flag is passed, since the Style drawer already has a checkbox for it.
    panel->trackParams(&panelDeformation, nullptr);
    panel->trackWidthValue(&vector.width, 0.0f, widthDisplayScale,
                           getRenderMode() == SplineRenderMode::Solid ? 10.0f : 50.0f);
    panel->onChanged = [this, raw = panel.get()] {
        // Saved in the layer so the next build can hand it back to trackContour and the chosen
        // preset is still known.
        profilePresetPath = raw->presetPath;
        profilePanelChanged();
    };
    p->addElement(panel);
    // Attached first: the preset row recognises the profile's preset only in a panel
    // that is shown.
    p->arrangeElements();
    // Solid shapes have neither round ends nor tapers.
    const bool tube = getRenderMode() != SplineRenderMode::Solid;
    panel->placeContourEditor(tube, tube);
    p->addReturn();
    p->arrangeElements();
}

// Brings the style, the spline and the displayed width back into step after an edit. The panel has
// already written the width into the style, so it is copied from there to the spline; panelWidth
// is the same value on the display scale.
void EffectSpline::profilePanelChanged()
{
    if (!spline)
        return;
    VectorSettings& v = style().vector;
    applyDeformation(v, panelDeformation);
    spline->width = v.width;
    panelWidth = v.width * widthDisplayScale;
    History::setUndoHint(kVectorPanelUndo);
    if (LayerProject* project = getProject())
        project->layerChanged(getOwner(), kVectorPanelUndo);
}

void EffectSpline::placePlaneUI(AutoWindow* window)
{
    const auto* projected = dynamic_cast<const ProjectedSpline*>(spline.get());
    if (!projected)
        return;
    // The controls edit these copies, so an out-of-range number typed by the user does not reach
    // the spline until changePlaneSettings has clamped it.
    planePanel.gridDivisions = projected->gridDivisions;
    planePanel.gridSubdivisions = projected->gridSubdivisions;
    AutoWindow* grid = placeVectorDrawer(window, "Grid", &panelDrawers.grid, nullptr);
    ControlCallback changed;
    changed = [this](Control*) { changePlaneSettings(); };
    placeVectorGridCount(grid, "Divisions", planePanel.gridDivisions, changed);
    grid->addStretchSpace();
    placeVectorGridCount(grid, "Subdivisions", planePanel.gridSubdivisions, changed);
    grid->addReturn();
    placeVectorGridOpacity(grid, "Opacity", Preferences::Global.vectorGridOpacity);
    grid->addReturn();
    placeVectorGridOpacity(grid, "Secondary Opacity", Preferences::Global.vectorGridOpacitySecondary);
    grid->addReturn();
    grid->arrangeElements();
}

void EffectSpline::changePlaneSettings()
{
    auto* projected = dynamic_cast<ProjectedSpline*>(spline.get());
    if (!projected)
        return;
    // The clamped number is written back to the value the controls track, so they agree with the
    // spline: an entry of 0 divisions becomes 1. Both counts are therefore at least 1 before the
    // spline receives them.
    planePanel.gridDivisions = std::clamp(planePanel.gridDivisions, 1, kGridDivisionsMax);
    planePanel.gridSubdivisions = std::clamp(planePanel.gridSubdivisions, 1, kGridSubdivisionsMax);
    History::setUndoHint("Modify Spline Plane");
    projected->gridDivisions = planePanel.gridDivisions;
    projected->gridSubdivisions = planePanel.gridSubdivisions;
    syncPlaneSettings();
}

// Handles both the hover query and the actual drop. With drop false it only reports whether the
// payload could be a brush and changes nothing. With drop true it loads the brush and returns
// whether that worked.
bool EffectSpline::dragDropped(const SmartReference<DragPayload>& payload, bool drop)
{
    std::string path;
    if (const auto* files = dynamic_cast<const DragPayloadFiles*>(payload.get())) {
        // Only the first dragged file is looked at, so a brush file in second place is not
        // accepted.
        if (!files->paths.empty() && FileType::fileIsOfType(files->paths.front().c_str(), FileType::TYPE_LQTOOL))
            path = files->paths.front();
    } else if (const auto* item = dynamic_cast<const DragPayloadLibrary*>(payload.get())) {
        if (item->nodeKind == DragPayloadLibrary::kKindBrush)
            path = item->path;
    }
    if (path.empty())
        return false;
    if (!drop)
        return true;
    History::setUndoHint("Load Brush");
    const bool loaded = loadBrushFromFile(path.c_str());
    // A failed load reports no layer change and leaves the panel as it is. After a success the
    // panel is rebuilt, because its controls were built from the previous brush.
    if (loaded) {
        if (LayerProject* project = getProject())
            project->layerChanged(getOwner(), "Load Brush");
        requestUIRebuild("Spline effect UI needs rebuilt (brush loaded)");
    }
    return loaded;
}

}  // namespace qorv
