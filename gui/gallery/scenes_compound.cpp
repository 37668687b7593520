/*
 * Builds the gallery's scenes for larger windows: a property explorer, a curve window, a tabbed
 * picture viewer, a tiled canvas and a performance window. A build function creates its control,
 * keeps a reference in one shared static struct, adds it to the root and publishes it in `named`
 * for lookup. Most also register watch callbacks that report state as text. These callbacks and
 * the input hooks capture nothing and go back to the shared struct, so watches may run only
 * between a scene's build and compoundSceneQuit(), which drops the references.
 */
#include "gui/gallery/scenes_compound.h"

#include "anim/AnimatedPropertySet.h"
#include "app/Preferences.h"
#include "geometry/Spline.h"
#include "gui/Buttons.h"
#include "gui/CurvePreset.h"
#include "gui/GUI.h"
#include "gui/ListBox.h"
#include "gui/GraphView.h"
#include "gui/PerfWindow.h"
#include "gui/TextBox.h"
#include "gui/SplineRead.h"
#include "gui/curves/CurveWindow.h"
#include "gui/TabSelector.h"
#include "image/Image.h"
#include "image/ui/CanvasInputSurface.h"
#include "image/ui/PreviewInputSurface.h"
#include "image/ui/TabbedPictureWindow.h"
#include "gui/explorer/PropertyExplorerControl.h"
#include "scene/LightSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/TransformSceneObject.h"
#include "spline/SplineEditor.h"

#include <cstdio>
#include <functional>
#include <sstream>

namespace qorv {
namespace gallery {
namespace {

struct CompoundScene {
    SmartReference<Scene> scene;
    SmartReference<PropertyExplorerControl> explorer;
    SmartReference<CurveWindow> curves;
    SmartReference<CanvasInputSurface> canvas;
    SmartReference<TabbedPictureWindow> viewer;
    SmartReference<PerfWindow> perf;
    // CurveWindow gets pointers to these four splines, so they must outlive it and keep their
    // address; living in the static struct ensures both.
    Spline channels[4];
    float color[3] = {0.8f, 0.4f, 0.1f};
};

// The one instance is created on the first call and starts with null references. Captureless
// lambdas reach the current scene through this function.
CompoundScene& compoundScene()
{
    static CompoundScene scene;
    return scene;
}

// Takes a newly allocated, non-null object. It is put into a reference first, so it is owned while
// it is named and linked. With a parent it becomes that object's child and `scene` is not used;
// without one it goes to the scene's top level.
SmartReference<SceneObject> compoundObject(Scene* scene, SceneObject* object, const char* name, SceneObject* parent)
{
    SmartReference<SceneObject> held(object);
    object->name = name;
    if (parent)
        parent->addChild(object, false);
    else
        scene->addObject(held);
    return held;
}

}  // namespace

void buildExplorerScene(GUIRoot* root, std::map<std::string, SmartReference<Control>>& named, const WatchValue& watch)
{
    CompoundScene& s = compoundScene();
    s.scene = new Scene(nullptr, true);
    Scene* scene = s.scene.get();
    SmartReference<SceneObject> cube = compoundObject(scene, new GroupSceneObject(scene), "Cube", nullptr);
    compoundObject(scene, new GroupSceneObject(scene), "Handle", cube.get());
    SmartReference<SceneObject> lamp = compoundObject(scene, new LightSceneObject(scene), "Lamp", nullptr);
    AnimatedPropertySet& set = cube->animator->properties;
    PropertyGroup* color = set.registerPropertyGroup("Color", nullptr, 0);
    const char* const channels[3] = {"R", "G", "B"};
    for (int i = 0; i < 3; ++i)
        set.registerAnimatedProperty(channels[i], s.color[i], color, nullptr);
    // Both top-level objects are selected and "Handle" is not. Objects, properties and selection
    // are all in place before resetTree() receives the scene.
    scene->selection = {cube, lamp};

    // Global keys reach the explorer as the editor hands them to its windows, so Ctrl
    // and Shift clicks work here too.
    GUI::EditorHooks hooks = GUI::getEditorHooks();
    // Only this hook is replaced; the others are kept because the struct was copied from the
    // current hooks. The null test matters because the hook stays installed after
    // compoundSceneQuit() has cleared the explorer.
    hooks.checkGlobalInput = [](const Input& input) {
        if (compoundScene().explorer)
            compoundScene().explorer->checkGlobalInput(input);
    };
    GUI::setEditorHooks(hooks);
    s.explorer = new PropertyExplorerControl();
    s.explorer->resetTree(scene);
    named["explorer"] = SmartReference<Control>(s.explorer.get());
    root->add(SmartReference<Control>(s.explorer.get()));
    s.explorer->setBounds(GUIRect(20, 20, 320, 400));
    watch("explorer", [] {
        // The opening bracket makes the length 1, so a longer text means an entry came before and
        // a comma is due. Selected entries R and G give ["R","G"], an empty selection gives [].
        std::string out = "[";
        for (const PropertyExplorerEntry* node : compoundScene().explorer->getSelectionList())
            out += (out.size() > 1 ? ",\"" : "\"") + node->name + "\"";
        return out + "]";
    });
    // The shown rows from the top, one per row height, so a test can click a row.
    watch("explorer_rows", [] {
        std::string out = "[";
        // Depth first, a parent before its children, which matches the order from top to bottom. A
        // collapsed node is listed itself but its descendants are skipped. It is a std::function
        // because the lambda has to call itself.
        std::function<void(const PropertyExplorerEntry*)> walk = [&](const PropertyExplorerEntry* node) {
            out += (out.size() > 1 ? ",\"" : "\"") + node->name + "\"";
            if (!node->collapsed)
                for (const PropertyExplorerEntry* child : node->children)
                    walk(child);
        };
        if (const PropertyExplorerEntry* root = compoundScene().explorer->getRootNode())
            walk(root);
        return out + "]";
    });
}

void buildCurveScene(GUIRoot* root, std::map<std::string, SmartReference<Control>>& named, const WatchValue& watch)
{
    CompoundScene& s = compoundScene();
    for (Spline& channel : s.channels)
        CurvePreset::setIdentity(channel);
    // The fourth channel gets a curve of its own, which sets its text apart from the three
    // identity channels. Since the handles are assigned directly, the derivatives have to be
    // computed again afterwards.
    s.channels[3].handles = {{0.0f, 0.1f, 0.0f}, {0.5f, 0.3f, 0.0f}, {1.0f, 0.9f, 0.0f}};
    s.channels[3].computeDerivatives();
    s.curves = new CurveWindow();
    s.curves->setSplines(&s.channels[0], &s.channels[1], &s.channels[2], &s.channels[3]);
    // Nothing has to react to an edit here, as the "curve" value reads the splines afresh whenever
    // it is asked.
    s.curves->onCurvesChanged = [] {};
    named["curve"] = SmartReference<Control>(s.curves.get());
    named["curve_presets"] = SmartReference<Control>(s.curves->getPresetList());
    named["curve_channel"] = SmartReference<Control>(s.curves->getChannelList());
    // This is the editor of the channel shown at build time; the name is not moved here when
    // another channel is chosen.
    named["curve_editor"] = SmartReference<Control>(s.curves->getEditor(s.curves->getShownChannel()));
    // Searches the window's direct elements only. Each button found overwrites the name, so with
    // several buttons the last one would keep it.
    for (size_t i = 0; i < s.curves->getElementCount(); ++i)
        if (auto* button = dynamic_cast<Button*>(s.curves->getElement(i).get()))
            named["curve_clear"] = SmartReference<Control>(button);
    root->add(SmartReference<Control>(s.curves.get()));
    s.curves->setBounds(GUIRect(20, 20, 288, 334));
    watch("curve", [] {
        std::string out = "[";
        for (const Spline& channel : compoundScene().channels) {
            std::ostringstream text;
            writeSplineText(text, channel);
            out += (out.size() > 1 ? ",\"" : "\"") + text.str() + "\"";
        }
        return out + "]";
    });
}

namespace {

// A small BGRA picture: a checkerboard of two colours.
SmartReference<Image> viewerPicture(uint8_t r, uint8_t g, uint8_t b)
{
    SmartReference<Image> image(Image::create(ImageDesc(64, 64, ImageFormat::BGRA8)));
    if (!image)
        return image;
    // The pointer runs through all pixels without a row step, so rows must be packed at 64 * 4 =
    // 256 bytes.
    uint8_t* p = static_cast<uint8_t*>(image->getData());
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x, p += 4) {
            // Squares are 8 pixels wide. Pixel (8, 0) gives 1 + 0, odd, so it is grey; pixel (8,
            // 8) gives 1 + 1, even, so it takes the colour.
            const bool on = ((x / 8) + (y / 8)) % 2 == 0;
            // Blue comes first in memory: the "Red" picture's coloured pixels are the bytes 40,
            // 40, 220, 255. The grey squares are equal in every picture, so two tabs differ only
            // in the coloured ones.
            p[0] = on ? b : 40, p[1] = on ? g : 40, p[2] = on ? r : 40, p[3] = 255;
        }
    return image;
}

}  // namespace

void buildViewerScene(GUIRoot* root, std::map<std::string, SmartReference<Control>>& named, const WatchValue& watch)
{
    CompoundScene& s = compoundScene();
    s.viewer = new TabbedPictureWindow();
    root->add(SmartReference<Control>(s.viewer.get()));
    s.viewer->setBounds(GUIRect(10, 10, 534, 410));
    s.viewer->add(TabbedPictureWindow::IVInput(viewerPicture(220, 40, 40), true), "Red", 0);
    s.viewer->add(TabbedPictureWindow::IVInput(viewerPicture(40, 200, 60), true), "Green", 0);
    s.viewer->add(TabbedPictureWindow::IVInput(viewerPicture(50, 90, 230), true), "Blue", 0);
    s.viewer->setTab(0);
    named["viewer"] = SmartReference<Control>(s.viewer.get());
    named["viewer_canvas"] = SmartReference<Control>(s.viewer->getSurface());
    named["viewer_tabs"] = SmartReference<Control>(s.viewer->getTabBar());
    // Reports a JSON object with the tab index, the tab labels and the values line. "ptr" and
    // "name" are added only while the viewer has a texture.
    watch("viewer", [] {
        const TabbedPictureWindow& viewer = *compoundScene().viewer;
        std::string out = "{\"tab\":" + std::to_string(viewer.getTab()) + ",\"tabs\":[";
        for (int i = 0; i < viewer.getTabBar()->getTabCount(); ++i)
            out += std::string(i ? ",\"" : "\"") + viewer.getTabBar()->getTab(i) + "\"";
        // The values line under the canvas (digits, commas and spaces only).
        out += "],\"values\":\"" + viewer.getDetailText(2) + "\"";
        // The detail line's name of the shown texture and the address it is made from,
        // which the script hashes again.
        if (TextureResource* texture = viewer.getTexture()) {
            const std::string details = viewer.getDetailText(0);
            // The marker is five characters long, so the name is everything after at + 5. Without
            // the marker the name is reported as an empty string.
            const size_t at = details.find("Ptr: ");
            out += ",\"ptr\":" + std::to_string(uint64_t(reinterpret_cast<uintptr_t>(&texture->getTexture()))) +
                   ",\"name\":\"" + (at == std::string::npos ? std::string() : details.substr(at + 5)) + "\"";
        }
        return out + "}";
    });
}

namespace {

// Makes a 4 x 4 texture of one opaque colour and gives it a tile number. Returns a null reference
// if the image or the texture can't be created.
SmartReference<TextureResource> canvasTile(uint32_t tile, uint8_t r, uint8_t g, uint8_t b)
{
    SmartReference<Image> image(Image::create(ImageDesc(4, 4, ImageFormat::RGBA8)));
    if (!image)
        return {};
    // 16 is the pixel count, 4 * 4. This format stores red first, unlike the pictures of the
    // viewer scene.
    for (int i = 0; i < 16; ++i) {
        uint8_t* p = image->getData() + i * 4;
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
    rux::TextureDesc desc;
    desc.width = desc.height = 4;
    desc.format = ImageFormat::RGBA8;
    SmartReference<TextureResource> texture = TextureResource::create(desc, image, TextureFlags::MipOneLevel, 0);
    if (texture)
        texture->setTile(tile);
    return texture;
}

}  // namespace

void buildCanvasScene(GUIRoot* root, std::map<std::string, SmartReference<Control>>& named, const WatchValue&)
{
    CompoundScene& s = compoundScene();
    s.canvas = new CanvasInputSurface();
    root->add(SmartReference<Control>(s.canvas.get()));
    s.canvas->setBounds(GUIRect(10, 10, 410, 410));
    s.canvas->setShowTileText(false);
    s.canvas->setShowTileBorder(false);
    s.canvas->setDisplaySet(
        TextureResourceSet::create(TextureResourceSet::TextureList{canvasTile(1001, 255, 0, 0), canvasTile(1012, 0, 0, 255)}));
    // Framing comes last, when the surface has both its bounds and the tiles to frame.
    s.canvas->frameAll();
    named["canvas"] = SmartReference<Control>(s.canvas.get());
}

void buildViewerDiffScene(GUIRoot* root, std::map<std::string, SmartReference<Control>>& named, const WatchValue& watch)
{
    buildViewerScene(root, named, watch);
    // Global keys (Left and Right held) reach the viewer as the editor hands them to its
    // windows.
    GUI::EditorHooks hooks = GUI::getEditorHooks();
    hooks.checkGlobalInput = [](const Input& input) {
        if (compoundScene().viewer)
            compoundScene().viewer->checkGlobalInput(input);
    };
    GUI::setEditorHooks(hooks);
    CompoundScene& s = compoundScene();
    // The order matters: the reference is taken from the current tab, so "Red" must be shown
    // first. Switching to "Green" afterwards leaves two different pictures to compare.
    s.viewer->setTab(0);
    s.viewer->setCurrentImageAsRef();
    s.viewer->setTab(1);
}

// The mode is set before the viewer is built, and it stays in the global preferences afterwards.
void buildViewerHeatScene(GUIRoot* root, std::map<std::string, SmartReference<Control>>& named, const WatchValue& watch)
{
    // The comparison's display mode is a preference the Diff panel's "Display" list sets.
    Preferences::Global.imageviewer_diffMode = 2;
    buildViewerDiffScene(root, named, watch);
}

void buildPerfScene(GUIRoot* root, std::map<std::string, SmartReference<Control>>& named, const WatchValue& watch)
{
    CompoundScene& s = compoundScene();
    // The window reads its interval from the preferences, as the program's does.
    if (const std::string path = Preferences::getPreferredPath(); !path.empty())
        Preferences::Global.load(path);
    // Frame times alternate between 20 and 40 ms, so the graph's columns can be told
    // apart on the screen (range 0-50: two fifths and four fifths of its height).
    PerfWindowHooks hooks;
    // The counter starts at 0 and is raised before the test, so the first call returns 0.020 and
    // the second 0.040. Being static, it carries on if the scene is built again.
    hooks.frameSeconds = [] {
        static int frames = 0;
        return ++frames % 2 ? 0.020 : 0.040;
    };
    // The hooks are installed before the window is constructed, so it never runs here with other
    // frame times.
    PerfWindow::setHooks(std::move(hooks));
    s.perf = new PerfWindow();
    root->add(SmartReference<Control>(s.perf.get()));
    s.perf->setBounds(GUIRect(10, 10, 360, 245));
    named["perf"] = SmartReference<Control>(s.perf.get());
    named["perf_interval"] = SmartReference<Control>(s.perf->intervalBox.get());
    named["perf_graph"] = SmartReference<Control>(s.perf->graph.get());
    watch("perf", [] { return std::to_string(compoundScene().perf->interval); });
}

// Only a run that built the performance scene writes preferences; the other scenes leave the file
// alone. Clearing `perf` also keeps a second call from saving again.
void compoundSceneQuit()
{
    CompoundScene& s = compoundScene();
    // Quitting writes the preferences like the program's File > Quit.
    if (s.perf) {
        const std::string path = Preferences::getPreferredPath();
        // An empty path is caught before save() is tried and ends in the same message as a failed
        // save.
        if (path.empty() || !Preferences::Global.save(path))
            std::fprintf(stderr, "preferences not written to %s\n", path.c_str());
        s.perf = nullptr;
    }
    s.viewer = nullptr;
    s.canvas = nullptr;
    s.curves = nullptr;
    s.explorer = nullptr;
    // Released after the explorer, which was given a plain pointer to this scene.
    s.scene = nullptr;
}

}  // namespace gallery
}  // namespace qorv
