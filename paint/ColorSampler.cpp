/*
 * Picks colours in one sampling run at a time: starting suspends the active tool, ticks and button
 * events refresh the samples under the mouse, and client callbacks are told of previews, the
 * selection or a cancel. The flag mWaitingForInput says whether a run is on. A refresh reads
 * either the captured screen or the material under a viewport, depending on the target's source
 * type. Optional hooks supply the viewport, material and overlay work; where one is unset, the
 * code skips the step or uses its own fallback. Stopping restores the tool and drops the captures
 * and callbacks.
 */
#include "paint/ColorSampler.h"

#include "app/Input.h"
#include "app/KeyBind.h"
#include "app/WindowSystem.h"
#include "core/Log.h"
#include "gui/ColorPicker.h"
#include "gui/Drawer.h"
#include "gui/PickerWindow.h"
#include "gui/UIFrame.h"
#include "image/ColorSpace.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "paint/ScreenSampler.h"
#include "render/ToolState.h"
#include "rux/src/DeviceResident.h"
#include "scene/Editor.h"
#include "scene/LightSceneObject.h"
#include "texproject/Channels.h"

#include <cstring>
#include <vector>

namespace qorv {

namespace {

ColorSampler::Hooks& colorSamplerHooks()
{
    // Built on first use, so hooks can be set while other static objects are still being
    // constructed.
    static ColorSampler::Hooks sHooks;
    return sHooks;
}

}  // namespace

ColorSampler::ColorTarget::ColorTarget(uint32_t source, uint32_t target)
    : sourceType(0), channelsDiffer(source != target), sourceChannel(source), targetChannel(target),
      channelName(getChannelName(int32_t(target)))
{
    // One bit when both channels are the same, 2 and 2 giving mask 4. Differing channels leave 0
    // until setSourceChannel fills in both bits.
    channelMask = source == target && source < kChannels ? 1u << source : 0u;
}

uint32_t ColorSampler::ColorTarget::effectiveSourceChannel() const
{
    // Unset (or a channel the table does not have) reads as Albedo.
    return sourceChannel < kChannels ? sourceChannel : kDefaultChannel;
}

ColorSampler& ColorSampler::get()
{
    static ColorSampler sSampler;
    return sSampler;
}

void ColorSampler::setHooks(Hooks hooks)
{
    colorSamplerHooks() = std::move(hooks);
}

ColorSampler::Hooks& ColorSampler::hooks()
{
    return colorSamplerHooks();
}

namespace {

// The sampled texels: textures of the device, let go with it.
struct ColorSampleResources {
    std::array<SmartReference<TextureResource>, ColorSampler::kChannels> textures;
};

}  // namespace

std::array<SmartReference<TextureResource>, ColorSampler::kChannels>& ColorSampler::sampleResources()
{
    return DeviceResident<ColorSampleResources>::instance().textures;
}

ColorSampler::ColorSampler()
{
    reset();
}

void ColorSampler::reset()
{
    mSelectCallback = ControlCallback();
    mCancelCallback = ControlCallback();
    mPreviewCallback = ControlCallback();
    mWaitingForInput = false;
    mSamples = ColorSamples{};
    mSource = ColorSource{};
    mTarget = ColorTarget{};
    mMouseScreen[0] = mMouseScreen[1] = 0;
    mMouseMainFrame[0] = mMouseMainFrame[1] = 0.0f;
    mNeedsRefresh = false;
    mLayerScope = 0;
}

// ---- Starting and stopping ----

bool ColorSampler::spawnActive(ColorTarget target)
{
    if (mWaitingForInput) {
        Log::warning("ColorSampler::spawnActive - already active (check waitingForInput first)");
        return false;
    }
    mTarget = std::move(target);
    return startColorSampler();
}

bool ColorSampler::startColorSampler()
{
    if (mWaitingForInput) {
        Log::warning("ColorSampler::startColorSampler - already active");
        return false;
    }
    Hooks& h = hooks();
    // The tool is suspended before any state changes: when that is refused, the sampler stays idle
    // and there is nothing to undo.
    if (h.suspendTool ? !h.suspendTool() : !ToolState::editor().suspendActiveTool(nullptr))
        return false;
    mWaitingForInput = true;
    mNeedsRefresh = true;
    ScreenSampler::createScreenBuffer();
    if (h.initOverlay)
        h.initOverlay();
    if (mTarget.sourceType == 1 || mTarget.sourceType == 2)
        grabDesktop();
    return true;
}

bool ColorSampler::stopColorSampler()
{
    if (!mWaitingForInput) {
        Log::warning("ColorSampler::stopColorSampler - !active");
        return false;
    }
    Hooks& h = hooks();
    if (h.restoreTool)
        h.restoreTool();
    else
        ToolState::editor().restoreActiveTool();
    mWaitingForInput = false;
    mNeedsRefresh = false;
    // Callbacks go with the run, so a later run cannot call a client of this one.
    mSelectCallback = ControlCallback();
    mCancelCallback = ControlCallback();
    mPreviewCallback = ControlCallback();
    WindowSystem::setMouseCursor(0);
    if (h.freeOverlay)
        h.freeOverlay();
    // The captures hold what was on the screen: drop them as soon as the run ends.
    ScreenSampler::freeScreenBuffer();
    for (SmartReference<TextureResource>& resource : sampleResources())
        resource = nullptr;
    return true;
}

bool ColorSampler::spawnForPicker(const PickerSamplerRun& run)
{
    ColorSampler& sampler = get();
    // Checked before the callbacks are replaced, since a run in progress still needs its own.
    if (sampler.waitingForInput())
        return false;
    const uint32_t source = uint32_t(run.sourceChannel), wanted = uint32_t(run.targetChannel);
    ColorTarget target(source, wanted);
    target.sourceType = run.sourceType;
    sampler.mSelectCallback = run.select;
    sampler.mPreviewCallback = run.preview;
    sampler.mCancelCallback = run.cancel;
    if (sampler.spawnActive(target)) {
        // Differing channels leave the target's mask empty: both are read.
        sampler.setSourceChannel(source);
        return true;
    }
    // The run did not start, so the callbacks stored above are taken back.
    sampler.mSelectCallback = ControlCallback();
    sampler.mCancelCallback = ControlCallback();
    sampler.mPreviewCallback = ControlCallback();
    return false;
}

bool ColorSampler::setInactive()
{
    Hooks& h = hooks();
    // Hiding comes before stopping, which clears the flag tested here.
    if (h.forceHide && mWaitingForInput)
        h.forceHide(true);
    if (mWaitingForInput)
        return stopColorSampler();
    return false;
}

void ColorSampler::runClientCallback(const ControlCallback& client, const Function<void()>& notify)
{
    if (!mWaitingForInput)
        return;
    if (notify)
        notify();
    // The callback may end the run (setInactive clears it): run a copy.
    const ControlCallback callback = client;
    callback(nullptr);
}

void ColorSampler::select()
{
    runClientCallback(mSelectCallback, hooks().selectNotify);
}

void ColorSampler::preview()
{
    runClientCallback(mPreviewCallback, hooks().previewNotify);
}

void ColorSampler::cancel()
{
    // Runs the client's callback and nothing else: the run goes on until something calls
    // setInactive or stopColorSampler. The empty function means no hook is notified.
    runClientCallback(mCancelCallback, {});
}

// ---- Per tick ----

void ColorSampler::calcMainFrameMouse(int32_t desktopX, int32_t desktopY, float& x, float& y)
{
    int32_t fx = desktopX, fy = desktopY;
    if (UIFrame* main = UIFrame::getMainFrame())
        main->convertScreenToFrameCoords(fx, fy);
    x = float(fx);
    y = float(fy);
}

void ColorSampler::update()
{
    if (!mWaitingForInput)
        return;
    UIFrame::getMousePos(mMouseScreen[0], mMouseScreen[1]);
    float mainX = 0.0f, mainY = 0.0f;
    calcMainFrameMouse(mMouseScreen[0], mMouseScreen[1], mainX, mainY);

    UIFrame* active = UIFrame::getActive();
    UIFrame* main = UIFrame::getMainFrame();
    // A focus change asks for a refresh even with the mouse at rest.
    if (active && ((active->getNewlyFocused()) || (main && main->getNewlyFocused()))) {
        mNeedsRefresh = true;
        if (hooks().resetOverlayFocus)
            hooks().resetOverlayFocus();
    }
    if (mainX != mMouseMainFrame[0] || mainY != mMouseMainFrame[1]) {
        mMouseMainFrame[0] = mainX;
        mMouseMainFrame[1] = mainY;
        mNeedsRefresh = true;
    }
    Hooks& h = hooks();
    if (h.refreshVisibility)
        h.refreshVisibility();
    const bool previewing = h.previewEnabled ? h.previewEnabled() : true;
    // With previews off the request stays pending and is served on the first tick that has them
    // on.
    if (previewing && mNeedsRefresh)
        refreshSamplerScreenPosition();
    // Pumped last, so a handler that ends the run does so after this tick's own work.
    if (h.pumpInput)
        h.pumpInput();
}

void ColorSampler::inputFrameEvent(FrameEvent event, int button)
{
    if (!mWaitingForInput || button != 1)
        return;
    // A press or release samples at once, so the callback below does not have to wait for the next
    // tick. A drag skips this and previews the samples of the last refresh.
    if (event != FrameEvent::Drag) {
        invalidateBackground();
        mNeedsRefresh = true;
        refreshSamplerScreenPosition();
    }
    if (event == FrameEvent::Release)
        select();
    else
        preview();
}

void* ColorSampler::getColorSamplerViewport(float& x, float& y, bool& isMainFrame) const
{
    x = y = 0.0f;
    isMainFrame = false;
    if (!hooks().findViewport)
        return nullptr;
    return hooks().findViewport(mMouseScreen[0], mMouseScreen[1], x, y, isMainFrame);
}

void ColorSampler::refreshSamplerScreenPosition()
{
    if (!mWaitingForInput) {
        Log::warning("ColorSampler::refreshSamplerScreenPosition - !mWaitingForInput");
        return;
    }
    // Cleared before the hooks run, so a refresh requested by one of them survives to the next
    // tick.
    mNeedsRefresh = false;
    Hooks& h = hooks();

    // Source type 2 reads the screen anywhere, type 1 only while the mouse is over a viewport, and
    // type 0 reads the material there. Kind 3 from materialSource turns the material read off.
    bool screenMode = mTarget.sourceType == 2;
    bool materialMode = false;
    if (!screenMode) {
        float x = 0.0f, y = 0.0f;
        bool isMainFrame = false;
        if (void* viewport = getColorSamplerViewport(x, y, isMainFrame)) {
            if (mTarget.sourceType == 1) {
                screenMode = true;
            } else if (mTarget.sourceType == 0 && h.materialSource) {
                mSource = h.materialSource(viewport, x, y);
                materialMode = mSource.kind != 3;
            }
        }
    }

    // With nothing to read under the mouse the samples stay invalid and transparent, so the last
    // hit is not shown again.
    for (ColorSample& sample : mSamples) {
        sample.color = {1.0f, 1.0f, 1.0f, 0.0f};
        sample.valid = false;
    }

    if (screenMode) {
        // One pixel fills one sample, the source channel's. It is converted to linear right here
        // and finishSamples is not run on this path, so isSRGB, though set, leads to no second
        // conversion.
        ColorSample& sample = mSamples[mTarget.effectiveSourceChannel()];
        const vec4 encoded = ScreenSampler::getScreenColor();
        float rgb[3] = {encoded.x, encoded.y, encoded.z};
        ColorSpace::sRGBToLinear(rgb, rgb);
        sample.color = {rgb[0], rgb[1], rgb[2], encoded.w};
        sample.isSRGB = true;
        sample.valid = true;
        mSource = ColorSource{};
        mSource.kind = 2;
        mSource.channelMask = 1u << kDefaultChannel;
    } else if (materialMode) {
        // The layer scope picks one of the three: 0 composite, 1 layer, 2 group.
        mSource.sampleComposite = mLayerScope == 0;
        mSource.sampleLayer = mLayerScope == 1;
        mSource.sampleGroup = mLayerScope == 2;
        // Normal maps are vectors, not colours.
        mSource.channelMask &= ~(1u << kNormalChannel);
        if (h.gatherMaterial) {
            h.gatherMaterial(mSamples, mSource, mTarget);
            // A sample counts only when its channel is both wanted and present: target mask 6 with
            // source mask 4 keeps channel 2 and drops channel 1. This comes before finishSamples,
            // which skips invalid samples.
            for (uint32_t j = 0; j < kChannels; ++j)
                if (!((mTarget.channelMask & mSource.channelMask) >> j & 1u))
                    mSamples[j].valid = false;
            finishSamples(mSamples);
        }
    }
    if (h.showSamples)
        h.showSamples(mSamples, mSource);
}

void ColorSampler::finishSamples(ColorSamples& samples)
{
    for (ColorSample& sample : samples) {
        if (!sample.valid)
            continue;
        // Grey is spread first and converted after: x 0.5 and y 0.8 become the colour (0.5, 0.5,
        // 0.5) with alpha 0.8, and alpha is not converted. The work is done in place and isSRGB
        // stays set, so a second call on the same samples would convert them again.
        if (sample.isSingleChannel)
            sample.color = {sample.color.x, sample.color.x, sample.color.x, sample.color.y};
        if (sample.isSRGB) {
            float rgb[3] = {sample.color.x, sample.color.y, sample.color.z};
            ColorSpace::sRGBToLinear(rgb, rgb);
            sample.color = {rgb[0], rgb[1], rgb[2], sample.color.w};
        }
    }
}

// ---- Settings of the run ----

void ColorSampler::setSourceChannel(uint32_t channel)
{
    // With target 0 and source 3 the mask becomes 8 | 1 = 9; with both 3 it is 8.
    mTarget.sourceChannel = channel;
    mTarget.channelsDiffer = channel != mTarget.targetChannel;
    // Shifts by 32 or more are undefined: channels outside the table add no bit.
    const uint32_t source = mTarget.channelsDiffer && channel < kChannels ? 1u << channel : 0u;
    const uint32_t target = mTarget.targetChannel < kChannels ? 1u << mTarget.targetChannel : 0u;
    mTarget.channelMask = source | target;
}

void ColorSampler::updateSourceType(uint32_t type)
{
    mTarget.sourceType = type;
    // Types 1 and 2 read a capture, so switching to either takes a new one.
    if (type == 1 || type == 2)
        grabDesktop();
}

void ColorSampler::requestUpdateSamplerUI()
{
    if (mWaitingForInput)
        mNeedsRefresh = true;
}

void ColorSampler::grabDesktop()
{
    ScreenSampler::createScreenBuffer();
    ScreenSampler::refreshScreenBuffer();
}

void ColorSampler::invalidateBackground()
{
    if (mTarget.sourceType == 1 || mTarget.sourceType == 2)
        grabDesktop();
}

void ColorSampler::notifyDPIChanged()
{
    if (!mWaitingForInput)
        return;
    // A capture in use is renewed at once, while sampling waits for the next tick.
    invalidateBackground();
    mNeedsRefresh = true;
}

void ColorSampler::globalInputKey(const Input& input)
{
    // A run takes all keys: the shortcut below is not looked at until it ends. Hiding follows Alt
    // on each call, so letting go of the key lifts it again.
    if (mWaitingForInput) {
        if (hooks().forceHide)
            hooks().forceHide(input.keys[Input::Alt].down);
        if (input.keys[Input::Escape].pressed)
            cancel();
        return;
    }
    // The hook replaces the built-in handling whole, shortcut test included.
    if (hooks().openLightColorPicker) {
        hooks().openLightColorPicker(input);
        return;
    }
    static const KeyBind kWindowColorPicker("window_color_picker");
    if (!input.hasNewShortcut(kWindowColorPicker, false, false, true) || !Editor::Main)
        return;
    const std::vector<SceneObject*> selected = Editor::Main->getSelectedObjects();
    if (selected.size() != 1 || !selected[0] || selected[0]->getType() != LightSceneObject::kType)
        return;
    if (ColorPicker* well = findLightColorPicker(Editor::Main->getWindow("scene")))
        PickerWindow::pickerShow(well);
}

namespace {

// Depth first over a control tree: the last control pushed is tested first.
template <class Test>
Control* colorSamplerFindControl(Control* root, const Test& test)
{
    // An explicit stack takes the place of recursion. Children are pushed in order and taken from
    // the end, so of two matching siblings the later one wins.
    std::vector<Control*> stack;
    if (root)
        stack.push_back(root);
    while (!stack.empty()) {
        Control* control = stack.back();
        stack.pop_back();
        if (test(control))
            return control;
        for (const SmartReference<Control>& child : control->getChildren())
            if (child)
                stack.push_back(child.get());
    }
    return nullptr;
}

}  // namespace

ColorPicker* ColorSampler::findLightColorPicker(Control* root)
{
    // The drawer is found first, so that a picker titled "Color" elsewhere in the window is not
    // taken.
    Control* drawer = colorSamplerFindControl(root, [](Control* c) {
        return dynamic_cast<Drawer*>(c) && std::strcmp(c->getText(), "Light") == 0;
    });
    if (!drawer)
        return nullptr;
    // The static cast holds because the test accepts a control only after its dynamic_cast; a null
    // result stays null.
    return static_cast<ColorPicker*>(colorSamplerFindControl(drawer, [](Control* c) {
        return dynamic_cast<ColorPicker*>(c) && std::strcmp(c->getText(), "Color") == 0;
    }));
}

uint32_t ColorSampler::mouseOverMonitor() const
{
    const int32_t count = UIFrame::numMonitors();
    for (int32_t i = 0; i < count; ++i) {
        float r[4];
        // The rectangle holds the x range, then the y range, with both ends included, so a point
        // on a shared edge belongs to the lower index. A mouse on no monitor gives 0, the same
        // answer as the first monitor.
        ScreenSampler::monitorDisplayRect(i, r);
        const float x = float(mMouseScreen[0]), y = float(mMouseScreen[1]);
        if (x >= r[0] && x <= r[1] && y >= r[2] && y <= r[3])
            return uint32_t(i);
    }
    return 0;
}

}  // namespace qorv
