#include "gui/GUI.h"

#include "gui/DragPayloadFiles.h"
#include "app/Input.h"
#include "gui/GUIDraw.h"
#include "gui/UIFrameBar.h"
#include "gui/UIFrame.h"

namespace qorv {

namespace {
bool sInitialized = false;
bool sTooltipDisplay = true;
GUIRoot::FileDropHandler sFileDropHandler = nullptr;
}  // namespace

// ---- GUIRoot ----

GUIRoot::GUIRoot(UIFrame* frame) : mFrame(frame)
{
    mBackground = GUIDraw::createTexture("guirootbg.tga");
    if (frame && frame->getDesc().frameBar) {
        mFrameBar = new UIFrameBar(frame);
        add(mFrameBar);
    }
}

void GUIRoot::drawSelf() const
{
    GUIDraw::frame(mBackground.get(), getBounds());
}

GUIRoot::~GUIRoot() = default;

GUIRect GUIRoot::getFrameControlBounds() const
{
    // Without a frame bar: a point outside every frame.
    return mFrameBar ? mFrameBar->getControlsBounds() : GUIRect(-1.0f, -1.0f);
}

void GUIRoot::resize(const GUIRect& rect, bool, int32_t)
{
    setBounds(rect);
    if (mFrameBar)
        mFrameBar->setBounds(GUIRect(0.0f, 0.0f, rect.getWidth(), rect.getHeight()));
}

float GUIRoot::getMinWidth(int32_t) const { return mMinWidth; }
float GUIRoot::getMinHeight(int32_t) const { return mMinHeight; }

void GUIRoot::setMinimumSize(float width, float height)
{
    mMinWidth = width;
    mMinHeight = height;
}

void GUIRoot::setFileDropHandler(FileDropHandler handler) { sFileDropHandler = handler; }

bool GUIRoot::dragDropped(float, float, const SmartReference<DragPayload>& payload)
{
    const auto* files = dynamic_cast<const DragPayloadFiles*>(payload.get());
    if (!files || !sFileDropHandler)
        return false;
    bool taken = false;
    for (const std::string& path : files->paths)
        taken = sFileDropHandler(path.c_str()) || taken;
    return taken;
}

bool GUIRoot::dragHover(float, float, const SmartReference<DragPayload>& payload)
{
    return sFileDropHandler && dynamic_cast<const DragPayloadFiles*>(payload.get());
}

// ---- GUI ----

GUI::GUI(UIFrame* frame) : mFrame(frame), mRoot(new GUIRoot(frame))
{
    if (frame)
        mRoot->resize(GUIRect(0.0f, 0.0f, float(frame->getDesc().width), float(frame->getDesc().height)), true, 0);
}

GUI::~GUI() = default;

void GUI::init(float) { sInitialized = true; }
bool GUI::isInitialized() { return sInitialized; }
void GUI::setTooltipDisplay(bool display) { sTooltipDisplay = display; }

void GUI::update(Input& input)
{
    const float x = float(input.mouse.x);
    const float y = float(input.mouse.y);
    const Input::ButtonState* buttons[4] = {nullptr, &input.mouse.left, &input.mouse.middle, &input.mouse.right};
    for (int b = int(Input::LMB); b <= int(Input::RMB); ++b) {
        const Input::ButtonState& state = *buttons[b];
        if (state.pressed) {
            mCaptured[b] = mRoot->pick(x, y);
            if (mCaptured[b])
                mCaptured[b]->mouseDown(MouseButton(b), x, y, input);
        } else if (state.down && mCaptured[b]) {
            // Every held tick: a frame moved with the pointer sees no motion of its own.
            mCaptured[b]->mouseDrag(MouseButton(b), x, y, float(input.mouse.dx), float(input.mouse.dy), input);
        }
        if (state.released && mCaptured[b]) {
            SmartReference<Control> control = mCaptured[b];
            mCaptured[b] = nullptr;
            control->mouseUp(MouseButton(b), x, y, input);
        }
    }
}

void GUI::draw(GUI* gui)
{
    if (!gui || !gui->mRoot)
        return;
    if (!GUIDraw::isInitialized())
        GUIDraw::init(gui->mFrame ? gui->mFrame->getPointToPixelMultiplier() : 1.0f);
    GUIDraw::beginScene(true);
    if (!gui->mRoot->getHidden())
        gui->mRoot->draw();
    GUIDraw::endScene();
}

Control* GUI::pick(float x, float y) const { return mRoot->pick(x, y).get(); }

}  // namespace qorv
