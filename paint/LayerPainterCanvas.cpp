/*
 * Turns canvas input, a UV position with an optional mesh hit, into the painter's current contact
 * and the stroke's input points. Press and drag filter the input, then split by projection mode:
 * UV brushes go through the Regular methods, other brushes need a hit and use the 3D handlers.
 * Both routes share mContact and mPaintStroke, and press and release end in the 3D handlers either
 * way.
 */
#include "paint/LayerPainter.h"

#include <cmath>

namespace qorv {

bool LayerPainter::takeCanvasInput(const CanvasInput& input)
{
    if (input.button != 1 || !std::isfinite(input.u) || !std::isfinite(input.v))
        return false;
    mContact.uv = vec4(input.u, input.v, 0.0f, 0.0f);
    setPaintingInViewport(false);
    return mPaintBuffersAllocated;
}

bool LayerPainter::takeCanvasHit(const CanvasInput& input)
{
    // A miss leaves the contact as it was: a drag off the islands keeps the stroke's end.
    mHas3DHit = input.hit != nullptr;
    // The hit is copied whole, its own uv included, so the canvas position has to be written after
    // it.
    if (mHas3DHit) {
        mContact = *input.hit;
        mContact.uv = vec4(input.u, input.v, 0.0f, 0.0f);
    }
    return mHas3DHit;
}

void LayerPainter::onCanvasClick(const CanvasInput& input)
{
    if (!takeCanvasInput(input))
        return;
    if (mBrush.projection.mode() != BrushProjectionMode::UV) {
        if (takeCanvasHit(input))
            on3DClick(input.stylus, false);
        return;
    }
    onCanvasClickRegular(input.stylus);
}

void LayerPainter::onCanvasDrag(const CanvasInput& input, bool defer)
{
    // The stroke checks come first because takeCanvasInput already writes mContact and the
    // viewport flag.
    if (!hasValidTarget(false) || !mStrokeActive || !takeCanvasInput(input))
        return;
    if (mPaintStroke.brush.projection.mode() != BrushProjectionMode::UV) {
        if (takeCanvasHit(input))
            on3DDrag(input.stylus, defer);
        return;
    }
    onCanvasDragRegular(input.stylus, defer);
}

void LayerPainter::onCanvasMove(const CanvasInput& input)
{
    if (!mPaintBuffersAllocated || !std::isfinite(input.u) || !std::isfinite(input.v))
        return;
    if (input.hit) {
        mContact = *input.hit;
    } else {
        // Without a hit, the mesh named by an earlier one must not linger beside the new uv.
        mContact.subMesh = nullptr;
        mContact.cSMID = 0;
    }
    mContact.uv = vec4(input.u, input.v, 0.0f, 0.0f);
    if (mBrush.projection.mode() != BrushProjectionMode::UV)
        mHas3DHit = input.hit != nullptr;
}

void LayerPainter::onCanvasRelease()
{
    setPaintingInViewport(false);
    if (mPaintBuffersAllocated)
        on3DRelease();
}

void LayerPainter::onCanvasClickRegular(const Input::StylusState& stylus)
{
    // The canvas's press starts its stroke as the viewport's does, and always runs it.
    on3DClick(stylus, false);
}

void LayerPainter::onCanvasDragRegular(const Input::StylusState& stylus, bool defer)
{
    if (!hasValidTarget(false) || !mStrokeActive)
        return;
    mEraserTip = stylus.type == 2;
    const InputStrokePoint input = inputFromContact(stylus);
    if (!mPaintStroke.inputs.empty()) {
        const vec4 d = input.contact.uv - mPaintStroke.inputs.back().contact.uv;
        // Written as a negated comparison so that a NaN length is dropped too. From u 0.5 to
        // 0.500005 is 0.000005, too short to add.
        if (!(length(vec3(d.x, d.y, d.z)) > 0.00001f))
            return;
    }
    if (!addInputPoint(mPaintStroke, input))
        return;
    // As in the viewport, a per-dab stroke's start waits for three inputs.
    if (immediateCompositeMode() && mPaintStroke.consumedInputs.empty() && mPaintStroke.inputs.size() < 3)
        return;
    // A deferred input is already stored in the stroke; only running the queue is left for later.
    if (!defer)
        runInputQ();
}

}  // namespace qorv
