/*
 * Builds the modal about window as four stacked children: picture, text shadow, version text and
 * an input surface on top that receives the mouse. The surface's callbacks share one remembered
 * button and either queue the window's destruction or restart the picture's shake. Each tick then
 * shrinks the shake, and drawing turns it into texture offsets that differ per colour pass.
 */
#include "scene/AboutWindow.h"

#include "core/FileSystem.h"
#include "core/Timer.h"
#include "gui/GUIDraw.h"
#include "gui/InputSurface.h"
#include "gui/Text.h"
#include "scene/Editor.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace qorv {

namespace {

// One step of the window's generator as a float in [0, 1).
float aboutShakeRandom(uint32_t& state)
{
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
    state = state * 214013u + 2531011u;
    // Keeps the top 16 bits of the state as the mantissa of a float in [1, 2). From state 0 the
    // next state is 2531011, whose top 16 bits are 38, so the result is 38/65536, about 0.0006.
    const uint32_t bits = ((state >> 9) & ~0x7Fu) | 0x3F800000u;
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value - 1.0f;
}

}  // namespace

float AboutWindow::nextShake(uint32_t& state)
{
    const float a = aboutShakeRandom(state);
    const float b = aboutShakeRandom(state);
    const float c = aboutShakeRandom(state);
    // Averaging three draws bunches the results near the middle and makes the extremes rare.
    return (a + b + c) / 3.0f - 0.5f + 1.8f;
}

// The exponential depends on elapsed time alone: two ticks of 1/60 s shrink the shake as much as
// one of 1/30 s.
float AboutWindow::decayShake(float shake, float step) { return shake * std::exp(-2.9f * step); }

AboutWindow::Picture::Picture() : ImageBox(false) { setDrawFrame(false); }

AboutWindow::Picture::~Picture() = default;

void AboutWindow::Picture::startShake() { shake = nextShake(randomState); }

void AboutWindow::Picture::animateSelf() { shake = decayShake(shake, AppClock::Step); }

void AboutWindow::Picture::drawSelf() const
{
    if (!image)
        return;
    const float T = float(AppClock::Accumulation);
    for (int k = 0; k < 3; ++k) {
        GUIDraw::begin(image.get(), GUIDraw::FillStandard);
        GUIRect quad = getBounds();
        // The passes are red, green and blue in turn, and the first alone carries alpha 1. At
        // shake 0 all three quads have the same texture coordinates, so the colours coincide.
        quad.setColor(k == 0 ? 1.0f : 0.0f, k == 1 ? 1.0f : 0.0f, k == 2 ? 1.0f : 0.0f, k == 0 ? 1.0f : 0.0f);
        const float a = 40.0f * T + float(k) * 2.0943951f;  // a third of a turn per pass
        // The top corners run 75 degrees ahead of the bottom ones, so the image shears instead of
        // just sliding.
        const float a2 = a + 1.3089969f;
        for (int corner = 0; corner < 4; ++corner) {
            const bool top = corner == GUIRect::TopLeft || corner == GUIRect::TopRight;
            const float angle = top ? a2 : a;
            GUIVertex& v = quad.vertex(corner);
            // At shake 1.8 the horizontal offset reaches 0.144 of the texture coordinate range.
            v.u += std::cos(angle) * 0.08f * shake;
            v.v += std::sin(1.7f * angle) * 0.05f * shake;
        }
        GUIDraw::rect(quad);
        GUIDraw::end();
    }
}

AboutWindow::AboutWindow() : Window("About")
{
    setId(kId);
    setMinimumWidth(640);
    setMinimumHeight(360);
    setDefaultWidth(640);
    setDefaultHeight(360);
    setModal();

    mPicture = new Picture();
    const std::string path = FileSystem::joinPath(FileSystem::getAppDirectory(), kImagePath);
    SmartReference<GUITexture> texture = GUIDraw::createTexture(path.c_str(), 0, 1);
    // A picture made for dense screens shows at half its pixel size; without the file
    // the window keeps its default size.
    float width = 640.0f, height = 360.0f;
    if (texture) {
        mPicture->setImage(texture);
        width = texture->pointWidth() * 0.5f;
        height = texture->pointHeight() * 0.5f;
    }
    mPicture->setBounds(GUIRect(0, 0, width, height));
    add(SmartReference<Control>(mPicture.get()));
    Window::setBounds(mPicture->getBounds());

    auto* version = new Text(kVersion);
    version->setColor(vec4(0.7f, 0.7f, 0.7f, 1.0f));
    const float textWidth = version->getFont().getStringWidth(kVersion);
    float w = 0.0f, h = 0.0f;
    bool sx = false, sy = false;
    version->getDesiredSize(w, h, sx, sy);
    // Leaves 7 points to the right: with a width of 640 and text 80 wide, it spans 553 to 633.
    const float left = width - textWidth - 7.0f;
    version->setBounds(GUIRect(left, 30.0f, left + textWidth, 30.0f + h));
    auto* shadow = new Text(kVersion);
    shadow->setColor(vec4(0.0f, 0.0f, 0.0f, 1.0f));
    GUIRect shadowBounds = version->getBounds();
    shadowBounds.shift(-1.0f, -1.0f);
    shadow->setBounds(shadowBounds);
    mShadow = shadow;
    mVersion = version;
    add(mShadow);  // under the grey text
    add(mVersion);

    auto* surface = new InputSurface();
    surface->setBounds(GUIRect(0, 0, width, height));
    // The last pressed, released or dragged button; a move keeps it.
    auto button = std::make_shared<MouseButton>(Input::None);
    // Held by the callback: the pointer's press may keep the surface alive after the window.
    SmartReference<Picture> picture = mPicture;
    // Each callback copies this lambda, but the shared pointer makes them all see the same button.
    auto react = [button, picture] {
        if (*button == Input::LMB) {
            // On the editor's next update: not under this window's own callback.
            if (Editor::Main)
                Editor::Main->queueWindowDestroy(kId);
        } else if (*button == Input::RMB) {
            picture->startShake();
        }
    };
    surface->onMouseDown = [button, react](MouseButton b, float, float, const Input&) {
        *button = b;
        react();
    };
    surface->onMouseUp = [button, react](MouseButton b, float, float, const Input&) {
        *button = b;
        react();
    };
    surface->onMouseDrag = [button, react](MouseButton b, float, float, float, float, const Input&) {
        *button = b;
        react();
    };
    // A move brings no button of its own, so it acts on the stored one; before the first press
    // that is Input::None and nothing happens.
    surface->onMouseMove = [react](float, float, float, float, const Input&) { react(); };
    mSurface = surface;
    add(mSurface);
}

AboutWindow::~AboutWindow() = default;

}  // namespace qorv
