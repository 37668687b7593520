// The camera panel's "Post Effect" drawer: presets, colour, sharpening, bloom,
// vignette and grain. Edits go to every selected camera; the reset entries of the
// context menus go to the panel's own camera only.

#include "scene/camera/CameraPanels.h"
#include "scene/camera/CameraSceneObject.h"

#include "core/FileSystem.h"
#include "core/FileType.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ColorPicker.h"
#include "gui/ContextMenu.h"
#include "gui/curves/CurveWindow.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "render/post/PostEffect.h"
#include "scene/Editor.h"

namespace qorv {

// The drawer flags are static, so all cameras share them and they outlast any one panel.
// placeGUIDrawer receives their addresses.
bool CameraSceneObject::sPostOpenClose = true;
bool CameraSceneObject::sColorOpenClose = true;
bool CameraSceneObject::sSharpnessOpenClose = true;
bool CameraSceneObject::sBloomOpenClose = true;
bool CameraSceneObject::sVignetteOpenClose = true;
bool CameraSceneObject::sGrainOpenClose = true;
// Paths behind the preset list, refilled whenever the preset row is built. The list's callback
// looks files up here by position, so the order must match the items shown.
std::vector<std::string> CameraSceneObject::sPresetPostFiles;

namespace {

using PostCam = CameraSceneObject;
// Copies some settings of a default post effect (second) into a camera's (first).
using Restore = void (*)(PostEffect& into, const PostEffect& defaults);

// The cast is unchecked, so a selection handed to this panel must hold nothing but cameras.
PostCam* postCam(SceneObject* o) { return static_cast<PostCam*>(o); }

// A context-menu entry restoring settings of the panel's own camera.
struct ResetEntry {
    const char* label;
    // A Function rather than a plain Restore pointer, because the entries for single settings
    // capture which member they restore.
    Function<void(PostEffect&, const PostEffect&)> restore;
};

// Each item builds a default PostEffect when it is clicked and hands it to the entry's restore
// together with the camera's effect. The entry decides which settings are copied, so everything
// else in the camera stays as it is.
void addResetItems(Menu* menu, PostCam* camera, const std::vector<ResetEntry>& entries)
{
    for (const ResetEntry& e : entries) {
        ControlCallback cb;
        // Copied out of the entry because the callback runs later, when the vector being walked
        // here may no longer exist.
        const auto restore = e.restore;
        cb = [camera, restore] {
            const PostEffect defaults;
            restore(camera->getPostEffect(), defaults);
        };
        menu->addItem(e.label, cb);
    }
}

// Returns a builder instead of a menu: each call creates a new ContextMenu, fills it and passes it
// to the caller without keeping a pointer. The entries are captured by value, so the caller's list
// can be a temporary.
Function<ContextMenu*()> menuOf(PostCam* camera, std::vector<ResetEntry> entries)
{
    return [camera, entries]() -> ContextMenu* {
        auto* menu = new ContextMenu();
        addResetItems(menu, camera, entries);
        return menu;
    };
}

// The counterpart of menuOf for controls that bring their own menu: the reset items are added to
// the menu passed in, and none is created.
Function<void(ContextMenu*)> extendMenu(PostCam* camera, std::vector<ResetEntry> entries)
{
    return [camera, entries](ContextMenu* menu) { addResetItems(menu, camera, entries); };
}

// ---- Group resets -------------------------------------------------------------

void restoreColor(PostEffect& p, const PostEffect& d)
{
    p.toneMap = d.toneMap;
    // The splines and the table the default curves were built into.
    p.colorCurve = d.colorCurve;
    // These four are whole vectors, so a group reset restores the colour in x, y, z as well as the
    // strength in w. The resets on a single row or swatch restore only one of the two parts.
    p.brightness = d.brightness;
    p.contrast = d.contrast;
    p.bias = d.bias;
    p.saturation = d.saturation;
    p.highlights = d.highlights;
    p.shadows = d.shadows;
    p.midtones = d.midtones;
    p.clarity = d.clarity;
}

void restoreSharpen(PostEffect& p, const PostEffect& d)
{
    p.sharpen = d.sharpen;
    p.sharpenLimit = d.sharpenLimit;
}

void restoreBloom(PostEffect& p, const PostEffect& d)
{
    p.bloomColor = d.bloomColor;
    p.bloomSize = d.bloomSize;
}

void restoreVignette(PostEffect& p, const PostEffect& d)
{
    p.vignette = d.vignette;
    p.vignetteCurve = d.vignetteCurve;
}

// Covers the settings this drawer shows. The grain seed and the grain curves are not copied, so
// they survive a grain reset.
void restoreGrain(PostEffect& p, const PostEffect& d)
{
    p.filmGrainMode = d.filmGrainMode;
    p.filmGrainPreview = d.filmGrainPreview;
    p.filmGrainIntensity = d.filmGrainIntensity;
    p.filmGrainTilingMode = d.filmGrainTilingMode;
    p.filmGrainDirtIntensity = d.filmGrainDirtIntensity;
    p.filmGrainDirtDensity = d.filmGrainDirtDensity;
    p.filmGrainDirtSize = d.filmGrainDirtSize;
}

// Ties a drawer to its reset. The same reset entry appears in the drawer's own menu and in the
// menu of each control inside it.
struct PostGroup {
    const char* title;
    bool* open;
    const char* reset;
    Restore restore;
};

// ---- Value rows -----------------------------------------------------------------

// A slider and a text box on a float, or on the fourth component of a colour-valued
// setting whose colour a swatch edits.
struct ValueRow {
    const char* label;
    const char* id;
    // Exactly one of scalar and vector is set in a row. scalarOf tests scalar first and otherwise
    // reads through vector without a check, so a row with neither would dereference a null member
    // pointer.
    float PostEffect::*scalar;
    vec4 PostEffect::*vector;
    // The range and scale go to addCameraFloatRow. A center of 0 means that no log scale center is
    // set on the slider.
    float low, high, scale, center;
    const char* reset;
    // A row with a swatch must have vector set, since the swatch edits that vector's x, y and z.
    const char* swatchId;  // null: no swatch
    const char* swatchTarget = nullptr;  // what the colour picker says it edits
};

// Returns a reference so that one function serves reading, writing and resetting. For Exposure,
// scalar is null and the result is brightness.w; for Clarity it is the clarity float itself.
float& scalarOf(PostEffect& p, const ValueRow& row) { return row.scalar ? p.*row.scalar : (p.*row.vector).w; }
// The same choice for the const defaults that a reset reads from.
float scalarOf(const PostEffect& p, const ValueRow& row) { return row.scalar ? p.*row.scalar : (p.*row.vector).w; }

// Contrast is the one row in these tables with a center: its range is 0 to 2 and the slider is
// centred on 1.
const ValueRow kColorRows[] = {
    {"Exposure", "scene_camera_post_exposure", nullptr, &PostEffect::brightness, 0, 100, 4, 0, "Reset Exposure",
     "scene_camera_post_exposure_color", "Exposure"},
    {"Highlights", "scene_camera_post_highlights", &PostEffect::highlights, nullptr, -1, 1, 1, 0, "Reset Highlights",
     nullptr},
    {"Midtones", "scene_camera_post_midtones", &PostEffect::midtones, nullptr, -1, 1, 1, 0, "Reset Midtones", nullptr},
    {"Shadows", "scene_camera_post_shadows", &PostEffect::shadows, nullptr, -1, 1, 1, 0, "Reset Shadows", nullptr},
    {"Clarity", "scene_camera_post_clarity", &PostEffect::clarity, nullptr, -1, 1, 1, 0, "Reset Clarity", nullptr},
    {"Contrast", "scene_camera_post_contrast", nullptr, &PostEffect::contrast, 0, 2, 3, 1, "Reset Contrast",
     "scene_camera_post_contrast_color", "Contrast"},
    {"Contrast Center", "scene_camera_post_contrastcenter", nullptr, &PostEffect::bias, 0, 1, 1, 0,
     "Reset Contrast Center", "scene_camera_post_contrastcenter_color", "Contrast Center"},
    {"Saturation", "scene_camera_post_saturation", nullptr, &PostEffect::saturation, 0, 4, 3, 0, "Reset Saturation",
     "scene_camera_post_saturation_color", "Post Saturation"},
};
const ValueRow kSharpenRows[] = {
    {"Strength", "scene_camera_post_sharpen_strength", &PostEffect::sharpen, nullptr, 0, 10, 3, 0, "Reset Strength",
     nullptr},
    {"Limit", "scene_camera_post_sharpen_limit", &PostEffect::sharpenLimit, nullptr, 0, 1, 1, 0, "Reset Limit",
     nullptr},
};
// Brightness is the w of bloomColor, so the slider and the swatch on that row edit separate parts
// of one vector.
const ValueRow kBloomRows[] = {
    {"Brightness", "scene_camera_post_bloom_brightness", nullptr, &PostEffect::bloomColor, 0, 10, 5, 0,
     "Reset Brightness", "scene_camera_post_bloom_color", "Post Bloom"},
    {"Size", "scene_camera_post_bloom_size", &PostEffect::bloomSize, nullptr, 0, 0.5f, 1, 0, "Reset Size", nullptr},
};
const ValueRow kVignetteRows[] = {
    {"Strength", "scene_camera_post_vignette_strength", nullptr, &PostEffect::vignette, 0, 2, 2, 0, "Reset Strength",
     "scene_camera_post_vignette_color", "Vignette Color"},
    {"Softness", "scene_camera_post_vignette_softness", &PostEffect::vignetteCurve, nullptr, 0, 1, 0.5f, 0,
     "Reset Softness", nullptr},
};
// Its row ends with the tiling list.
const ValueRow kGrainIntensityRows[] = {
    {"Grain Intensity", "scene_camera_post_film_grain_grain_intensity", &PostEffect::filmGrainIntensity, nullptr, 0,
     1, 2, 0, "Reset Grain Intensity", nullptr},
};
const ValueRow kDirtRows[] = {
    {"Dirt Intensity", "scene_camera_post_film_grain_dirt_intensity", &PostEffect::filmGrainDirtIntensity, nullptr, 0,
     1, 1, 0, "Reset Dirt Intensity", nullptr},
    {"Dirt Density", "scene_camera_post_film_grain_dirt_density", &PostEffect::filmGrainDirtDensity, nullptr, 0, 50, 1,
     0, "Reset Dirt Density", nullptr},
    {"Dirt Size", "scene_camera_post_film_grain_dirt_size", &PostEffect::filmGrainDirtSize, nullptr, 0, 1, 1, 0,
     "Reset Dirt Size", nullptr},
};

ResetEntry groupEntry(const PostGroup& g) { return {g.reset, g.restore}; }

// Builds one row: slider, text box and, if the row asks for it, a colour swatch. Values are read
// from and written to each selected camera, while the reset entries act on the panel's camera
// alone. With endRow false the line stays open so the caller can put another control on it.
void addValueRow(AutoWindow* d, const ValueRow& row, const PostGroup& group, const CameraSelection& sel, PostCam* camera,
                 bool endRow = true)
{
    // The callbacks below capture this copy, so they don't depend on the caller's row.
    const ValueRow r = row;
    auto controls = addCameraFloatRow(
        d, r.label, r.id, r.low, r.high, r.scale, sel, [r](PostCam* c) { return scalarOf(c->getPostEffect(), r); },
        [r](PostCam* c, float v) { scalarOf(c->getPostEffect(), r) = v; }, true);
    if (r.center != 0.0f)
        controls.first->setLogScaleCenter(r.center);
    // The first entry restores just this row's number. For Exposure that is brightness.w, and the
    // exposure colour stays. The second entry restores the whole group.
    const std::vector<ResetEntry> entries = {
        {r.reset, [r](PostEffect& p, const PostEffect& d) { scalarOf(p, r) = scalarOf(d, r); }}, groupEntry(group)};
    // The slider has its menu built from scratch, while the text box adds the same entries to a
    // menu it is given.
    controls.first->contextMenuBuilder = menuOf(camera, entries);
    controls.second->contextMenuFunction = extendMenu(camera, entries);
    if (r.swatchId) {
        auto* swatch = d->emplaceElement<ColorPicker>(nullptr);
        // Only the member pointer is captured, so the picker's callbacks can apply it to any
        // camera's effect.
        vec4 PostEffect::*member = r.vector;
        const CameraSelection cameras = sel;
        swatch->trackLambdaMulti(
            [cameras, member](std::vector<vec4>& out) {
                for (SceneObject* o : cameras) {
                    const vec4& v = postCam(o)->getPostEffect().*member;
                    // The w component holds the setting's strength, not an opacity, so the picker
                    // is given 1 in its place.
                    out.push_back(vec4(v.x, v.y, v.z, 1.0f));
                }
            },
            [cameras, member](const ColorPicker::VectWrapper& in) {
                // The picker returns either one colour for all cameras or a list matched to them
                // by index. If the list is shorter, the loop stops: with three cameras and two
                // colours, the third camera keeps its own.
                for (size_t i = 0; i < cameras.size(); ++i) {
                    vec4 c = in.color;
                    if (in.colors) {
                        if (i >= in.colors->size())
                            break;
                        c = (*in.colors)[i];
                    }
                    vec4& v = postCam(cameras[i])->getPostEffect().*member;
                    // Keeps the camera's w, so picking a colour never changes the strength set by
                    // the slider.
                    v = vec4(c.x, c.y, c.z, v.w);
                }
            });
        swatch->setTooltip(r.swatchId, false);
        if (r.swatchTarget)
            swatch->targetDescription = r.swatchTarget;
        // The swatch's entry has the same label as the slider's but restores the other part: x, y
        // and z come from the defaults and w is kept.
        swatch->extendContextMenu = extendMenu(camera, {{r.reset,
                                                         [member](PostEffect& p, const PostEffect& d) {
                                                             vec4& v = p.*member;
                                                             const vec4& w = d.*member;
                                                             v = vec4(w.x, w.y, w.z, v.w);
                                                         }},
                                                        groupEntry(group)});
    }
    if (endRow)
        d->addReturn(1);
}

// A list or check box bound to an int or bool setting of every selected camera.
template <class T>
void bindPost(ValueTracker* control, const CameraSelection& sel, T PostEffect::*member, const char* id,
              const char* reset, const PostGroup& group, PostCam* camera, T count)
{
    // The control reads and writes the setting through these two callbacks, which run per camera.
    control->trackMulti<PostCam, T>(
        sel, [member](PostCam* c) { return c->getPostEffect().*member; },
        [member, count](PostCam* c, T v) {
            // Lists pass item indices; anything past the last item is not a setting.
            if constexpr (std::is_same_v<T, int32_t>) {
                // With a count of 5, indices 0 to 4 are stored; -1 and 5 leave the camera
                // unchanged.
                if (v < 0 || v >= count)
                    return;
            } else {
                (void)count; // only lists have items
            }
            c->getPostEffect().*member = v;
        });
    control->setTooltip(id, false);
    const std::vector<ResetEntry> entries = {
        {reset, [member](PostEffect& p, const PostEffect& d) { p.*member = d.*member; }}, groupEntry(group)};
    // Lists and check boxes take their menu builder through differently named members, so the
    // control's real type picks the one to set. Any other kind of control would get no reset menu.
    if (auto* list = dynamic_cast<ListBox*>(control))
        list->contextMenuFunction = menuOf(camera, entries);
    else if (auto* box = dynamic_cast<CheckBox*>(control))
        box->contextMenuBuilder = menuOf(camera, entries);
}

// The order of the items matters, because an item's index is the number stored in the setting.
// Adding one in the middle would change the meaning of values already saved in presets.
ListBox* addList(AutoWindow* d, const char* label, std::initializer_list<const char*> items)
{
    auto* list = d->emplaceElement<ListBox>(label);
    for (const char* item : items)
        list->addItem(item);
    return list;
}

// Hands the curves of all selected cameras to the shared curve window. Does nothing when there is
// no main editor or it has no such window.
void openCurves(const CameraSelection& sel)
{
    Editor* editor = Editor::Main;
    CurveWindow* window = editor ? editor->getWindow<CurveWindow>("curve") : nullptr;
    if (!window)
        return;
    // One list per channel, in the order setSplines takes them: red, green, blue, master. Position
    // i in each list belongs to the same camera, and the window gets pointers into the cameras'
    // effects, not copies.
    std::vector<Spline*> lists[4];
    // Counted references: the callback outlives the panel, and a camera deleted meanwhile
    // must not leave the window editing freed curves.
    std::vector<SmartReference<PostCam>> cameras;
    for (SceneObject* o : sel) {
        ColorAdjustmentCurve& curve = postCam(o)->getPostEffect().colorCurve;
        lists[0].push_back(&curve.red);
        lists[1].push_back(&curve.green);
        lists[2].push_back(&curve.blue);
        lists[3].push_back(&curve.master);
        cameras.emplace_back(postCam(o));
    }
    window->setSplines(lists[0], lists[1], lists[2], lists[3]);
    window->onCurvesChanged = [cameras] {
        // The lookup table is computed once, from the first camera's curves, and the others then
        // share it. With three cameras selected, a change costs one computation and two shares.
        ColorAdjustmentCurve& first = cameras.front()->getPostEffect().colorCurve;
        first.computeLUT(false);
        for (size_t i = 1; i < cameras.size(); ++i)
            cameras[i]->getPostEffect().colorCurve.shareLUT(first);
    };
    // Shown last, when the window already has the new curves and callback.
    editor->showWindow("curve");
}

// Load and Save work on the panel's camera alone, since a file holds one effect. The preset list
// applies its choice to every selected camera.
void fillPresetRow(AutoWindow* d, const CameraSelection& sel, PostCam* camera)
{
    auto* load = d->emplaceElement<Button>("Load...");
    load->setTooltip("scene_camera_post_load", false);
    load->callback = [camera] { PostCam::onLoadPost(nullptr, camera); };
    auto* save = d->emplaceElement<Button>("Save...");
    save->setTooltip("scene_camera_post_save", false);
    save->callback = [camera] { PostCam::onSavePost(nullptr, camera); };
    d->addStretchSpace();

    auto* presets = d->emplaceElement<ListBox>("Presets");
    presets->setTextAsSelection(true);
    presets->setFixedWidth(70.0f);
    presets->setIconMode(1);
    presets->setMenuAlignment(ListBox::Right);
    // Two fixed items come before the files, so item n + 2 stands for path n. The callback below
    // relies on this offset; another fixed item here would need the same change there.
    presets->addItem("Default");
    presets->addItem("");
    PostCam::sPresetPostFiles.clear();
    FileSystem::listDirectory(PostCam::sPresetPostFiles, "data/post", FileType::TypeList(FileType::TYPE_LQPOST));
    for (const std::string& path : PostCam::sPresetPostFiles)
        presets->addItem(FileSystem::removeFileExtension(FileSystem::removeDirectory(path.c_str()).c_str()).c_str());
    presets->setTooltip("scene_camera_post_presets", false);
    // Captures the selection by value because it runs long after this function has returned.
    presets->selectCallback = [sel](Control* control) {
        auto* list = static_cast<ListBox*>(control);
        const int i = list->getSelectedItem();
        for (SceneObject* o : sel) {
            PostEffect& p = postCam(o)->getPostEffect();
            // Items 0 and 1 reset the effect. Above that, item 4 loads path 2. Since i is at least
            // 2 in the second branch, the subtraction can't go below zero, and an index beyond the
            // list is ignored.
            if (i <= 1)
                p.reset();
            else if (size_t(i - 2) < PostCam::sPresetPostFiles.size())
                p.fromFile(PostCam::sPresetPostFiles[size_t(i - 2)].c_str());
        }
        // Leaves no preset marked as the current one, a mark that the next edit of a slider would
        // make untrue.
        list->selectNone();
    };
    d->addReturn(1);
}

}  // namespace

// Builds the whole drawer: the preset row first, then five nested groups, each filled only if its
// drawer was returned. sel is what the controls edit; camera is what the reset entries, Load and
// Save act on.
void placeCameraPostGUI(AutoWindow* window, const CameraSelection& sel, CameraSceneObject* camera)
{
    // Without a drawer nothing further is built, so the preset folder is not read either.
    AutoWindow* post = SceneObject::placeGUIDrawer(window, "Post Effect", &PostCam::sPostOpenClose, false, nullptr);
    if (!post)
        return;
    fillPresetRow(post, sel, camera);

    // These groups are locals, yet the menus outlive them: groupEntry copies the label pointer and
    // the restore function, and the labels are string literals.
    const PostGroup color{"Color", &PostCam::sColorOpenClose, "Reset Color Values", &restoreColor};
    const PostGroup sharpen{"Sharpen", &PostCam::sSharpnessOpenClose, "Reset Sharpen Values", &restoreSharpen};
    const PostGroup bloom{"Bloom", &PostCam::sBloomOpenClose, "Reset Bloom Values", &restoreBloom};
    const PostGroup vignette{"Vignette", &PostCam::sVignetteOpenClose, "Reset Vignette Values", &restoreVignette};
    const PostGroup grain{"Grain", &PostCam::sGrainOpenClose, "Reset Grain Values", &restoreGrain};
    // Places a group inside the post drawer and gives it a menu with the group reset. A null
    // result is passed on, and the callers skip the group's controls.
    auto placeGroup = [&](const PostGroup& g) {
        AutoWindow* d = SceneObject::placeGUIDrawer(post, g.title, g.open, false, nullptr);
        if (d)
            d->contextMenuBuilder = menuOf(camera, {groupEntry(g)});
        return d;
    };

    if (AutoWindow* d = placeGroup(color)) {
        // The positions are the stored tone map numbers, from 0 for Linear to 4 for AgX. The count
        // of 5 given to bindPost must grow with this list, or a new item would be ignored when
        // picked.
        auto* tone = addList(d, "Tone Mapping", {"Linear", "Reinhard", "Hejl", "ACES", "AgX"});
        bindPost<int32_t>(tone, sel, &PostEffect::toneMap, "scene_camera_post_tonemapping", "Reset Tone Mapping", color,
                          camera, 5);
        d->addStretchSpace();
        auto* curves = d->emplaceElement<Button>("Curves...");
        curves->setTooltip("scene_camera_post_curves", false);
        curves->callback = [sel] { openCurves(sel); };
        // The curve window may still hold the curves of an earlier selection, so it is hidden when
        // this group is built. The button fills it again for the current cameras before showing
        // it.
        if (Editor::Main)
            Editor::Main->hideWindow("curve");
        d->addReturn(1);
        for (const ValueRow& row : kColorRows)
            addValueRow(d, row, color, sel, camera);
    }
    if (AutoWindow* d = placeGroup(sharpen))
        for (const ValueRow& row : kSharpenRows)
            addValueRow(d, row, sharpen, sel, camera);
    if (AutoWindow* d = placeGroup(bloom))
        for (const ValueRow& row : kBloomRows)
            addValueRow(d, row, bloom, sel, camera);
    if (AutoWindow* d = placeGroup(vignette))
        for (const ValueRow& row : kVignetteRows)
            addValueRow(d, row, vignette, sel, camera);
    if (AutoWindow* d = placeGroup(grain)) {
        auto* mode = addList(d, "Mode", {"Off", "Film", "Digital"});
        // The count of 3 matches the items above, so modes 0 to 2 are accepted.
        bindPost<int32_t>(mode, sel, &PostEffect::filmGrainMode, "scene_camera_post_film_grain_mode", "Reset Mode",
                          grain, camera, 3);
        d->addStretchSpace();
        auto* preview = d->emplaceElement<CheckBox>("Animated Preview");
        // The last argument has no effect for a bool; it is there because the count parameter has
        // the setting's type.
        bindPost<bool>(preview, sel, &PostEffect::filmGrainPreview, "scene_camera_post_film_grain_animated_preview",
                       "Reset Animated Preview", grain, camera, true);
        d->addReturn(1);
        // The tiling list sits at the end of the intensity row.
        addValueRow(d, kGrainIntensityRows[0], grain, sel, camera, false);
        // Has no label of its own because it shares the line with the grain intensity, which was
        // added with endRow false. The addReturn below ends that line.
        auto* tiling = addList(d, nullptr, {"Fine", "Medium", "Coarse"});
        bindPost<int32_t>(tiling, sel, &PostEffect::filmGrainTilingMode, "scene_camera_post_film_grain_tiling_mode",
                          "Reset Tiling Mode", grain, camera, 3);
        d->addReturn(1);
        for (const ValueRow& row : kDirtRows)
            addValueRow(d, row, grain, sel, camera);
    }
    // Runs after the last row is in place, so the window's size check sees the finished content,
    // whichever groups were filled.
    window->checkResize();
}

}  // namespace qorv
