/*
 * Lays out two rows of slider and number box beside a preview whose curve is drawn by a fragment
 * program. The controls are bound to two floats owned by the caller; an edit first refreshes the
 * preview and then calls the owner. The same refresh runs every frame, so a value changed outside
 * the widget shows up too. All previews share one shader, made on the first draw and dropped by a
 * static call.
 */
#include "paint/FalloffWidget.h"

#include "gui/GUIDraw.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "gui/Theme.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Created on first draw, kept until releaseShader.
SmartReference<ShaderResource> sFalloffShader;

// Degrees to radians with the constant the curve's shader uses.
constexpr float kFalloffPi = 3.14159f;

}  // namespace

void FalloffDisplay::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    width = desiredWidth;
    height = desiredHeight;
    stretchX = stretchY = false;
}

void FalloffDisplay::drawSelf() const
{
    if (getHidden() || !rux::Render::getInitialized())
        return;
    // A failed creation leaves the pointer null, so the next draw tries again.
    if (!sFalloffShader) {
        sFalloffShader = ShaderResource::create("data/shader/paint/rect.vert", "data/shader/paint/falloffviz.frag",
                                                ShaderResourceDesc());
        if (!sFalloffShader)
            return;
        sFalloffShader->setDebugName("Falloff Display");
    }
    if (!sFalloffShader->finalize())
        return;
    const rux::Rect view = rux::Render::getViewRect();
    const float ratio = GUIDraw::getPixelRatio();
    // These values are divisors below, so an empty view or a ratio of zero has to stop here.
    if (view.width == 0 || view.height == 0 || ratio <= 0.0f)
        return;
    const GUIRect r = getWorldBounds();
    const float viewW = float(view.width) / ratio, viewH = float(view.height) / ratio;
    // The rectangle is passed as fractions of the view. A view 800 pixels wide at ratio 2 is 400
    // units, so a control at x = 100 with width 50 gives 0.25 and 0.125.
    const float rect[4] = {r.getX0() / viewW, r.getY0() / viewH, r.getWidth() / viewW, r.getHeight() / viewH};
    const float color[3] = {Theme::textPressedColor.x, Theme::textPressedColor.y, Theme::textPressedColor.z};

    rux::Shader* previous = rux::Render::getShader();
    rux::Render::setShader(&sFalloffShader->getShader());
    rux::Render::setParam1f(RUX_PARAM("uFalloff"), falloffAmount);
    // The angle goes over as its cosine: 90 degrees gives about 0, 180 gives about -1, and the
    // slider's lowest value nearly 1.
    rux::Render::setParam1f(RUX_PARAM("uCosAngle"), std::cos(cullAngle * kFalloffPi / 180.0f));
    rux::Render::setParam3f(RUX_PARAM("uColor"), color);
    rux::Render::setParam4f(RUX_PARAM("uRect"), rect);
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(6);
    // Puts back the shader found on entry, so drawing that follows this control is not left with
    // the falloff program.
    rux::Render::setShader(previous);
}

void FalloffDisplay::releaseShader()
{
    sFalloffShader = nullptr;
}

FalloffWidget::FalloffWidget()
{
    setVisibleFrame(false);
    setPadding(0, 0, 4, 4);
    setDefaultWidth(270.0f);
    setDefaultHeight(50.0f);
    setBounds(GUIRect::fromXYWH(0, 0, 270.0f, 50.0f));

    auto* rows = emplaceElement<AutoWindow>();
    rows->setVisibleFrame(false);
    rows->setPadding(0, 0, 4, 4);
    rows->setBounds(GUIRect::fromXYWH(0, 0, 220.0f, 40.0f));
    rows->setDefaultWidth(220.0f);
    rows->setDefaultHeight(40.0f);
    rows->setStretchable(true, false);

    mCullingSlider = rows->emplaceElement<Slider>("Backface Culling");
    mCullingSlider->setRange(0.01f, 180.0f);
    mCullingBox = rows->emplaceElement<TextBox>();
    rows->addReturn();
    mFalloffSlider = rows->emplaceElement<Slider>("Backface Falloff");
    mFalloffBox = rows->emplaceElement<TextBox>();
    for (ValueTracker* control : {(ValueTracker*)mCullingSlider, (ValueTracker*)mCullingBox})
        control->setTooltip("painttool_backface_culling", false);
    for (ValueTracker* control : {(ValueTracker*)mFalloffSlider, (ValueTracker*)mFalloffBox})
        control->setTooltip("painttool_backface_falloff", false);
    mCullingSlider->changeCallback = [this] { changed(); };
    mFalloffSlider->changeCallback = [this] { changed(); };
    mCullingBox->changeCallback = [this] { changed(); };
    mFalloffBox->changeCallback = [this] { changed(); };

    mDisplay = emplaceElement<FalloffDisplay>();
    // The preview takes what the rows leave of the widget's width: 270 - 220 - 4 = 46. Its height
    // is read from the rows, so their bounds have to be set before this.
    mDisplay->desiredWidth = std::max(1.0f, 270.0f - 220.0f - 4.0f);
    mDisplay->desiredHeight = rows->getBounds().getHeight();
    arrangeElements();
}

// Both parameters are plain float references with the falloff first; swapping them compiles and
// binds each control to the wrong value.
void FalloffWidget::trackValues(float& falloff, float& angle)
{
    mCullingSlider->trackValue(angle);
    mCullingBox->trackValue(angle);
    mFalloffSlider->trackValue(falloff);
    mFalloffBox->trackValue(falloff);
    mDisplay->falloffAmount = falloff;
    mDisplay->cullAngle = angle;
}

void FalloffWidget::syncDisplay()
{
    // Reading the sliders is enough, as each box tracks the same float as its slider.
    mDisplay->falloffAmount = mFalloffSlider->getValue();
    mDisplay->cullAngle = mCullingSlider->getValue();
}

void FalloffWidget::changed()
{
    // The preview is updated first, so the owner's callback already finds it current.
    syncDisplay();
    callback(this);
}

void FalloffWidget::animateSelf()
{
    AutoWindow::animateSelf();
    syncDisplay();
}

}  // namespace qorv
