// The tile strip tool: hit tests of a strip's tiles and buttons, the edits of a slot's
// cell, and its outline and buttons on screen.
#include "spline/tools/VPSplineTools.h"

#include "geometry/GeomUtil.h"
#include "gui/Theme.h"
#include "paint/surface/SurfacePath.h"
#include "render/VPDrawParams.h"
#include "scene/History.h"
#include "spline/tools/EffectSpline.h"
#include "spline/tools/ProjectedSpline.h"
#include "viewport/QuickDraw.h"
#include "viewport/VPGuideStates.h"
#include "viewport/ViewportScene.h"

#include <cmath>

namespace qorv {

namespace {

// In pixels, measured from a button's own centre. It is more than half of kButtonSpacing, so the
// reaches of neighbouring buttons overlap and getButtonAtPos has to pick the nearest.
constexpr float kButtonReach = 16.0f;
constexpr float kButtonSpacing = 20.0f;
const vec4 kTileSelected(0.8f, 0.7f, 0.1f, 1.0f);
const vec4 kTileHover(0.6f, 0.6f, 0.6f, 1.0f);

// Three images per button family, in the order plain, hover, selected. getButtonIcon computes its
// index from this order, so entries can't be moved without changing it.
constexpr const char* kImageFiles[9] = {
    "data/gui/viewport/tilestripmove.tga",          "data/gui/viewport/tilestripmove_hover.tga",
    "data/gui/viewport/tilestripmove_selected.tga", "data/gui/viewport/tilestriparrow.tga",
    "data/gui/viewport/tilestriparrow_hover.tga",   "data/gui/viewport/tilestriparrow_selected.tga",
    "data/gui/viewport/tilestripvariation.tga",     "data/gui/viewport/tilestripvariation_hover.tga",
    "data/gui/viewport/tilestripvariation_selected.tga",
};

// Blends the centre line linearly, with t = 0 at the segment's start and t = 1 at its end. The w
// of 1 makes the result a point, so a matrix's translation applies to it.
vec4 posAtT(const SplineSDFSegment& s, float t)
{
    return vec4(s.start.x * (1.0f - t) + s.end.x * t, s.start.y * (1.0f - t) + s.end.y * t,
                s.start.z * (1.0f - t) + s.end.z * t, 1.0f);
}

// The w of 0 makes this a direction: adding a multiple of it to a point from posAtT leaves that
// point's w at 1.
vec4 sideAtT(const SplineSDFSegment& s, float t)
{
    return vec4(s.startSide.x * (1.0f - t) + s.endSide.x * t, s.startSide.y * (1.0f - t) + s.endSide.y * t,
                s.startSide.z * (1.0f - t) + s.endSide.z * t, 0.0f);
}

vec4 point(const vec3& p) { return vec4(p.x, p.y, p.z, 1.0f); }
vec4 side(const vec3& p) { return vec4(p.x, p.y, p.z, 0.0f); }

// Whether (segment, t) lies within the tile: neither before its start nor after its end,
// by segment first, then parameter; the ends belong to the tile.
bool tileContains(const DSpline::Path::TextureTile& tile, int32_t segment, float t)
{
    // The parameter matters just on the tile's own end segments. For a tile from segment 2 at 0.5
    // to segment 4 at 0.25, (3, 0.9) is inside, while (2, 0.4) is before it and (4, 0.3) after it.
    const bool before = segment < tile.firstSegment || (segment == tile.firstSegment && t < tile.startT);
    const bool after = segment > tile.lastSegment || (segment == tile.lastSegment && t > tile.endT);
    return !before && !after;
}

bool tileSegmentsValid(const DSpline::Path::TextureTile& tile, size_t segmentCount)
{
    // Checking the first index against zero and the last against the first proves the last isn't
    // negative before it is cast to size_t. With no segments the final comparison fails, so an
    // empty list is refused too.
    return tile.firstSegment >= 0 && tile.lastSegment >= tile.firstSegment && size_t(tile.lastSegment) < segmentCount;
}

}  // namespace

VPToolSplineTile::VPToolSplineTile() : VPToolSpline(kType, "Tile Strip")
{
    pointEditing = false;
    handlesEditable = false;
}

// ---- The rules ----

int32_t VPToolSplineTile::findTile(const DSpline::Path& path, const std::vector<SplineSDFSegment>& segments,
                                   const vec4& query, int32_t hoveredTile)
{
    const int32_t count = int32_t(path.textureTiles.size());
    if (count == 0 || segments.empty())
        return -1;
    // Both passes shrink this to the best distance so far. The first pass lowers it just when it
    // also sets found, and then returns, so the second pass still starts from half the width.
    float threshold = path.width * 0.5f;
    const vec4 q(query.x, query.y, query.z, 1.0f);
    // The hovered tile's neighbours first: the pointer mostly moves within a tile or onto
    // the next, and a strip crossing itself keeps the tile it was on.
    if (hoveredTile >= 0) {
        int32_t found = -1;
        for (size_t s = 0; s < segments.size(); ++s) {
            float t = 0.0f;
            const float d = GeomUtil::pointSegmentDistance(q, point(segments[s].start), point(segments[s].end), t);
            // Written as a negated less-than so that a distance that is not a number is skipped as
            // well.
            if (!(d < threshold))
                continue;
            // An open strip clamps the neighbours at its ends, while a looped one lets them run
            // past and wraps them below. If the strip has shrunk and the hovered index is far past
            // the end, the clamped range is empty and the full search decides.
            const int32_t first = path.looped ? hoveredTile - 1 : std::max(hoveredTile - 1, 0);
            const int32_t last = path.looped ? hoveredTile + 1 : std::min(hoveredTile + 1, count - 1);
            for (int32_t k = first; k <= last; ++k) {
                // The second addition is needed because % keeps the sign in C++. With 5 tiles and
                // tile 0 hovered, k = -1 gives -1, then 4, the last tile.
                const int32_t tile = ((k % count) + count) % count;
                if (tileContains(path.textureTiles[size_t(tile)], int32_t(s), t)) {
                    // Two neighbours that meet at this point both contain it, and the later k then
                    // overwrites the earlier one.
                    found = tile;
                    threshold = d;
                }
            }
        }
        if (found >= 0)
            return found;
    }
    int32_t best = -1;
    float bestT = 0.0f;
    for (size_t s = 0; s < segments.size(); ++s) {
        float t = 0.0f;
        const float d = GeomUtil::pointSegmentDistance(q, point(segments[s].start), point(segments[s].end), t);
        // The strict comparison keeps the earlier segment when two are equally near, as at a
        // joint: there the end of segment 3 wins over the start of segment 4.
        if (d < threshold) {
            threshold = d;
            best = int32_t(s);
            bestT = t;
        }
    }
    if (best < 0)
        return -1;
    // Just the nearest segment is looked up. If no tile covers that place the answer is -1, even
    // when a slightly farther segment has a tile. At a shared end the lower index wins.
    for (int32_t tile = 0; tile < count; ++tile)
        if (tileContains(path.textureTiles[size_t(tile)], best, bestT))
            return tile;
    return -1;
}

// An open strip has caps whatever the atlas says; a looped one has them just when the atlas sets
// loopEnds.
bool VPToolSplineTile::capsActive(const DSpline::Path& path, const Atlas& atlas) { return !path.looped || atlas.loopEnds; }

// With caps active the first and last slots are caps, so a strip of one or two tiles has no middle
// tile at all.
bool VPToolSplineTile::isCap(const DSpline::Path& path, const Atlas& atlas, int32_t tile)
{
    const int32_t count = int32_t(path.textureTiles.size());
    return capsActive(path, atlas) && (tile == 0 || tile == count - 1);
}

// A button is shown when pressing it could change something. Row steps need features and a tile
// that is no cap, variation steps need at least two variations, and Move needs either of the two.
bool VPToolSplineTile::buttonShown(const DSpline::Path& path, const Atlas& atlas, int32_t tile, Button button)
{
    if (button == None || tile < 0 || size_t(tile) >= path.textureTiles.size())
        return false;
    const bool rows = button == Move || button == NextTile || button == PreviousTile;
    if (rows && isCap(path, atlas, tile))
        return false;
    if ((button == NextTile || button == PreviousTile) && atlas.features == 0)
        return false;
    if ((button == NextVariation || button == PreviousVariation) && atlas.variations < 2)
        return false;
    if (button == Move && atlas.features == 0 && atlas.variations < 2)
        return false;
    return true;
}

// Returns the cell one step away without storing it. Here column holds the atlas row, with -1
// standing for no explicit row, and row holds the variation. Buttons that are no step leave both
// offsets at 0.
SplineTileID VPToolSplineTile::steppedTile(const SplineTileID& current, Button button, const Atlas& atlas, bool cap)
{
    const int32_t dRow = button == NextTile ? 1 : button == PreviousTile ? -1 : 0;
    const int32_t dVariation = button == NextVariation ? 1 : button == PreviousVariation ? -1 : 0;
    const int32_t m = std::max(atlas.features, 0);
    // Shifts the stored 1-based row to a 0-based one for the modulo. The unset value -1 counts as
    // the first middle row.
    const int32_t base = current.column == -1 ? 0 : current.column - 1;
    // Middle rows cycle through 1 to m + 1 (0 and m + 2 are the caps).
    const int32_t spanRows = m + 1;
    // With 3 features there are 4 middle rows. NextTile on row 4 gives base 3, then (3 + 1 + 4) %
    // 4 = 0, so row 1; PreviousTile on row 1 gives (0 - 1 + 4) % 4 = 3, so row 4.
    const int32_t row = ((((base + dRow + spanRows) % spanRows) + spanRows) % spanRows) + 1;
    // At least 1, so that the modulo below can't divide by zero. With 1 the variation comes out as
    // 0.
    const int32_t v = atlas.variations >= 2 ? atlas.variations : 1;
    SplineTileID out;
    // A cap keeps -1 rather than a middle row, so a variation step on it doesn't turn it into a
    // middle tile.
    out.column = cap ? -1 : row;
    out.row = (((current.row + dVariation + v) % v) + v) % v;
    out.flags = current.flags;
    return out;
}

// Offsets in pixels from the tile's projected centre, where Move sits. Tile steps lie along y and
// variation steps along x, whatever the strip's direction on screen.
vec2 VPToolSplineTile::buttonOffset(Button button)
{
    switch (button) {
    case NextTile: return vec2(0.0f, kButtonSpacing);
    case PreviousTile: return vec2(0.0f, -kButtonSpacing);
    case PreviousVariation: return vec2(-kButtonSpacing, 0.0f);
    case NextVariation: return vec2(kButtonSpacing, 0.0f);
    default: return vec2(0.0f, 0.0f);
    }
}

// ---- What the tool works on ----

VPToolSplineTile::Strip VPToolSplineTile::stripFor(Viewport* viewport, int32_t shape) const
{
    Strip strip;
    auto* layer = dynamic_cast<EffectSpline*>(getDelegate(viewport));
    SplineBase* spline = layer ? layer->getSpline() : nullptr;
    if (!spline || shape < 0 || shape >= spline->getShapeCount())
        return strip;
    const DSpline::Path* path = spline->discretized.getPathForShape(shape);
    const std::vector<SplineSDFSegment>* segments = spline->discretized.getFinalSegments(shape);
    // An empty segment list counts as no strip, so callers that get a path also have at least one
    // segment.
    if (!path || !segments || segments->empty())
        return strip;
    const Projector::TileStripSettings& settings = layer->style().surface.projector.tileStrip;
    strip.atlas.variations = settings.variations;
    strip.atlas.features = settings.features;
    strip.atlas.loopEnds = settings.loopEnds;
    strip.spline = spline;
    strip.path = path;
    strip.segments = segments;
    return strip;
}

// Takes segment positions to world space for drawing and for placing the buttons. Only a projected
// spline supplies its own transform.
matrix VPToolSplineTile::getWSTransform(Viewport* viewport) const
{
    if (const auto* projected = dynamic_cast<const ProjectedSpline*>(getSpline(viewport)))
        return projected->getTransform();
    return matrix();
}

void VPToolSplineTile::backUpAssignments(SplineBase& spline, int32_t shape)
{
    // Cleared first, so an invalid shape leaves an empty backup rather than that of an earlier
    // shape.
    assignmentBackup.clear();
    if (shape >= 0 && shape < spline.getShapeCount())
        assignmentBackup = spline.getShape(shape).tiles;
}

// Finds the shape first, then the tile on it. Tiles are found just on selected shapes.
VPToolSplineTile::TextureTileID VPToolSplineTile::getTileAtPos(Viewport* viewport, const vec4& position)
{
    TextureTileID none;
    SplineDelegate* delegate = getDelegate(viewport);
    SplineBase* spline = delegate ? delegate->getSpline() : nullptr;
    if (!spline)
        return none;
    const PixelSample sample = sampleViewport(viewport, position);
    SplineSubPoint nearest;
    nearest.shape = delegate->getFirstSelectedShape();
    spline->getNearestPoint(sample.position, nearest, nearest.shape >= 0, false, nullptr, false);
    vec4 query = sample.position;
    vec4 onPlane;
    // A projected spline is tested in its own plane: the pointer is cast onto the plane and z is
    // set to 0, to match the space of the segments. If the cast fails, the sampled position and
    // its nearest shape stand.
    if (dynamic_cast<ProjectedSpline*>(spline) && castToSplinePlane(viewport, position, onPlane)) {
        query = vec4(onPlane.x, onPlane.y, 0.0f, 1.0f);
        SplineSubPoint again;
        again.shape = nearest.shape;
        // The qualified name calls the base version directly, passing by any override, because the
        // query is already in the plane.
        spline->SplineBase::getNearestPoint(query, again, again.shape >= 0, false, nullptr, false);
        nearest = again;
    }
    const int32_t shape = nearest.shape;
    if (shape < 0 || !delegate->shapeIsSelected(shape))
        return none;
    const Strip strip = stripFor(viewport, shape);
    if (!strip.path)
        return none;
    // Tile indices count within one shape, so the hovered tile is passed as a hint just when it
    // belongs to this shape.
    const int32_t tile =
        findTile(*strip.path, *strip.segments, query, hoveredTile.shape == shape ? hoveredTile.tile : -1);
    if (tile < 0)
        return none;
    TextureTileID id;
    id.shape = shape;
    id.tile = tile;
    return id;
}

// Places a button relative to the middle of the hovered tile. A w of -1 means hidden, and
// getButtonAtPos and drawOverlay test for exactly that value. During a move just the Move button
// remains.
vec4 VPToolSplineTile::getScreenPosForButton(Viewport* viewport, Button button) const
{
    const vec4 hidden(0.0f, 0.0f, 0.0f, -1.0f);
    if (hoveredTile.shape < 0 || button == None || (moving && button != Move))
        return hidden;
    const Strip strip = stripFor(viewport, hoveredTile.shape);
    if (!strip.path || !buttonShown(*strip.path, strip.atlas, hoveredTile.tile, button))
        return hidden;
    const DSpline::Path::TextureTile& tile = strip.path->textureTiles[size_t(hoveredTile.tile)];
    const std::vector<SplineSDFSegment>& segments = *strip.segments;
    if (!tileSegmentsValid(tile, segments.size()) || !dynamic_cast<ViewportScene*>(viewport))
        return hidden;
    // The tile's centre line is rebuilt as a polyline so that its middle can be taken along a bent
    // tile. A tile from segment 2 to 4 gives four points: its start, the ends of segments 2 and 3,
    // and its own end.
    SurfacePath along;
    const auto add = [&along](const vec4& p) {
        SurfaceTracePoint point;
        point.pos = p;
        along.points.push_back(point);
    };
    add(posAtT(segments[size_t(tile.firstSegment)], tile.startT));
    for (int32_t s = tile.firstSegment; s < tile.lastSegment; ++s)
        add(point(segments[size_t(s)].end));
    add(posAtT(segments[size_t(tile.lastSegment)], tile.endT));
    // The distances must be filled in before getPosAtT is asked for the middle.
    along.populateDistanceValues(false);
    const vec4 centre = getWSTransform(viewport).mulPoint(along.getPosAtT(0.5f));
    const vec4 pixel = toPixelSpace(viewport, centre, false);
    if (pixel.w <= 0.0f)
        return hidden;
    const vec2 offset = buttonOffset(button);
    return vec4(pixel.x + offset.x, pixel.y + offset.y, 0.0f, 1.0f);
}

// The nearest shown button within reach wins. With the pointer 12 pixels from the centre towards
// NextTile, Move is 12 away and NextTile 8, so NextTile is found. The result depends on
// hoveredTile, which must be up to date first.
VPToolSplineTile::Button VPToolSplineTile::getButtonAtPos(Viewport* viewport, const vec4& position) const
{
    Button found = None;
    float best = kButtonReach;
    for (int32_t b = Move; b <= NextVariation; ++b) {
        const vec4 at = getScreenPosForButton(viewport, Button(b));
        if (at.w == -1.0f)
            continue;
        const float dx = at.x - position.x, dy = at.y - position.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d < best) {
            best = d;
            found = Button(b);
        }
    }
    return found;
}

TextureResource* VPToolSplineTile::getButtonIcon(Button button) const
{
    if (button == None)
        return nullptr;
    const int32_t family = button == Move ? 0 : (button == NextTile || button == PreviousTile) ? 1 : 2;
    // Pressed takes precedence over hovered. A hovered NextTile is family 1, look 1, hence image
    // 4, the arrow's hover image.
    const int32_t look = button == pressedButton ? 2 : button == hoveredButton ? 1 : 0;
    return images[size_t(family * 3 + look)].get();
}

// ---- Edits ----

void VPToolSplineTile::instantiateTile(const TextureTileID& tile, Viewport* viewport)
{
    const Strip strip = stripFor(viewport, hoveredTile.shape);
    if (!strip.path || tile.shape < 0 || tile.shape >= strip.spline->getShapeCount() || tile.tile < 0 ||
        size_t(tile.tile) >= strip.path->textureTiles.size())
        return;
    const int32_t count = int32_t(strip.path->textureTiles.size());
    const uint32_t automatic = strip.path->textureTiles[size_t(tile.tile)].tileCode;
    const SplineTileID current = strip.spline->findTextureTile(tile.shape, pressedTile.tile, count);
    SplineTileID shown;
    // The tile code packs the column in the low 8 bits and the row above them: 515 is column 3,
    // row 2.
    shown.column = int32_t(automatic % 256u);
    shown.row = int32_t(automatic / 256u);
    shown.flags = 1;
    // The first edit of a slot starts from the cell it already shows.
    if (current.column != shown.column || current.row != shown.row)
        strip.spline->setTextureTile(tile.shape, pressedTile.tile, count, shown);
}

// Applies one step to the pressed tile. VPMouseDown calls instantiateTile first, so the cell read
// here is the one on screen. Move is left to VPMouseDrag.
void VPToolSplineTile::doButton(Viewport* viewport, Button button)
{
    if (button == Move || button == None || hoveredTile.shape < 0)
        return;
    const Strip strip = stripFor(viewport, hoveredTile.shape);
    if (!strip.path || pressedTile.shape < 0 || pressedTile.tile < 0)
        return;
    const int32_t count = int32_t(strip.path->textureTiles.size());
    const SplineTileID current = strip.spline->findTextureTile(pressedTile.shape, pressedTile.tile, count);
    const bool cap = isCap(*strip.path, strip.atlas, pressedTile.tile);
    strip.spline->setTextureTile(pressedTile.shape, pressedTile.tile, count,
                                 steppedTile(current, button, strip.atlas, cap));
    History::setUndoHint("Edit Tile");
}

// ---- Input ----

void VPToolSplineTile::VPMouseMove(Viewport* viewport, const vec4& position)
{
    updateInputParams(viewport, position, false, false);
    // The buttons sit 20 pixels from the tile's centre, often over the next tile of the
    // strip: while the pointer is on one of the hovered tile's buttons that tile stays
    // hovered, or no button beside a short tile could ever be pressed.
    const Button onButton = hoveredTile.tile >= 0 ? getButtonAtPos(viewport, position) : None;
    // Move is left out because it sits on the tile's own centre; over it the tile is looked up
    // afresh.
    if (onButton != None && onButton != Move) {
        hoveredButton = onButton;
        previousHoveredTile = hoveredTile;
        hoveredShape = -1;
        return;
    }
    // The tile comes before the button, since getButtonAtPos places the buttons around
    // hoveredTile.
    hoveredTile = previousHoveredTile = getTileAtPos(viewport, position);
    hoveredButton = getButtonAtPos(viewport, position);
    // A press over a tile goes to the tile, not to the shape under it.
    if (hoveredTile.tile >= 0)
        hoveredShape = -1;
}

bool VPToolSplineTile::VPMouseDown(Viewport* viewport, const vec4& position, int32_t button, bool)
{
    // Only the left button (1; 3 is the right).
    if (button != 1)
        return false;
    dropTile = TextureTileID();
    SplineDelegate* delegate = getDelegate(viewport);
    if (!delegate)
        return false;
    moving = false;
    pressedButton = hoveredButton;
    pressedTile = dragTile = hoveredTile;
    const bool onSelected = hoveredShape >= 0 && hoveredShape == delegate->getFirstSelectedShape();
    if (onSelected || hoveredTile.tile >= 0) {
        const Strip strip = stripFor(viewport, hoveredTile.shape);
        if (!strip.path || hoveredTile.tile < 0 || hoveredButton == None)
            return false;
        // Taken before instantiateTile, so that requestPreprocess gets the state from before
        // either edit.
        const uint64_t before = strip.spline->getHash();
        instantiateTile(hoveredTile, viewport);
        if (hoveredButton != Move) {
            doButton(viewport, hoveredButton);
        } else {
            moving = true;
            // The backup follows instantiateTile, so it includes the cell just written and
            // restoring it during a drag keeps that cell.
            backUpAssignments(*strip.spline, hoveredTile.shape);
        }
        requestPreprocess(viewport, before);
        return true;
    }
    if (hoveredShape >= 0)
        delegate->selectShape(hoveredShape, false, false);
    // Selecting a shape can make its tiles eligible, so the hit test is repeated after the
    // selection.
    hoveredTile = previousHoveredTile = getTileAtPos(viewport, position);
    hoveredButton = getButtonAtPos(viewport, position);
    if (hoveredTile.tile >= 0)
        if (SplineBase* spline = delegate->getSpline())
            backUpAssignments(*spline, hoveredTile.shape);
    return true;
}

void VPToolSplineTile::VPMouseDrag(Viewport* viewport, const vec4& position, int32_t)
{
    if (pressedButton != Move)
        return;
    const Strip strip = stripFor(viewport, hoveredTile.shape);
    if (!strip.path)
        return;
    const int32_t count = int32_t(strip.path->textureTiles.size());
    moving = true;
    // Remembers the tile of the preceding step, unless it was the first or last. When the pointer
    // then goes onto a cap, this keeps the last middle tile for drawInterface to outline.
    if (hoveredTile.tile > 0 && hoveredTile.tile < count - 1)
        dropTile = hoveredTile;
    dragTile = dropTile;
    previousHoveredTile = hoveredTile;
    updateInputParams(viewport, position, false, false);
    const TextureTileID t = getTileAtPos(viewport, position);
    if (t.tile < 0)
        return;
    hoveredTile = t;
    // Caps neither move nor take another tile's cell.
    if (capsActive(*strip.path, strip.atlas) &&
        (isCap(*strip.path, strip.atlas, hoveredTile.tile) || isCap(*strip.path, strip.atlas, previousHoveredTile.tile)))
        return;
    if (hoveredTile.shape < 0 || hoveredTile.shape >= strip.spline->getShapeCount())
        return;
    const uint64_t before = strip.spline->getHash();
    // Every step previews one move from the state at the press.
    strip.spline->getShape(hoveredTile.shape).tiles = assignmentBackup;
    // With tile 2 pressed and dragged over 3 and then 4, restoring first undoes the swap with 3,
    // leaving just 2 and 4 exchanged. Back on tile 2 nothing is swapped and the strip is as it was
    // at the press.
    if (hoveredTile.tile != pressedTile.tile && hoveredTile.shape == pressedTile.shape)
        strip.spline->swapTextureTiles(hoveredTile.shape, pressedTile.tile, hoveredTile.tile, count, true);
    requestPreprocess(viewport, before);
}

// Writes no assignments: the last preview of the drag stays as the result. dragTile is kept too,
// so its outline remains until the next press replaces it.
void VPToolSplineTile::VPMouseUp(Viewport*)
{
    pressedButton = None;
    pressedTile = TextureTileID();
    moving = false;
    assignmentBackup.clear();
    mouseHeld = false;
    pressedShape = -1;
}

// ---- Drawing ----

void VPToolSplineTile::drawInterface(const VPDrawParams& params)
{
    auto* layer = dynamic_cast<EffectSpline*>(getDelegate(params.viewport));
    const int32_t shape = layer ? layer->getFirstSelectedShape() : -1;
    const Strip strip = stripFor(params.viewport, shape);
    if (!strip.path)
        return;
    const float hw = strip.path->width * 0.5f;
    const std::vector<SplineSDFSegment>& segments = *strip.segments;
    const matrix toWorld = getWSTransform(params.viewport);
    QuickDraw draw(QuickDraw::World, params.pixelRatio);
    draw.depthMode = 0;
    draw.lineWidth = 4.0f;
    const int32_t count = int32_t(strip.path->textureTiles.size());
    const bool hoverAtEnd = hoveredTile.tile < 0 || hoveredTile.tile == 0 || hoveredTile.tile == count - 1;
    for (int32_t i = 0; i < count; ++i) {
        const TextureTileID here{shape, i, -1.0f};
        const bool hovered = here == hoveredTile;
        const bool held = here == dragTile;
        // Comes first in the choice of colour below, since during a drag dragTile and dropTile are
        // the same tile.
        const bool dropped = moving && here == dropTile;
        // Held over a cap or off the strip, the hovered tile is not where the tile goes.
        const bool drawn = moving && hoverAtEnd ? dropped || (held && !hovered) : hovered || held;
        if (!drawn)
            continue;
        const DSpline::Path::TextureTile& tile = strip.path->textureTiles[size_t(i)];
        if (!tileSegmentsValid(tile, segments.size()))
            continue;
        draw.color4(dropped ? Theme::activeMapsPressedTextColor : held ? kTileSelected : kTileHover);
        const SplineSDFSegment& first = segments[size_t(tile.firstSegment)];
        const SplineSDFSegment& last = segments[size_t(tile.lastSegment)];
        const vec4 p0 = posAtT(first, tile.startT), s0 = sideAtT(first, tile.startT);
        const vec4 p1 = posAtT(last, tile.endT), s1 = sideAtT(last, tile.endT);
        const auto vertex = [&draw, &toWorld](const vec4& p) { draw.vertex(toWorld.mulPoint(p)); };
        // Runs round the tile as one closed loop: across the start, along the negative side by the
        // ends of the inner segments, across the end, and back along the positive side by their
        // starts. Walking both sides in the same direction would make the outline cross itself.
        draw.begin(QuickDraw::LineLoop);
        vertex(p0 + s0 * hw);
        vertex(p0 - s0 * hw);
        for (int32_t s = tile.firstSegment; s < tile.lastSegment; ++s)
            vertex(point(segments[size_t(s)].end) - side(segments[size_t(s)].endSide) * hw);
        vertex(p1 - s1 * hw);
        vertex(p1 + s1 * hw);
        for (int32_t s = tile.lastSegment; s > tile.firstSegment; --s)
            vertex(point(segments[size_t(s)].start) + side(segments[size_t(s)].startSide) * hw);
        draw.end();
    }
}

void VPToolSplineTile::drawOverlay(const VPDrawParams& params)
{
    VPToolSpline::drawOverlay(params);
    if (hoveredTile.tile < 0)
        return;
    if (!imagesLoaded) {
        // Set before loading, so a failed load isn't tried again on every draw; getButtonIcon then
        // gives null and that button is skipped.
        imagesLoaded = true;
        rux::TextureDesc desc;
        desc.format = rux::PIXEL_FORMAT_BGRA8;
        desc.mipLevels = 1;
        desc.global = false;
        desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 1;
        desc.sampler.wrap[0] = desc.sampler.wrap[1] = 0;
        for (size_t i = 0; i < images.size(); ++i)
            images[i] = loadGuideImage(kImageFiles[i], desc);
    }
    // The buttons sit where the hit tests find them: through the camera being drawn.
    const View savedView = eventView;
    const float savedScale = eventPixelScale;
    const bool savedValid = eventViewValid;
    eventView = params.view;
    // A ratio of zero or less falls back to 1.
    eventPixelScale = params.pixelRatio > 0.0f ? params.pixelRatio : 1.0f;
    eventViewValid = true;
    // Degrees by Button value, so the table depends on the order of that enum. Opposite buttons
    // share one image, turned by half a circle.
    static constexpr float kRotation[5] = {0.0f, 90.0f, 270.0f, 180.0f, 0.0f};
    for (int32_t b = Move; b <= NextVariation; ++b) {
        const vec4 at = getScreenPosForButton(params.viewport, Button(b));
        TextureResource* image = getButtonIcon(Button(b));
        if (at.w == -1.0f || !image)
            continue;
        QuickDraw draw(QuickDraw::Raster);
        draw.depthMode = 0;
        draw.color4(vec4(1.0f, 1.0f, 1.0f, 1.0f));
        draw.drawSprite(vec4(at.x, at.y, 0.0f, 1.0f), SmartReference<TextureResource>(image), true,
                        kRotation[b], 1.0f);
    }
    eventView = savedView;
    eventPixelScale = savedScale;
    eventViewValid = savedValid;
}

}  // namespace qorv
