// gui_gallery: fixed windows of named controls, for end-to-end tests of the GUI.
//
//   gui_gallery [--scene NAME] [--workspace NAME] [--shot FILE.png]
//
// Scenes: "widgets" (button1, float1, int1, check1 and blank, an empty panel without
// frame art; slider_log2, spin1, swatch1, dct1, tip1, drag1 (a drag source nothing
// accepts), refuse1 (a plain area) and menubar1) and "menu40" (a small window at the
// screen's top-left holding menu40btn, which opens a 40-item menu at its bottom-left
// corner), "dock" (the editor's workspace NAME on a real dock, see scenes_dock.cpp) and
// "explorer", "curve", "viewer" and "perf" (the property explorer over a small scene, the
// curve window, the image viewer, the performance window; see scenes_compound.cpp), "canvas"
// (a UDIM canvas), "viewerdiff" and "viewerheat" (the viewer
// comparing two pictures),
// "picker" (colour and grayscale wells with their pickers), "popup" (pop-ups that close
// or stay on focus loss), "brusheditor" (the brush editor over a tool palette; see
// scenes_brush.cpp).
// Without --shot the scene opens in a desktop window and runs until SIGTERM,
// which hides the windows and quits. With --shot it renders one frame offscreen, writes
// it as PNG and exits. Warnings and errors go to log.txt in the per-user folder, as
// lantrix writes it.
//
// Standard output, one JSON object per line:
//   {"ready":true,"controls":{NAME:[x,y,w,h],...}}   after the first present (top-left
//                                                     pixels of the root window, so
//                                                     outside programs can click them;
//                                                     of the image with --shot); a menu
//                                                     bar's captions as "NAME:CAPTION"
//   {"ctl":NAME,"value":V}                          when a bound value changed
//   {"ctl":NAME,"cb":MEMBER}                        when a control's callback ran
//   {"ctl":"hover","value":NAME}                    when the named control under the
//                                                     pointer changed ("" for none)
//   {"ctl":"menu","value":{CAPTION:[x,y,w,h],...}}  when the open menus' items changed
//                                                     (root pixels; {} for none open)
//   {"hidden":true}                                 when the windows were hidden on quit
//   {"windows":N}                                   when the number of open frames changed
//   {"dock":{...}}                                  when the dock scene's layout changed
#include "app/Preferences.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Timer.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/DoubleClickText.h"
#include "gui/DragDrop.h"
#include "gui/FocusedWindow.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/ImageBox.h"
#include "gui/Menu.h"
#include "gui/PickerWindow.h"
#include "gui/MenuBar.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "gui/UIFrameHeadless.h"
#include "gui/e2e/E2EReport.h"
#include "gui/e2e/E2EWindow.h"
#include "gui/gallery/scenes_brush.h"
#include "gui/gallery/scenes_compound.h"
#include "gui/gallery/scenes_dock.h"
#include "gui/gallery/scenes_shell.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "platform/linux/frames/LinuxApplication.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Texture.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace qorv {
namespace {

constexpr int32_t kWidth = 760, kHeight = 420;
constexpr int32_t kMenu40Width = 140, kMenu40Height = 40;
constexpr int32_t kDockWidth = 1200, kDockHeight = 720;
constexpr int32_t kBrushWidth = 380, kBrushHeight = 740;

// A value the gallery reports whenever its printed form changes.
struct Watch {
    std::string name;
    std::function<std::string()> value;
    std::string last;
};

struct Gallery {
    UIFrame* frame = nullptr;
    std::string scene = "widgets";
    std::map<std::string, SmartReference<Control>> named;
    std::vector<Watch> watches;
    float floatValue = 1.5f;
    int intValue = 7;
    bool checkValue = false;
    float sliderValue = 0.0f;
    float spinValue = 0.0f;
    float swatchValue[3] = {0.2159f, 0.2159f, 0.2159f};
    SmartReference<Menu> menu40;
    size_t frameCount = 0;
    bool drawn = false;
    bool announced = false;
};

Gallery sGallery;

using e2e::emit;

void callbackRan(const char* name, const char* member)
{
    emit(std::string("{\"ctl\":\"") + name + "\",\"cb\":\"" + member + "\"}");
}

template <typename T>
T* named(const char* name, T* control)
{
    control->setText(control->getText()[0] ? control->getText() : "");
    sGallery.named[name] = SmartReference<Control>(control);
    return control;
}

std::string number(float v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%g", double(v));
    return buffer;
}

void watch(const char* name, std::function<std::string()> value)
{
    sGallery.watches.push_back(Watch{name, value, value()});
}

// A grey block that can be dragged; nothing in the gallery accepts what it hands out.
class DragSource : public Control {
public:
    bool isDraggable(float, float) const override { return true; }
    SmartReference<DragPayload> getDragPayload(float, float) override
    {
        SmartReference<DragPayload> payload(new DragPayload());
        payload->onAccepted = [] { callbackRan("drag1", "onAccepted"); };
        payload->onRefused = [] { callbackRan("drag1", "onRefused"); };
        return payload;
    }
    void drawSelf() const override
    {
        GUIRect r = getBounds();
        r.setColor(0.25f, 0.3f, 0.45f, 1.0f);
        GUIDraw::begin(nullptr);
        GUIDraw::rect(r);
        GUIDraw::end();
    }
};

// A plain area: drops land on it and are refused.
class PlainArea : public Control {
public:
    void drawSelf() const override
    {
        GUIRect r = getBounds();
        r.setColor(0.12f, 0.12f, 0.12f, 1.0f);
        GUIDraw::begin(nullptr);
        GUIDraw::rect(r);
        GUIDraw::end();
    }
};

template <typename T>
T* place(GUIRoot* root, const char* name, T* control, const GUIRect& bounds)
{
    named(name, control);
    root->add(SmartReference<Control>(control));
    control->setBounds(bounds);
    return control;
}

void buildWidgets(GUIRoot* root)
{
    SmartReference<AutoWindow> panel(new AutoWindow("widgets"));
    panel->setVisibleFrame(true);
    panel->setPadding(12, 12, 8, 8);

    auto* button = named("button1", new Button("Press me"));
    button->callback = [] { callbackRan("button1", "callback"); };
    panel->addElement(SmartReference<Control>(button));
    panel->addReturn();

    auto* f = named("float1", new TextBox());
    f->setFixedWidth(120);
    f->trackValue(sGallery.floatValue);
    f->changeCallback = [] { callbackRan("float1", "changeCallback"); };
    panel->addElement(SmartReference<Control>(f));
    panel->addReturn();

    auto* i = named("int1", new TextBox());
    i->setFixedWidth(120);
    i->trackValue(sGallery.intValue);
    i->changeCallback = [] { callbackRan("int1", "changeCallback"); };
    panel->addElement(SmartReference<Control>(i));
    panel->addReturn();

    auto* check = named("check1", new CheckBox("Check me"));
    check->trackValue(sGallery.checkValue);
    check->callback = [] { callbackRan("check1", "callback"); };
    panel->addElement(SmartReference<Control>(check));
    panel->addReturn();

    // An empty window with its frame off (its background shows).
    named("blank", new AutoWindow("blank"))->setVisibleFrame(false);
    root->add(panel);
    panel->setBounds(GUIRect(10, 10, 370, 380));
    SmartReference<Control> blankControl = sGallery.named["blank"];
    blankControl->setBounds(GUIRect(250, 20, 360, 90));
    root->add(blankControl);

    auto* slider = place(root, "slider_log2", new Slider(""), GUIRect(390, 340, 590, 360));
    slider->setRange(0.0f, 1.0f);
    slider->setLogScale(2.0f);
    slider->trackValue(sGallery.sliderValue);

    auto* spinner = place(root, "spin1", new Spinner(""), GUIRect(390, 296, 402, 316));
    spinner->setIncrement(1.0f);
    spinner->setDrag(0.1f, true);
    spinner->trackValue(sGallery.spinValue);

    auto* swatch = place(root, "swatch1", new ColorPicker(""), GUIRect(390, 250, 450, 270));
    swatch->trackColor(sGallery.swatchValue);

    auto* dct = place(root, "dct1", new DoubleClickText("Double-click me"), GUIRect(470, 250, 620, 270));
    dct->onClick = [] { callbackRan("dct1", "onClick"); };
    dct->onEditDone = [] { callbackRan("dct1", "onEditDone"); };

    place(root, "tip1", new Button("Undock"), GUIRect(390, 200, 470, 222))->setTooltip("windowstack_undock", false);
    place(root, "drag1", new DragSource(), GUIRect(390, 110, 470, 160));
    place(root, "refuse1", new PlainArea(), GUIRect(560, 40, 740, 170));

    auto* bar = place(root, "menubar1", new MenuBar(), GUIRect(390, 392, 750, 414));
    for (const char* caption : {"File", "Edit", "View"}) {
        Menu* m = bar->addMenu(caption);
        for (const char* item : {"First", "Second", "Third"})
            m->addItem(item);
    }

    watch("float1", [] { return number(sGallery.floatValue); });
    watch("int1", [] { return std::to_string(sGallery.intValue); });
    watch("check1", [] { return std::string(sGallery.checkValue ? "true" : "false"); });
    watch("slider_log2", [] { return number(sGallery.sliderValue); });
    watch("spin1", [] { return number(sGallery.spinValue); });
    watch("swatch1", [] {
        const float* c = sGallery.swatchValue;
        return "[" + number(c[0]) + "," + number(c[1]) + "," + number(c[2]) + "]";
    });
}

// One plain button; its press opens a 40-item menu with the menu's top-left corner at
// the button's bottom-left corner.
void buildMenu40(GUIRoot* root)
{
    auto* button = place(root, "menu40btn", new Button("Forty"), GUIRect(4, 4, kMenu40Width - 4.0f, kMenu40Height - 4.0f));
    sGallery.menu40 = new Menu();
    for (int i = 1; i <= 40; ++i)
        sGallery.menu40->addItem(("Item " + std::to_string(i)).c_str());
    button->callback = [button] {
        float x = 0.0f, y = 0.0f;
        button->makeWorldSpace(x, y);
        int32_t sx = int32_t(x), sy = int32_t(y);
        if (UIFrame* frame = button->getFrame())
            frame->convertWorldToFrameCoords(sx, sy);
        sGallery.menu40->moveTo(float(sx), float(sy));
        callbackRan("menu40btn", "callback");
    };
}

// A colour well ("picker_well") with the colour picker open on it ("picker") in the same
// frame, and a grayscale well ("picker_graywell") with the grayscale picker beside it;
// the wells' colours are the watched values.
float sPickerWellColor[3] = {0.2f, 0.5f, 0.8f};
float sPickerGrayColor[3] = {0.3f, 0.3f, 0.3f};
void buildPicker(GUIRoot* root)
{
    auto* well = place(root, "picker_well", new ColorPicker(""), GUIRect(10, 380, 70, 400));
    well->trackColor(sPickerWellColor);
    PickerWindow* window = PickerWindow::allocColorPickerWindow();
    place(root, "picker", window, GUIRect(100, 40, 600, 345));
    PickerWindow::pickerShow(well);
    // The picker's own controls by name, for the script to type into and press.
    sGallery.named["picker_hex"] = SmartReference<Control>(window->hexBox.get());
    sGallery.named["picker_ok"] = SmartReference<Control>(window->okButton.get());
    sGallery.named["picker_cancel"] = SmartReference<Control>(window->cancelButton.get());
    sGallery.named["picker_save"] = SmartReference<Control>(window->saveButton.get());
    sGallery.named["picker_similar"] = SmartReference<Control>(window->similarButton.get());
    // The boxes the script measures on the screen.
    sGallery.named["picker_square"] = SmartReference<Control>(window->square.get());
    sGallery.named["picker_huebar"] = SmartReference<Control>(window->hueBar.get());
    sGallery.named["picker_current"] = SmartReference<Control>(window->currentBox.get());
    for (int i = 0; i < PickerColorModel::kVariationCount; ++i)
        sGallery.named["picker_var" + std::to_string(i)] = SmartReference<Control>(window->variationBoxes[i].get());
    // A grayscale well with its own picker beside the colour one.
    auto* grayWell = place(root, "picker_graywell", new ColorPicker(""), GUIRect(10, 410, 70, 430));
    grayWell->setGrayscale(true);
    grayWell->trackColor(sPickerGrayColor);
    PickerWindow* grayWindow = PickerWindow::allocGrayscalePickerWindow();
    place(root, "picker_gray", grayWindow, GUIRect(620, 40, 846, 293));
    sGallery.named["picker_grayblocks"] = SmartReference<Control>(grayWindow->grayBlocks.get());
    watch("picker_graywell", [] { return number(sPickerGrayColor[0]); });
    // Saved colours go to the per-user preferences file, so the run starts from it.
    if (const std::string path = Preferences::getPreferredPath(); !path.empty())
        Preferences::Global.load(path);
    watch("picker_well", [] {
        const float* c = sPickerWellColor;
        return "[" + number(c[0]) + "," + number(c[1]) + "," + number(c[2]) + "]";
    });
    // What the picker works from and shows: its display HSV, entries, variation seed and
    // the variations' display colours (the script recomputes them).
    watch("picker_model", [window] {
        const PickerHSV& hsv = window->getHSV();
        const PickerEntries& e = window->getEntries();
        std::string out = "{\"hsv\":[" + number(hsv.hue) + "," + number(hsv.saturation) + "," + number(hsv.value) +
                          "],\"entries\":[" + std::to_string(e.red) + "," + std::to_string(e.green) + "," +
                          std::to_string(e.blue) + "," + std::to_string(e.hue) + "," + std::to_string(e.saturation) +
                          "," + std::to_string(e.value) + "," + std::to_string(e.hex) + "],\"seed\":" +
                          std::to_string(window->getVariationSeed()) + ",\"variations\":[";
        for (int i = 0; i < PickerColorModel::kVariationCount; ++i) {
            const float* c = window->getVariations()[i];
            out += std::string(i ? "," : "") + "[" + number(c[0]) + "," + number(c[1]) + "," + number(c[2]) + "]";
        }
        return out + "]}";
    });
    // Which window edits a well: its title while a well is active, else "".
    watch("picker_open", [window, grayWindow] {
        const ColorPicker* active = PickerWindow::getActiveSwatch();
        if (!active)
            return std::string("\"\"");
        return "\"" + std::string((active->getGrayscale() ? grayWindow : window)->getText()) + "\"";
    });
}

// Two buttons that open a pop-up under themselves: "popup_open" one that goes away when
// its frame loses the focus, "popup_keep" one with selfDestruct off that only counts the
// frames it spent without the focus. The value is {"open": bool, "lost": frames}.
SmartReference<FocusedWindow> sPopup;
int sPopupLostFrames = 0;
void buildPopup(GUIRoot* root)
{
    sPopup = new FocusedWindow();
    sPopup->setVisibleFrame(true);
    sPopup->emplaceElement<Text>("A pop-up with a border of one point");
    sPopup->onFocusLost = [] { ++sPopupLostFrames; };
    auto* open = place(root, "popup_open", new Button("Pop-up"), GUIRect(10, 360, 130, 380));
    auto* keep = place(root, "popup_keep", new Button("Pop-up, kept"), GUIRect(150, 360, 270, 380));
    open->callback = [open] {
        sPopup->setSelfDestruct(true);
        sPopup->open(open, 0.0f, 0.0f, 1.0f, 1.0f);
    };
    keep->callback = [keep] {
        sPopup->setSelfDestruct(false);
        sPopup->open(keep, 0.0f, 0.0f, 1.0f, 1.0f);
    };
    // A plain area of the main window to click on.
    place(root, "popup_main", new PlainArea(), GUIRect(10, 10, 400, 300));
    // Its content size in points (the frame adds the border on each side).
    watch("popup", [] {
        float w = 0, h = 0;
        bool sx = false, sy = false;
        sPopup->getDesiredSize(w, h, sx, sy);
        return std::string("{\"open\":") + (sPopup->isOpen() ? "true" : "false") + ",\"lost\":" +
               std::to_string(sPopupLostFrames) + ",\"size\":[" + number(std::ceil(w)) + "," + number(std::ceil(h)) +
               "]}";
    });
}

// The shell windows' scenes (prefs, console, profiler, shaderdebug) live in their own file.
std::string sShellScene;
void buildShell(GUIRoot* root)
{
    gallery::buildShellScene(sShellScene, root, sGallery.named);
}

// The docking scene lives in its own file.
void buildDock(GUIRoot* root) { gallery::buildDockScene(root, sGallery.named); }

// The compound widgets' scenes live in their own file.
void buildExplorer(GUIRoot* root)
{
    gallery::buildExplorerScene(root, sGallery.named, [](const char* name, std::function<std::string()> value) {
        watch(name, std::move(value));
    });
}

void buildCurve(GUIRoot* root)
{
    gallery::buildCurveScene(root, sGallery.named, [](const char* name, std::function<std::string()> value) {
        watch(name, std::move(value));
    });
}

void buildViewer(GUIRoot* root)
{
    gallery::buildViewerScene(root, sGallery.named, [](const char* name, std::function<std::string()> value) {
        watch(name, std::move(value));
    });
}

void buildViewerDiff(GUIRoot* root)
{
    gallery::buildViewerDiffScene(root, sGallery.named, [](const char* name, std::function<std::string()> value) {
        watch(name, std::move(value));
    });
}

void buildViewerHeat(GUIRoot* root)
{
    gallery::buildViewerHeatScene(root, sGallery.named, [](const char* name, std::function<std::string()> value) {
        watch(name, std::move(value));
    });
}

void buildCanvas(GUIRoot* root)
{
    gallery::buildCanvasScene(root, sGallery.named, [](const char* name, std::function<std::string()> value) {
        watch(name, std::move(value));
    });
}

void buildPerf(GUIRoot* root)
{
    gallery::buildPerfScene(root, sGallery.named, [](const char* name, std::function<std::string()> value) {
        watch(name, std::move(value));
    });
}

void buildBrushEditor(GUIRoot* root)
{
    gallery::buildBrushEditorScene(root, sGallery.named, [](const char* name, std::function<std::string()> value) {
        watch(name, std::move(value));
    });
}

// The scenes by name; a scene builds its controls into the root of its frame.
struct GalleryScene {
    const char* name;
    void (*build)(GUIRoot* root);
    int32_t width, height;
    bool topLeft;  // the frame at the screen's top-left corner (else at (100, 100))
};
const GalleryScene kScenes[] = {
    {"widgets", &buildWidgets, kWidth, kHeight, false},
    {"menu40", &buildMenu40, kMenu40Width, kMenu40Height, true},
    // Shell scenes take their sizes from gallery::sceneSize.
    {"prefs", &buildShell, kWidth, kHeight, false},
    {"console", &buildShell, kWidth, kHeight, false},
    {"profiler", &buildShell, kWidth, kHeight, false},
    {"shaderdebug", &buildShell, kWidth, kHeight, false},
    {"dock", &buildDock, kDockWidth, kDockHeight, false},
    {"picker", &buildPicker, kWidth, kHeight, false},
    {"explorer", &buildExplorer, kWidth, kHeight, false},
    {"curve", &buildCurve, kWidth, kHeight, false},
    {"viewer", &buildViewer, kWidth, kHeight, false},
    {"perf", &buildPerf, kWidth, kHeight, false},
    {"canvas", &buildCanvas, kWidth, kHeight, false},
    {"viewerdiff", &buildViewerDiff, kWidth, kHeight, false},
    {"viewerheat", &buildViewerHeat, kWidth, kHeight, false},
    {"popup", &buildPopup, kWidth, kHeight, false},
    {"brusheditor", &buildBrushEditor, kBrushWidth, kBrushHeight, false},
};

const GalleryScene* findScene(const std::string& name)
{
    for (const GalleryScene& scene : kScenes)
        if (name == scene.name)
            return &scene;
    return nullptr;
}

// Each control's rectangle in top-left pixels: of the root window when onRoot (every
// frame placed where the desktop has it), else of its frame's view (the shot's image).
// Controls outside every frame count as the main frame's.
std::string controlsJson(const UIFrame* mainFrame, bool onRoot)
{
    std::string out = "{\"ready\":true,\"controls\":{";
    bool first = true;
    auto add = [&](const std::string& name, const UIFrame* frame, const GUIRect& r) {
        const float pixelsPerPoint = onRoot ? frame->getPointToPixelMultiplier() : 1.0f;
        const float viewHeight = float(frame->getViewHeight());
        int32_t originX = 0, originY = 0;
        if (onRoot)
            e2e::rootOrigin(frame, originX, originY);
        char buffer[160];
        std::snprintf(buffer, sizeof(buffer), "%s\"%s\":[%d,%d,%d,%d]", first ? "" : ",", name.c_str(),
                      originX + int(std::lround(r.getX0() * pixelsPerPoint)),
                      originY + int(std::lround((viewHeight - r.getY1()) * pixelsPerPoint)),
                      int(std::lround(r.getWidth() * pixelsPerPoint)), int(std::lround(r.getHeight() * pixelsPerPoint)));
        out += buffer;
        first = false;
    };
    for (const auto& [name, control] : sGallery.named) {
        const UIFrame* frame = control->getFrame() ? control->getFrame() : mainFrame;
        const GUIRect r = control->getWorldBounds();
        add(name, frame, r);
        // A menu bar's captions are cells of the bar, not controls: each is listed as
        // "BAR:CAPTION", so a click on a caption follows the font's widths.
        if (const auto* bar = dynamic_cast<const MenuBar*>(control.get()))
            for (const MenuBar::MenuRef& cell : bar->getMenus())
                add(name + ":" + cell.menu->getText(), frame,
                    GUIRect(r.getX0() + cell.x, r.getY0(), r.getX0() + cell.x + cell.width, r.getY1()));
    }
    return out + "}}";
}

void reportValues()
{
    for (Watch& w : sGallery.watches) {
        const std::string now = w.value();
        if (now != w.last) {
            w.last = now;
            emit("{\"ctl\":\"" + w.name + "\",\"value\":" + now + "}");
        }
    }
    const size_t frames = UIFrame::getFrames().size();
    if (frames != sGallery.frameCount) {
        sGallery.frameCount = frames;
        emit("{\"windows\":" + std::to_string(frames) + "}");
    }
}

int shot(const GalleryScene& scene, const char* path)
{
    UIFrameHeadlessPlatform desktop;
    UIFrame::setPlatform(&desktop);
    if (!RenderDevice::boot(false, false)) {
        std::fprintf(stderr, "gui_gallery: no graphics device\n");
        return 1;
    }
    const int32_t width = scene.width, height = scene.height;
    UIFrameDesc desc;
    desc.width = width;
    desc.height = height;
    desc.frameBar = false;
    UIFrame* frame = UIFrame::create(desc);
    UIFrame::updateAll();
    scene.build(frame->getRoot());

    rux::TextureDesc d;
    d.width = uint16_t(width);
    d.height = uint16_t(height);
    d.format = rux::PIXEL_FORMAT_BGRA8;
    // The desktop's swapchain images are sRGB: the GUI writes linear colours and the
    // target encodes them. A plain 8-bit target would keep the linear values (a very
    // dark picture); the same sRGB target makes the shot look like the window.
    d.sRGB = true;
    d.renderTarget = true;
    d.global = false;
    rux::Texture target;
    rux::Output output;
    if (!target.create(d) || !output.create(&target, nullptr))
        return 1;
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(rux::Rect{0, 0, uint32_t(width), uint32_t(height)});
    rux::Render::setScissorRect(rux::Rect{0, 0, uint32_t(width), uint32_t(height)});
    e2e::drawGui(frame, float(width), float(height), 0.0f);
    SmartReference<Image> image(Image::create(ImageDesc(width, height, ImageFormat::BGRA8)));
    if (!image || !rux::Render::copyOutputToMemory(image->getData(), rux::Rect{0, 0, uint32_t(width), uint32_t(height)}, 0) ||
        !ImageLoader::writeFile(image.get(), path)) {
        std::fprintf(stderr, "gui_gallery: cannot write %s\n", path);
        return 1;
    }
    rux::Render::setOutput(nullptr);
    emit(controlsJson(frame, false));
    sGallery.named.clear();
    sGallery.menu40 = nullptr;
    sPopup = nullptr;
    UIFrame::destroyAll();
    GUIDraw::destroy();
    RenderDevice::release();
    return 0;
}

const GalleryScene* sScene = nullptr;

// The named control the GUI has under the pointer (or the named control holding it), ""
// for none. It changes only when a frame of the program sees the pointer there: a
// window still on the screen over the control (a pop-up closing, a window manager's
// frame) takes the pointer first, and a click made then never reaches the control.
std::string hoveredName()
{
    const SmartReference<Control> over = GUI::getMouseOver();
    for (const Control* c = over.get(); c; c = c->getParent())
        for (const auto& [name, control] : sGallery.named)
            if (control.get() == c)
                return "\"" + name + "\"";
    return "\"\"";
}

// The items of the open menus (context menus, a bar's menu) by caption, where they show:
// scripts press an item where the menu lays it out.
std::string openMenuItems()
{
    std::string out;
    for (const Menu* menu : e2e::openMenus())
        for (const e2e::MenuItemRect& item : e2e::menuItemRects(*menu))
            out += (out.empty() ? "" : ",") + e2e::quoted(item.caption) + ":" + item.rect;
    return "{" + out + "}";
}

[[noreturn]] void run(const GalleryScene& scene)
{
    platform::Program hooks;
    sScene = &scene;
    hooks.init = [] {
        sGallery.frame = e2e::openFrame(sScene->width, sScene->height, sScene->topLeft);
        sScene->build(sGallery.frame->getRoot());
        watch("hover", hoveredName);
        watch("menu", openMenuItems);
    };
    hooks.update = [] {
        AppClock::tick(0.1f);
        if (sGallery.drawn && !sGallery.announced && sGallery.frame) {
            sGallery.announced = true;
            emit(controlsJson(sGallery.frame, true));
        }
        UIFrame::updateAll();
        gallery::shellSceneTick();
        gallery::dockSceneTick();
        reportValues();
    };
    hooks.draw = [](UIFrame* frame) {
        e2e::drawGui(frame, 0.0f);
        if (frame == sGallery.frame)
            sGallery.drawn = true;
    };
    hooks.quit = [](int32_t status, bool) {
        sGallery.named.clear();
        sGallery.menu40 = nullptr;
        sPopup = nullptr;
        UIFrame::destroyAll();
        GUIDraw::destroy();
        std::fflush(stdout);
        std::exit(status);
    };
    hooks.quitCommand = [] {
        gallery::shellSceneQuit();
        gallery::compoundSceneQuit();
        gallery::brushSceneQuit();
        if (std::string(sScene->name) == "dock")
            gallery::dockSceneQuit();
        for (UIFrame* frame : UIFrame::getFrames())
            frame->setHidden(true);
        emit("{\"hidden\":true}");
        sGallery.named.clear();
        sGallery.menu40 = nullptr;
        sPopup = nullptr;
        UIFrame::destroyAll();
        GUIDraw::destroy();
        std::exit(0);
    };
    e2e::run(hooks, "gui_gallery");
}

}  // namespace
}  // namespace qorv

int main(int argc, char** argv)
{
    using namespace qorv;
    // Standard output carries the JSON lines, and warnings and errors (which the tests
    // skip); log.txt in the per-user folder gets the same, as lantrix writes it.
    const char* logArgs[] = {"gui_gallery", "-log-warn"};
    Log::boot(2, logArgs);
    std::string userFolder;
    if (FileSystem::getUserDirectory(userFolder, FileSystem::AppDirectoryName) &&
        FileSystem::createFolder(userFolder.c_str()))
        Log::setFileOut((userFolder + "/log.txt").c_str());
    platform::LinuxApplication::prepareProcess();
    std::string scene = "widgets";
    const char* shotPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scene") == 0 && i + 1 < argc)
            scene = argv[++i];
        else if (std::strcmp(argv[i], "--shot") == 0 && i + 1 < argc)
            shotPath = argv[++i];
        else if (std::strcmp(argv[i], "--workspace") == 0 && i + 1 < argc)
            gallery::setDockWorkspace(argv[++i]);
        else {
            std::fprintf(stderr, "usage: gui_gallery [--scene widgets|menu40|prefs|console|profiler|shaderdebug|dock|picker|explorer|curve|viewer|viewerdiff|viewerheat|perf|canvas|popup|brusheditor] [--workspace NAME] [--shot FILE.png]\n");
            return 1;
        }
    }
    const GalleryScene* found = findScene(scene);
    if (!found) {
        std::fprintf(stderr, "gui_gallery: unknown scene %s\n", scene.c_str());
        return 1;
    }
    static GalleryScene chosenScene = *found;
    const GalleryScene* chosen = &chosenScene;
    sShellScene = scene;
    gallery::sceneSize(scene, chosenScene.width, chosenScene.height);
    // data/ is beside the program's share folder, as for lantrix.
    std::string folder;
    if (FileSystem::getExecutableDirectory(folder)) {
        const std::string app = folder + "/../share/lantrix";
        if (FileSystem::fileExists((app + "/data/gui/font/segoeui.slug").c_str()))
            FileSystem::setAppDirectory(app.c_str());
    }
    if (shotPath)
        return shot(*chosen, shotPath);
    run(*chosen);
}
