// The "Output" drawer of the render settings panel: the image and video outputs with
// their path, size (a doubling spinner and presets), format, samples, transparency,
// the current method's denoiser and the buttons that render and open the output
// folder. Every control edits the output directly.

#include "scene/RenderSceneObject.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"

#include <algorithm>
#include <cmath>

namespace qorv {

// Open states of the Image and Video drawers. They are static, so the panels of different render
// objects share them.
bool RenderSceneObject::sStillOpen = true;
bool RenderSceneObject::sVideoOpen = true;
// Null until something installs it; the render button checks for that and logs a warning instead.
void (*RenderSceneObject::RenderHook)(RenderSceneObject& render, bool openAfter, bool askPath,
                                      uint32_t method) = nullptr;
// A false return or a zero side makes applyResolutionPreset give up and keep the old size.
bool (*RenderSceneObject::CurrentViewportSizeHook)(uint32_t& width, uint32_t& height) = nullptr;

namespace {

// Index 0 stands for "Match Viewport"; a width of -1 is a separator.
const struct {
    // A row's index is also its item's index in the preset list, so a separator takes a row here:
    // item 2 is 1280 x 720 and item 3 is 1920 x 1080. Row 0 must stay first, as
    // applyResolutionPreset tests for it.
    int width, height;
} kOutputPanelResolutions[] = {{0, 0},       {-1, -1},     {1280, 720},  {1920, 1080}, {2560, 1440},
                               {3840, 2160}, {7680, 4320}, {-1, -1},     {800, 600},   {1024, 768},
                               {1280, 1024}, {1600, 1200}, {2560, 2048}};
constexpr int kOutputPanelPresetCount = int(std::size(kOutputPanelResolutions));

// A doubling spinner dragged far would overflow the size; nothing renders past this.
constexpr double kOutputPanelMaxSize = 65536.0;

// The output's size when its size spinner was last pressed: image, then video.
float gOutputPanelSpinnerTemp[2][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};

// The order matters: item 0 is format 10 and item 1 is format 11, by the arithmetic in
// videoFormatToItem and videoItemToFormat.
const char* const kOutputPanelVideoItems[] = {"MP4 Lossless", "MPEG4"};
constexpr int kOutputPanelImageFormats = 7;  // "JPEG" to "EXR (32-bit)"

// The tooltips that differ between the two outputs, which lets placeOutputUI build both panels
// with the same code. The tables below are filled by position, so a new field has to go into the
// same place in both.
struct OutputPanelTooltips {
    const char* path;
    const char* browse;
    const char* size;
    const char* width;
    const char* x;  // the "x" between width and height; null for none
    const char* height;
    const char* format;
    const char* transparency;
    const char* render;
    const char* open;
};

const OutputPanelTooltips kOutputPanelImageTips = {
    "capture_image_path",   "capture_image_browse",   "capture_image_size",
    "capture_image_width",  "capture_image_height",   "capture_image_height",
    "capture_image_format", "capture_image_transparency", "rendersceneobject_render_image",
    "rendersceneobject_open_image_location"};
const OutputPanelTooltips kOutputPanelVideoTips = {
    "capture_video_path",   "capture_video_browse",   "capture_video_size",
    "capture_video_width",  nullptr,                  "capture_video_height",
    "capture_video_format", "capture_video_transparency", "rendersceneobject_render_video",
    "rendersceneobject_open_video_location"};

// The output's sample count: a text, a step-only spinner and a number box.
void outputPanelPlaceSamples(AutoWindow* window, uint32_t* count)
{
    // The callbacks keep the count pointer after this function returns, so it must outlive the
    // controls; placeOutputUI passes fields of the render object's outputs.
    const char* tooltip = "capture_image_sampling";
    window->emplaceElement<Text>("Samples")->setTooltip(tooltip, false);
    auto* spinner = window->emplaceElement<Spinner>(nullptr);
    spinner->setIncrement(1.0f);
    // Dragging would skip the power-of-two steps.
    spinner->setDrag(0.0f, true);
    auto* box = window->emplaceElement<TextBox>();
    spinner->trackValue(*count);
    box->trackValue(*count);
    spinner->setTooltip(tooltip, false);
    box->setTooltip(tooltip, false);
    Spinner* stepper = spinner;
    // Just the sign of the spinner's increment counts. The size of the step comes from
    // stepOutputSamples, so 48 goes up to 64 and down to 32.
    spinner->changeCallback = [count, stepper] {
        *count = RenderSceneObject::stepOutputSamples(*count, stepper->getIncrementAmount() >= 0.0f);
    };
    // A typed count is limited but not rounded to a power of two: 100 stays 100, and 0 becomes 1.
    box->changeCallback = [count] { *count = RenderSceneObject::clampTypedSamples(double(*count)); };
}

}  // namespace

// Items 0 and 1 are the video formats and 2 the separator, so the image formats follow from 3:
// JPEG, number 0, is item 3 and the 32-bit EXR, number 6, is item 9. Numbers above MPEG4 give -1,
// no selection.
int RenderSceneObject::videoFormatToItem(uint32_t format)
{
    if (format == FormatMP4Lossless || format == FormatMPEG4)
        return int(format) - 10;
    return format < FormatMP4Lossless ? int(format) + 3 : -1;
}

// The reverse of videoFormatToItem: item 1 gives format 11 and item 4 gives PNG. A false return
// leaves format as it was.
bool RenderSceneObject::videoItemToFormat(int item, uint32_t& format)
{
    // Item 2 is the separator; formats past the seven image ones have no item.
    if (item < 0 || item == 2 || item >= 3 + kOutputPanelImageFormats)
        return false;
    format = item > 1 ? uint32_t(item - 3) : uint32_t(item + 10);
    return true;
}

// Scales the size at the spinner's press, not the current one, by a whole power of two. This keeps
// rounding from piling up: 1081 halves to 540, and going back gives 1081 rather than 1080. Returns
// false, with the size unchanged, if verifyOutputOptions rejects the result.
bool RenderSceneObject::stepOutputSize(OutputOptions& output, float pressWidth, float pressHeight, float steps)
{
    const uint32_t width = output.width, height = output.height;
    // Rounding away from zero makes the smallest movement a full step: 0.3 doubles, -0.3 halves,
    // and 1.2 takes 1920 x 1080 to 7680 x 4320.
    const double k = steps >= 0.0f ? std::ceil(double(steps)) : std::floor(double(steps));
    const double factor = std::exp2(std::clamp(k, -64.0, 64.0));
    auto scaled = [factor](float size) {
        // The clamp comes before the cast, since converting a double outside the range of uint32_t
        // is undefined. The lower bound of 1 keeps repeated halving from reaching an empty image.
        return uint32_t(std::clamp(std::trunc(double(size) * factor), 1.0, kOutputPanelMaxSize));
    };
    output.width = scaled(pressWidth);
    output.height = scaled(pressHeight);
    if (verifyOutputOptions(output))
        return true;
    // verifyOutputOptions has already clamped the sides, which could bend the proportions, so the
    // last accepted size is put back.
    output.width = width;
    output.height = height;
    return false;
}

// Returns false with the size untouched for a separator, an index outside the table, a missing
// viewport size or a size that verifyOutputOptions rejects. With GPU denoising on, picking 7680 x
// 4320 therefore just logs the error.
bool RenderSceneObject::applyResolutionPreset(OutputOptions& output, int preset)
{
    if (preset < 0 || preset >= kOutputPanelPresetCount || kOutputPanelResolutions[preset].width < 0)
        return false;
    const uint32_t width = output.width, height = output.height;
    if (preset == 0) {
        uint32_t viewportWidth = 0, viewportHeight = 0;
        if (!CurrentViewportSizeHook || !CurrentViewportSizeHook(viewportWidth, viewportHeight) ||
            !viewportWidth || !viewportHeight)
            return false;
        output.width = viewportWidth;
        output.height = viewportHeight;
    } else {
        output.width = uint32_t(kOutputPanelResolutions[preset].width);
        output.height = uint32_t(kOutputPanelResolutions[preset].height);
    }
    if (verifyOutputOptions(output))
        return true;
    output.width = width;
    output.height = height;
    return false;
}

// The path may name a folder or a file in it; the file need not exist yet for its folder to be
// found.
std::string RenderSceneObject::getOutputLocation(const OutputOptions& output)
{
    if (!output.path.empty() && FileSystem::folderExists(output.path.c_str()))
        return output.path;
    return FileSystem::getDirectoryOf(output.path.c_str());
}

void RenderSceneObject::placeImageAndVideoUI(AutoWindow* window)
{
    if (AutoWindow* image = placeGUIDrawer(window, "Image", &sStillOpen, false, nullptr))
        placeImageUI(image);
    if (AutoWindow* video = placeGUIDrawer(window, "Video", &sVideoOpen, false, nullptr))
        placeVideoUI(video);
    window->arrangeElements();
}

void RenderSceneObject::placeImageUI(AutoWindow* window)
{
    placeOutputUI(window, MethodImage);
}

void RenderSceneObject::placeVideoUI(AutoWindow* window)
{
    placeOutputUI(window, MethodVideo);
}

// The callbacks below hold pointers to the output inside this object, so the panel's controls must
// not be used after the render object is gone. Format and path keep each other in step: picking a
// format rewrites the extension, and a new path selects the format.
void RenderSceneObject::placeOutputUI(AutoWindow* window, uint32_t method)
{
    const bool video = method == MethodVideo;
    OutputOptions* output = video ? &videoOutput : &imageOutput;
    const OutputPanelTooltips& tips = video ? kOutputPanelVideoTips : kOutputPanelImageTips;

    // Made first: the path and the browse button re-select it.
    SmartReference<ListBox> formats(new ListBox("Format"));
    if (video) {
        for (const char* item : kOutputPanelVideoItems)
            formats->addItem(item);
        formats->getMenu()->addSeparator();
    }
    // The first seven names are offered. In the image panel an item's index is the format's
    // number; in the video panel it is 3 higher.
    const std::vector<std::string>& names = getOutputFormatNames();
    for (int i = 0; i < kOutputPanelImageFormats; ++i)
        formats->addItem(names[size_t(i)].c_str());
    if (video)
        formats->trackLambda<int>([output] { return videoFormatToItem(output->format); },
                                  [output](int item) { videoItemToFormat(item, output->format); });
    else
        formats->trackLambda<int>(
            [output] { return output->format < uint32_t(kOutputPanelImageFormats) ? int(output->format) : -1; },
            [output](int item) {
                if (item >= 0 && item < kOutputPanelImageFormats)
                    output->format = uint32_t(item);
            });
    formats->setTooltip(tips.format, false);
    ListBox* formatList = formats.get();
    formats->selectCallback = [output, video] { setFileExtensionFromFormat(*output, video); };

    auto* path = window->emplaceElement<TextBox>();
    path->trackValue(output->path);
    path->setTooltip(tips.path, false);
    path->setStretchable(true, false);
    path->changeCallback = [output, video, formatList] {
        setFormatFromFilePath(*output, video);
        formatList->updateCheckMarks();
    };
    auto* browse = window->emplaceElement<Button>("...");
    browse->setTooltip(tips.browse, false);
    browse->callback = [output, video, formatList] {
        FileType::TypeList types;
        if (video)
            getVideoExportList(output->format, types);
        else
            getImageExportList(output->format, types);
        // The panel starts where the system puts it: it takes no start folder.
        std::string chosen;
        // A false return leaves the path untouched. On success the path has to be stored before
        // setFormatFromFilePath runs, as that reads it from the output.
        if (!FileSystem::fileSave(chosen, types, "Untitled"))
            return;
        output->path = chosen;
        setFormatFromFilePath(*output, video);
        formatList->updateCheckMarks();
    };
    window->addReturn();
    window->addReturn();

    window->emplaceElement<Text>("Resolution:")->setTooltip(tips.size, false);
    auto* width = window->emplaceElement<TextBox>();
    width->trackValue(output->width);
    width->setTooltip(tips.width, false);
    // The result is ignored because the clamp is the wanted outcome here: with GPU denoising, a
    // typed 8000 becomes 4096.
    width->changeCallback = [output] { verifyOutputOptions(*output); };
    auto* x = window->emplaceElement<Text>("x");
    if (tips.x)
        x->setTooltip(tips.x, false);
    auto* height = window->emplaceElement<TextBox>();
    height->trackValue(output->height);
    height->setTooltip(tips.height, false);
    height->changeCallback = [output] { verifyOutputOptions(*output); };

    // The size spinner has no value of its own: each change scales the size it saw
    // at its press.
    auto* size = window->emplaceElement<Spinner>(nullptr);
    size->trackLambda<float>([] { return 0.0f; }, [](float) {});
    size->setIncrement(1.0f);
    size->setDrag(0.15f, true);
    size->setTooltip(tips.size, false);
    // A file-level array, so the pointer stays valid through a panel rebuild. The press handler
    // has to fill it before the change handler scales from it.
    float* pressed = gOutputPanelSpinnerTemp[video ? 1 : 0];
    size->pressCallback = [output, pressed] {
        pressed[0] = float(output->width);
        pressed[1] = float(output->height);
    };
    Spinner* sizeSpinner = size;
    size->changeCallback = [output, pressed, sizeSpinner] {
        stepOutputSize(*output, pressed[0], pressed[1], sizeSpinner->getIncrementAmount());
    };
    window->addStretchSpace();

    auto* presets = window->emplaceElement<ListBox>();
    presets->addItem("Match Viewport");
    for (int i = 1; i < kOutputPanelPresetCount; ++i) {
        if (kOutputPanelResolutions[i].width < 0) {
            presets->getMenu()->addSeparator();
            continue;
        }
        const std::string name = std::to_string(kOutputPanelResolutions[i].width) + " x " +
                                 std::to_string(kOutputPanelResolutions[i].height);
        presets->addItem(name.c_str());
    }
    presets->setTooltip("capture_image_resolutionpresets", false);
    // A menu, not a choice: the list never holds a selection, a pick only applies.
    presets->trackLambda<int>([] { return -1; }, [output](int preset) { applyResolutionPreset(*output, preset); });
    window->addReturn();

    window->addElement(formats);
    window->addStretchSpace();
    auto* overwrite = window->emplaceElement<CheckBox>("Overwrite Existing");
    overwrite->trackValue(output->overwrite);
    overwrite->setTooltip("capture_image_overwrite", false);
    window->addReturn();

    if (video) {
        auto* quality = window->emplaceElement<Slider>("Compression Quality");
        quality->setRange(1.0f, 100.0f);
        auto* qualityBox = window->emplaceElement<TextBox>();
        for (ValueTracker* control : {(ValueTracker*)quality, (ValueTracker*)qualityBox}) {
            control->trackValue(output->quality);
            control->setTooltip("capture_video_quality", false);
        }
        // The slider has a range but a typed number does not, so 0 becomes 1 and 250 becomes 100.
        qualityBox->changeCallback = [output] { output->quality = std::clamp<uint32_t>(output->quality, 1, 100); };
        window->addReturn();
    }

    // The choice of count is fixed when the controls are made. That is enough because a method
    // change in refreshGUI rebuilds this panel; otherwise the spinner would go on editing the
    // other renderer's count.
    outputPanelPlaceSamples(window, renderOptions.renderer == 1 ? &output->hybridSamples : &output->samples);
    window->addStretchSpace();
    auto* transparency = window->emplaceElement<CheckBox>("Transparency");
    transparency->trackValue(output->transparency);
    transparency->setTooltip(tips.transparency, false);
    window->addReturn();

    if (renderOptions.renderer == 1) {
        Slider* specular = nullptr;
        TextBox* specularBox = nullptr;
        placeHybridFilterUI(window, output->filter, specular, specularBox);
    } else if (renderOptions.renderer == 2) {
        placeDenoiseUI(window, output->denoise, output);
    }

    auto* render = window->emplaceElement<Button>(video ? "Render Video" : "Render Image");
    render->setTooltip(tips.render, false);
    render->callback = [this, method](Control* sender) {
        // A render can rebuild the panel (a new path, a method change): hold the button.
        SmartReference<Control> keep(sender);
        if (RenderHook)
            RenderHook(*this, false, true, method);
        else
            Log::warning("Rendering is not available in this build.");
    };
    window->addStretchSpace();
    auto* open = window->emplaceElement<Button>(video ? "Open Video Location..." : "Open Image Location...");
    open->setTooltip(tips.open, false);
    // The folder is worked out at the click, so it follows path edits made after the panel was
    // built.
    open->callback = [output] {
        const std::string folder = getOutputLocation(*output);
        if (!FileSystem::launchFile(folder.c_str()))
            Log::warning("Cannot open the output folder \"%s\".", folder.c_str());
    };
    window->arrangeElements();
}

}  // namespace qorv
