// gui_gallery: fixed windows of named controls, for end-to-end tests of the GUI.
//
//   gui_gallery [--scene NAME] [--shot FILE.png]
//
// Scenes: "widgets" (button1, float1, int1, check1 and blank, an empty panel without
// frame art). Without --shot the scene opens in a desktop window and runs until SIGTERM,
// which hides the windows and quits. With --shot it renders one frame offscreen, writes
// it as PNG and exits.
//
// Standard output, one JSON object per line:
//   {"ready":true,"controls":{NAME:[x,y,w,h],...}}   after the first present (top-left
//                                                     pixels of the window or image)
//   {"ctl":NAME,"value":V}                          when a bound value changed
//   {"ctl":NAME,"cb":MEMBER}                        when a control's callback ran
//   {"hidden":true}                                 when the windows were hidden on quit
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Timer.h"
#include "app/UserKeys.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/TextBox.h"
#include "gui/UIFrameHeadless.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "platform/linux/LinuxApplication.h"
#include "platform/linux/UIFrameLinux.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Texture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace qorv {
namespace {

constexpr int32_t kWidth = 480, kHeight = 320;

struct Gallery {
    UIFrame* frame = nullptr;
    std::map<std::string, SmartReference<Control>> named;
    float floatValue = 1.5f;
    int intValue = 7;
    bool checkValue = false;
    // Last reported values, to print changes.
    float lastFloat = 1.5f;
    int lastInt = 7;
    bool lastCheck = false;
    bool drawn = false;
    bool announced = false;
};

Gallery sGallery;

void emit(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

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
    panel->setBounds(GUIRect(10, 10, kWidth - 10.0f, kHeight - 10.0f));
    SmartReference<Control> blankControl = sGallery.named["blank"];
    blankControl->setBounds(GUIRect(kWidth - 130.0f, 20, kWidth - 20.0f, 90));
    root->add(blankControl);
}

std::string controlsJson(float pixelsPerPoint, float viewHeight)
{
    std::string out = "{\"ready\":true,\"controls\":{";
    bool first = true;
    for (const auto& [name, control] : sGallery.named) {
        const GUIRect r = control->getWorldBounds();
        char buffer[160];
        std::snprintf(buffer, sizeof(buffer), "%s\"%s\":[%d,%d,%d,%d]", first ? "" : ",", name.c_str(),
                      int(std::lround(r.getX0() * pixelsPerPoint)), int(std::lround((viewHeight - r.getY1()) * pixelsPerPoint)),
                      int(std::lround(r.getWidth() * pixelsPerPoint)), int(std::lround(r.getHeight() * pixelsPerPoint)));
        out += buffer;
        first = false;
    }
    return out + "}}";
}

void reportValues()
{
    Gallery& g = sGallery;
    char buffer[128];
    if (g.floatValue != g.lastFloat) {
        g.lastFloat = g.floatValue;
        std::snprintf(buffer, sizeof(buffer), "{\"ctl\":\"float1\",\"value\":%g}", double(g.floatValue));
        emit(buffer);
    }
    if (g.intValue != g.lastInt) {
        g.lastInt = g.intValue;
        std::snprintf(buffer, sizeof(buffer), "{\"ctl\":\"int1\",\"value\":%d}", g.intValue);
        emit(buffer);
    }
    if (g.checkValue != g.lastCheck) {
        g.lastCheck = g.checkValue;
        emit(std::string("{\"ctl\":\"check1\",\"value\":") + (g.checkValue ? "true" : "false") + "}");
    }
}

void drawFrame(UIFrame* frame, float width, float height)
{
    rux::Mat::setMode(rux::Mat::PROJECTION);
    rux::Mat::loadOrtho(0.0f, width, 0.0f, height, -1.0f, 1.0f, 0.0f);
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::loadIdentity();
    GUIDraw::setPixelRatio(frame->getPointToPixelMultiplier());
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 1.0f);
    GUI::draw(frame->getGUI());
}

int shot(const char* path)
{
    UIFrameHeadlessPlatform desktop;
    UIFrame::setPlatform(&desktop);
    if (!RenderDevice::boot(false, false)) {
        std::fprintf(stderr, "gui_gallery: no graphics device\n");
        return 1;
    }
    UIFrameDesc desc;
    desc.width = kWidth;
    desc.height = kHeight;
    desc.frameBar = false;
    UIFrame* frame = UIFrame::create(desc);
    UIFrame::updateAll();
    buildWidgets(frame->getRoot());

    rux::TextureDesc d;
    d.width = kWidth;
    d.height = kHeight;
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
    rux::Render::setViewRect(rux::Rect{0, 0, uint32_t(kWidth), uint32_t(kHeight)});
    rux::Render::setScissorRect(rux::Rect{0, 0, uint32_t(kWidth), uint32_t(kHeight)});
    drawFrame(frame, float(kWidth), float(kHeight));
    SmartReference<Image> image(Image::create(ImageDesc(kWidth, kHeight, ImageFormat::BGRA8)));
    if (!image || !rux::Render::copyOutputToMemory(image->getData(), rux::Rect{0, 0, uint32_t(kWidth), uint32_t(kHeight)}, 0) ||
        !ImageLoader::writeFile(image.get(), path)) {
        std::fprintf(stderr, "gui_gallery: cannot write %s\n", path);
        return 1;
    }
    rux::Render::setOutput(nullptr);
    emit(controlsJson(1.0f, float(kHeight)));
    UIFrame::destroyAll();
    GUIDraw::destroy();
    RenderDevice::release();
    return 0;
}

[[noreturn]] void run()
{
    using platform::LinuxApplication;
    platform::Program hooks;
    hooks.init = [] {
        AppClock::init();
        UserKeys::loadDefaultHotkeys();
        UIFrameDesc desc;
        desc.x = 100;
        desc.y = 100;
        desc.width = kWidth;
        desc.height = kHeight;
        desc.frameBar = false;
        sGallery.frame = UIFrame::create(desc);
        UIFrame::updateAll();
        buildWidgets(sGallery.frame->getRoot());
    };
    hooks.update = [] {
        AppClock::tick(0.1f);
        if (sGallery.drawn && !sGallery.announced && sGallery.frame) {
            sGallery.announced = true;
            emit(controlsJson(sGallery.frame->getPointToPixelMultiplier(), float(sGallery.frame->getViewHeight())));
        }
        UIFrame::updateAll();
        reportValues();
    };
    hooks.draw = [](UIFrame* frame) {
        drawFrame(frame, float(frame->getViewWidth()), float(frame->getViewHeight()));
        if (frame == sGallery.frame)
            sGallery.drawn = true;
    };
    hooks.quit = [](int32_t status, bool) {
        UIFrame::destroyAll();
        GUIDraw::destroy();
        std::fflush(stdout);
        std::exit(status);
    };
    hooks.quitCommand = [] {
        for (UIFrame* frame : UIFrame::getFrames())
            frame->setHidden(true);
        emit("{\"hidden\":true}");
        UIFrame::destroyAll();
        GUIDraw::destroy();
        std::exit(0);
    };
    platform::setProgram(hooks);
    UIFrame::setPlatform(platform::framePlatform());
    UIFrame::boot();
    if (!RenderDevice::boot(false, false)) {
        std::fprintf(stderr, "gui_gallery: no graphics device\n");
        std::exit(1);
    }
    LinuxApplication::run();
}

}  // namespace
}  // namespace qorv

int main(int argc, char** argv)
{
    using namespace qorv;
    // Standard output carries the JSON lines only.
    const char* logArgs[] = {"gui_gallery", "-log-none"};
    Log::boot(2, logArgs);
    platform::LinuxApplication::prepareProcess();
    std::string scene = "widgets";
    const char* shotPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scene") == 0 && i + 1 < argc)
            scene = argv[++i];
        else if (std::strcmp(argv[i], "--shot") == 0 && i + 1 < argc)
            shotPath = argv[++i];
        else {
            std::fprintf(stderr, "usage: gui_gallery [--scene widgets] [--shot FILE.png]\n");
            return 1;
        }
    }
    if (scene != "widgets") {
        std::fprintf(stderr, "gui_gallery: unknown scene %s\n", scene.c_str());
        return 1;
    }
    // data/ is beside the program's share folder, as for lantrix.
    std::string folder;
    if (FileSystem::getExecutableDirectory(folder)) {
        const std::string app = folder + "/../share/lantrix";
        if (FileSystem::fileExists((app + "/data/gui/font/segoeui.slug").c_str()))
            FileSystem::setAppDirectory(app.c_str());
    }
    if (shotPath)
        return shot(shotPath);
    run();
}
