/*
 * Turns mouse input in the viewport and on the texture canvas into sets of picked triangles, and
 * draws those sets into the selection of each painting tile. A press looks up the triangle under
 * the pointer and runs a single, double or triple click action on it; a drag feeds it the
 * triangles crossed since the last event, and the release renders the result. Picks gather in
 * pendingTriangles, keyed by sub-mesh and numbered across the whole mesh, and finalizeSelection
 * empties it once the tiles are done. The hover set is kept apart from the picks, though the hover
 * preview borrows pendingTriangles for a moment to find out what a pick would take. Area picks
 * need a selected LayerProject, since connectivity and mesh links come from it.
 */
#include "paint/VPToolPaintSelect.h"

#include "core/Log.h"
#include "core/Timer.h"
#include "geometry/Mesh.h"
#include "geometry/MeshBuffer.h"
#include "geometry/MeshConnectivityData.h"
#include "geometry/MeshEditor.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/ListBox.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Context.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"

#include <cmath>
#include <vector>

namespace qorv {

namespace {

constexpr uint32_t kFaceLeftButton = 1;
// Two texture coordinates closer than this (|du| + |dv|) are one.
constexpr float kFaceSameUV = 0.001f;

// Counts a tick as one nanosecond, so 250,000,000 ticks give 0.25 seconds.
double faceMonotonicSeconds() { return double(Timer::ticks()) * 1e-9; }

// Reads the three texture coordinates of a triangle, or returns false when the mesh has no usable
// UVs or indices or the triangle lies outside them. On false, out may be partly written and must
// not be used.
bool faceTriangleUVs(const Mesh& mesh, uint32_t triangle, vec2 out[3])
{
    const float* uv = mesh.attrib(Mesh::AttribTexCoord);
    const uint32_t stride = mesh.components(Mesh::AttribTexCoord);
    // The sum is done in 64 bits because a large triangle number times 3 would wrap in 32 bits and
    // pass the range test.
    if (!uv || stride < 2 || !mesh.indices || uint64_t(triangle) * 3 + 3 > mesh.indexCount)
        return false;
    for (int i = 0; i < 3; ++i) {
        const uint32_t v = mesh.indices[uint64_t(triangle) * 3 + uint64_t(i)];
        if (v >= mesh.vertexCount)
            return false;
        out[i] = vec2{uv[size_t(v) * stride], uv[size_t(v) * stride + 1]};
    }
    return true;
}

// Whether two of b's corners sit on corners of a in texture space: the edge they share
// is not a UV seam.
bool faceSharesUVEdge(const vec2 a[3], const vec2 b[3])
{
    int same = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            if (std::fabs(a[i].x - b[j].x) + std::fabs(a[i].y - b[j].y) < kFaceSameUV) {
                ++same;
                // Stops at the first match so that a corner of b counts once, even when several
                // corners of a lie within the tolerance. A corner off by 0.0004 in u and 0.0005 in
                // v sums to 0.0009 and still matches.
                break;
            }
    return same >= 2;
}

MeshSceneObject* faceMeshOf(SubMeshSceneObject* subMesh) { return subMesh ? subMesh->getParentMesh() : nullptr; }

// Collects the direct children that are sub-meshes, in child order. filterSelectionFromIndices
// walks this list in step with sorted triangles, so the order matters to it.
std::vector<SubMeshSceneObject*> faceSubMeshes(MeshSceneObject* mesh)
{
    std::vector<SubMeshSceneObject*> out;
    if (!mesh)
        return out;
    for (const SmartReference<SceneObject>& child : mesh->children)
        if (auto* sub = dynamic_cast<SubMeshSceneObject*>(child.get()))
            out.push_back(sub);
    return out;
}

}  // namespace

// press reads the time through this pointer, so another time source in seconds can be put in its
// place.
double (*VPToolPaintSelectFace::clock)() = &faceMonotonicSeconds;

VPToolPaintSelectFace::VPToolPaintSelectFace() : VPToolPaintSelectFace(kType, "Face Select") {}

VPToolPaintSelectFace::VPToolPaintSelectFace(uint32_t typeCode, const char* name) : VPToolPaintSelect(typeCode, name)
{
}

VPToolPaintSelectFace::~VPToolPaintSelectFace() = default;

// Returns the settings as this tool's own type, loading them first when the current object is
// missing or of another type. The static_cast relies on loadSettings leaving a
// FaceSelectionSettings in place.
VPToolPaintSelectFace::FaceSelectionSettings& VPToolPaintSelectFace::faceSettings()
{
    if (!dynamic_cast<FaceSelectionSettings*>(getToolSettings()))
        loadSettings();
    return *static_cast<FaceSelectionSettings*>(getToolSettings());
}

// Takes left button presses and returns true for them even when the ray misses the mesh. A miss
// still goes to press as null, which drops old picks and records the click time.
bool VPToolPaintSelectFace::mouseDown(const VPInputParams& params)
{
    EventInfo e;
    if (!DescribeHook || !DescribeHook(params, e) || e.button != kFaceLeftButton)
        return false;
    // The first drag event measures its path from here.
    mLastX = e.x;
    mLastY = e.y;
    SurfaceContact hit;
    Input::StylusState stylus;
    const bool onMesh = CastHook && CastHook(params, hit, stylus);
    press(onMesh ? &hit : nullptr);
    return true;
}

void VPToolPaintSelectFace::mouseDrag(const VPInputParams& params)
{
    EventInfo e;
    if (!DescribeHook || !DescribeHook(params, e))
        return;
    const float dx = e.x - mLastX, dy = e.y - mLastY;
    // One step per whole pixel of travel, so a fast stroke skips no triangles between two events.
    // A move of (3, 4) is 5 pixels long and casts at t = 0.2, 0.4, 0.6, 0.8 and 1. A move shorter
    // than a pixel still casts once, at the end point.
    const int32_t n = std::max(1, int32_t(std::sqrt(dx * dx + dy * dy)));
    for (int32_t i = 1; i <= n && CastAtHook; ++i) {
        const float t = float(i) / float(n);
        SurfaceContact hit;
        if (CastAtHook(params, mLastX + dx * t, mLastY + dy * t, hit) && hit.subMesh && hit.triIndex >= 0)
            dragAcross(hit.subMesh, uint32_t(hit.triIndex));
    }
    mLastX = e.x;
    mLastY = e.y;
    // Moves the hover along as well, since it would otherwise stay where the drag began.
    mouseMove(params);
}

// Turns the picks of the press into selection. Without a selected project there are no tiles to
// draw to, and the picks stay pending until a later step clears them.
void VPToolPaintSelectFace::mouseUp(const VPInputParams&)
{
    if (LayerProject::selected)
        finalizeSelection();
}

// Follows the pointer with the hover, and clears it when the cast finds no triangle so that no
// stale outline stays on screen.
void VPToolPaintSelectFace::mouseMove(const VPInputParams& params)
{
    SurfaceContact hit;
    Input::StylusState stylus;
    if (CastHook && CastHook(params, hit, stylus) && hit.subMesh && hit.triIndex >= 0)
        mouseOver(hit.subMesh, uint32_t(hit.triIndex));
    else
        clearMouseOver();
}

// The canvas counterpart of mouseDown: the hit comes from looking up the UV under the pointer in
// the project's meshes instead of casting into the scene, and then takes the same path through
// press.
bool VPToolPaintSelectFace::canvasMouseDown(const CanvasInputParams& params)
{
    EventInfo e;
    vec2 uv(0.0f, 0.0f);
    if (!CanvasDescribeHook || !CanvasDescribeHook(params, e, uv) || e.button != kFaceLeftButton)
        return false;
    mLastCanvasUV = uv;
    mLastCanvasX = e.x;
    mLastCanvasY = e.y;
    SurfaceContact hit;
    LayerProject* project = LayerProject::selected;
    const bool onMesh = project && canvasContactAt(*project, uv, hit);
    press(onMesh ? &hit : nullptr);
    return true;
}

void VPToolPaintSelectFace::canvasMouseDrag(const CanvasInputParams& params)
{
    EventInfo e;
    vec2 uv(0.0f, 0.0f);
    LayerProject* project = LayerProject::selected;
    if (!project || !CanvasDescribeHook || !CanvasDescribeHook(params, e, uv))
        return;
    // The canvas maps its points to UV affinely: points between the last UV and this
    // one, every third point passed and at most 8 per event, since each looks the UV up
    // among every triangle of the tile's meshes (the viewports read a pick image).
    const float dx = e.x - mLastCanvasX, dy = e.y - mLastCanvasY;
    const float points = std::sqrt(dx * dx + dy * dy);
    // Converting an infinite or NaN length to an integer is undefined, so such a length falls back
    // to one step. Otherwise 10 points give 3 steps, 60 points are cut from 20 to 8, and anything
    // under 3 points gives 1.
    const int32_t n = std::isfinite(points) ? std::clamp(int32_t(points / 3.0f), 1, 8) : 1;
    for (int32_t i = 1; i <= n; ++i) {
        const float t = float(i) / float(n);
        SurfaceContact hit;
        const vec2 at(mLastCanvasUV.x + (uv.x - mLastCanvasUV.x) * t, mLastCanvasUV.y + (uv.y - mLastCanvasUV.y) * t);
        if (canvasContactAt(*project, at, hit) && hit.subMesh && hit.triIndex >= 0)
            dragAcross(hit.subMesh, uint32_t(hit.triIndex));
    }
    mLastCanvasUV = uv;
    mLastCanvasX = e.x;
    mLastCanvasY = e.y;
    canvasMouseMove(params);
}

void VPToolPaintSelectFace::canvasMouseUp(const CanvasInputParams&)
{
    if (LayerProject::selected)
        finalizeSelection();
}

void VPToolPaintSelectFace::canvasMouseMove(const CanvasInputParams& params)
{
    EventInfo e;
    vec2 uv(0.0f, 0.0f);
    SurfaceContact hit;
    LayerProject* project = LayerProject::selected;
    if (project && CanvasDescribeHook && CanvasDescribeHook(params, e, uv) && canvasContactAt(*project, uv, hit) &&
        hit.subMesh && hit.triIndex >= 0)
        mouseOver(hit.subMesh, uint32_t(hit.triIndex));
    else
        clearMouseOver();
}

// Follows the hover state, so the cursor is as recent as the last mouseOver or clearMouseOver.
int32_t VPToolPaintSelectFace::getMouseCursor(Viewport*, float, float)
{
    constexpr int32_t kArrow = 0, kCrosshair = 2;
    return hoverMesh ? kCrosshair : kArrow;
}

void VPToolPaintSelectFace::placeToolSettingsUI(Window& window, bool showAntiAliasing)
{
    VPToolPaintSelect::placeToolSettingsUI(window, showAntiAliasing);
    if (auto* panel = dynamic_cast<AutoWindow*>(&window)) {
        placeOwnSettingsUI(*panel);
        panel->arrangeElements();
    }
}

// Names the base class version of placeToolSettingsUI on purpose: this class's own version would
// also add the settings that are placed below, and they would appear twice.
void VPToolPaintSelectFace::placeMiniUI(Window& window)
{
    VPToolPaintSelect::placeToolSettingsUI(window, true);
    auto* bar = dynamic_cast<AutoWindow*>(&window);
    if (!bar)
        return;
    bar->addSpace(4.0f);
    placeOwnSettingsUI(*bar);
    placeIsolationUI(window, true);
}

void VPToolPaintSelectFace::placeOwnSettingsUI(AutoWindow& panel)
{
    auto* list = panel.emplaceElement<ListBox>("Double Click:");
    // The row number is stored as doubleClickArea and later switched on in selectArea, so the rows
    // must keep the order of the area constants.
    for (const char* item : {"UV Island", "Mesh Chunk", "Mesh"})
        list->addItem(item);
    FaceSelectionSettings& s = faceSettings();
    // Both lambdas hold a reference to the settings object, which therefore has to outlive the
    // list. Clamping both ways keeps an out-of-range stored value from selecting a row that does
    // not exist.
    list->trackLambda<int>([&s]() { return std::clamp(int(s.doubleClickArea), 0, 2); },
                           [&s](int v) { s.doubleClickArea = std::clamp(v, 0, 2); });
    panel.addReturn();
}

void VPToolPaintSelectChunk::placeOwnSettingsUI(AutoWindow& panel)
{
    auto* box = panel.emplaceElement<CheckBox>("Select Entire Mesh");
    box->setTooltip("painttool_select_face_chunk", false);
    box->trackValue(faceSettings().selectEntireMesh);
    panel.addReturn();
}

// Drops picks that were not finalized, so a press interrupted by a tool change adds nothing to the
// selection.
void VPToolPaintSelectFace::onDeactivate()
{
    VPToolPaintSelect::onDeactivate();
    clearMouseOver();
    pendingTriangles.clear();
}

// Sorts a press into single, double or triple click by time and by triangle, and returns whether
// it hit one. Repeated clicks count when they land on the same triangle number; a quick click on
// another triangle is a single click.
bool VPToolPaintSelectFace::press(const SurfaceContact* hit)
{
    const double now = clock();
    const double sinceClick = now - lastClickTime;
    const double sinceMulti = now - lastMultiClickTime;
    lastClickTime = now;
    // Marks the click that starts a multi-click, and leaves the mark alone while it is still
    // fresh. With a limit of 0.5 seconds, for instance, clicks at 10.0, 10.2 and 10.4 set the mark
    // at 10.2; the third is 0.2 after the mark and becomes a triple click. Both intervals were
    // taken before the times are updated, so the second click does not see its own mark.
    if (sinceMulti >= kMultiClickSeconds && sinceClick < kMultiClickSeconds)
        lastMultiClickTime = now;
    // Each press starts from an empty set, and a miss leaves it empty. The click times above are
    // updated either way, while lastTriangle keeps its value on a miss.
    pendingTriangles.clear();
    if (!hit || !hit->subMesh || hit->triIndex < 0)
        return false;
    const int64_t previous = lastTriangle;
    lastTriangle = hit->triIndex;
    const uint32_t triangle = uint32_t(hit->triIndex);
    // The triple click is tested first because its third click usually also falls within the
    // double click interval.
    if (sinceMulti < kMultiClickSeconds && previous == hit->triIndex)
        tripleClickAt(hit->subMesh, triangle);
    else if (sinceClick < kMultiClickSeconds && previous == hit->triIndex)
        doubleClickAt(hit->subMesh, triangle);
    else
        clickAt(hit->subMesh, triangle);
    return true;
}

void VPToolPaintSelectFace::doubleClickAt(SubMeshSceneObject* subMesh, uint32_t triangle)
{
    selectArea(faceSettings().doubleClickArea, subMesh, triangle);
}

void VPToolPaintSelectFace::mouseOver(SubMeshSceneObject* subMesh, uint32_t triangle)
{
    hoverMesh = faceMeshOf(subMesh);
    hoverTriangles = {triangle};
}

// Finds the hover set by running the real pick and reading what it left in pendingTriangles, so
// preview and click agree without a second copy of the pick's rules.
void VPToolPaintSelectFace::hoverWhatAPickTakes(SubMeshSceneObject* subMesh, uint32_t triangle,
                                                void (VPToolPaintSelectFace::*pick)(SubMeshSceneObject*, uint32_t))
{
    MeshSceneObject* mesh = faceMeshOf(subMesh);
    // While the pointer stays inside the hovered area the answer is reused. Without this, each
    // mouse move would repeat a search that can visit the whole mesh.
    if (mesh && mesh == hoverMesh && hoverTriangles.count(triangle))
        return;
    // The pick runs on an empty set and the press's own picks come back after it.
    auto saved = std::move(pendingTriangles);
    // A moved-from map has unspecified contents, so it is emptied explicitly. A leftover triangle
    // could also make selectChunk return early as already picked.
    pendingTriangles.clear();
    (this->*pick)(subMesh, triangle);
    hoverTriangles.clear();
    // The hover holds one mesh and one set of triangle numbers, so picks on other meshes are left
    // out; their numbers would point at unrelated triangles.
    for (const auto& [sub, triangles] : pendingTriangles)
        if (faceMeshOf(sub) == mesh)
            hoverTriangles.insert(triangles.begin(), triangles.end());
    hoverMesh = mesh;
    pendingTriangles = std::move(saved);
}

void VPToolPaintSelectUVIsland::mouseOver(SubMeshSceneObject* subMesh, uint32_t triangle)
{
    hoverWhatAPickTakes(subMesh, triangle, &VPToolPaintSelectFace::clickAt);
}

void VPToolPaintSelectChunk::mouseOver(SubMeshSceneObject* subMesh, uint32_t triangle)
{
    hoverWhatAPickTakes(subMesh, triangle, &VPToolPaintSelectFace::clickAt);
}

void VPToolPaintSelectFace::clearMouseOver()
{
    hoverMesh = nullptr;
    hoverTriangles.clear();
}

// Adds the whole polygon that the triangle belongs to. It extends the current picks, unlike the
// area picks, which replace them through filterSelectionFromIndices.
void VPToolPaintSelectFace::addSelectionAtTri(SubMeshSceneObject* subMesh, uint32_t triangle)
{
    MeshSceneObject* mesh = faceMeshOf(subMesh);
    if (!mesh || !mesh->getMesh())
        return;
    std::set<uint32_t>& picked = pendingTriangles[subMesh];
    if (picked.count(triangle))
        return;
    const Mesh::PolyGroup group = MeshEditor::findPolygonGrouping(mesh->getMesh().get(), triangle);
    // The group counts in indices and the picks in triangles: a firstIndex of 12 with 2 triangles
    // adds triangles 4 and 5.
    const uint32_t first = group.firstIndex / 3;
    for (uint32_t k = 0; k < group.triangleCount; ++k)
        picked.insert(first + k);
    // No polygon was found, so the triangle stands for itself.
    if (group.triangleCount == 0)
        picked.insert(triangle);
}

// Picks everything connected to the triangle, either across shared UV edges or by the island
// number of the mesh connectivity. The result replaces the pending picks, but if the triangle is
// already among them the call returns and leaves them as they are.
void VPToolPaintSelectFace::selectChunk(SubMeshSceneObject* subMesh, uint32_t triangle, bool inUV)
{
    auto existing = pendingTriangles.find(subMesh);
    if (existing != pendingTriangles.end() && existing->second.count(triangle))
        return;
    MeshSceneObject* mesh = faceMeshOf(subMesh);
    LayerProject* project = LayerProject::selected;
    if (!mesh || !mesh->getMesh() || !project)
        return;
    const Mesh& geometry = *mesh->getMesh();
    SmartReference<MeshConnectivityData> connectivity = project->getMeshConnectivityData(mesh->getMesh());
    if (!connectivity || triangle >= geometry.triangleCount())
        return;
    std::set<uint32_t> chunk;
    if (inUV) {
        // Across edges that are no UV seam; the clicked triangle counts once a neighbour
        // reaches it back, so a triangle alone in its island picks nothing.
        std::vector<uint8_t> visits(geometry.triangleCount(), 0);
        std::vector<uint32_t> stack{triangle};
        while (!stack.empty()) {
            const uint32_t t = stack.back();
            stack.pop_back();
            TriNeighborData neighbours;
            vec2 here[3];
            if (!connectivity->getNeighbors(t, neighbours) || !faceTriangleUVs(geometry, t, here))
                continue;
            for (uint32_t n : neighbours.neighbors) {
                // A count above 2 means the triangle is finished: it was either taken, which adds
                // 3, or refused across three edges. A triangle refused twice at seams and then
                // reached over a joined edge goes from 2 to 5. No count passes 5, so a byte is
                // enough, and the loop ends because a triangle is pushed at most once after the
                // start.
                if (n == TriNeighborData::kNone || n >= visits.size() || visits[n] > 2)
                    continue;
                vec2 there[3];
                if (faceTriangleUVs(geometry, n, there) && faceSharesUVEdge(here, there)) {
                    chunk.insert(n);
                    stack.push_back(n);
                    visits[n] = uint8_t(visits[n] + 3);
                } else {
                    ++visits[n];
                }
            }
        }
    } else {
        const uint32_t island = connectivity->getIslandID(triangle);
        // A triangle without an island would otherwise match every other triangle without one.
        if (island != MeshConnectivityData::kNoIsland)
            for (uint32_t t = 0; t < geometry.triangleCount(); ++t)
                if (connectivity->getIslandID(t) == island)
                    chunk.insert(t);
    }
    filterSelectionFromIndices(mesh, chunk);
}

// The triangle number is not used, as any triangle of the mesh leads to the same pick.
void VPToolPaintSelectFace::selectMesh(SubMeshSceneObject* subMesh, uint32_t)
{
    MeshSceneObject* mesh = faceMeshOf(subMesh);
    if (!mesh || !mesh->getMesh())
        return;
    std::set<uint32_t> all;
    // The numbers rise, so the end hint makes each insertion constant time on average.
    for (uint32_t t = 0; t < mesh->getMesh()->triangleCount(); ++t)
        all.insert(all.end(), t);
    filterSelectionFromIndices(mesh, all);
}

void VPToolPaintSelectFace::selectArea(int32_t mode, SubMeshSceneObject* subMesh, uint32_t triangle)
{
    switch (mode) {
    case UVIslandArea:
        selectChunk(subMesh, triangle, true);
        break;
    case MeshChunkArea:
        selectChunk(subMesh, triangle, false);
        break;
    case WholeMeshArea:
        selectMesh(subMesh, triangle);
        break;
    default:
        break;
    }
}

// Replaces the pending picks with the given triangles, sorted out to the sub-meshes that own them.
// The picks are cleared before the checks, so a mesh that is not linked to the project ends with
// none. Triangles outside every sub-mesh range are dropped.
void VPToolPaintSelectFace::filterSelectionFromIndices(MeshSceneObject* mesh, const std::set<uint32_t>& triangles)
{
    pendingTriangles.clear();
    const std::vector<SubMeshSceneObject*> subs = faceSubMeshes(mesh);
    LayerProject* project = LayerProject::selected;
    if (subs.empty() || !project || !project->linkedMeshes.hasMesh(subs.front()))
        return;
    size_t at = 0;
    // The set is sorted, so at never has to go back. With ranges 0 to 9 and 10 to 29, triangle 12
    // moves at to the second range and triangle 13 starts its search there.
    for (uint32_t t : triangles) {
        // Sub-meshes hold ascending triangle ranges; walk them alongside.
        while (at < subs.size()) {
            const SubMeshIndexRange& range = subs[at]->getIndexRange();
            const uint32_t first = range.firstIndex / 3, count = range.indexCount / 3;
            if (t >= first && t < first + count) {
                pendingTriangles[subs[at]].insert(t);
                break;
            }
            // The triangle lies in a gap before this range; the position is kept because the next
            // triangle may fall inside it.
            if (t < first)
                break;
            ++at;
        }
        if (at == subs.size())
            break;
    }
}

// Draws the picks once per tile and blends each result before the next, because incomingSelection
// holds one tile at a time.
void VPToolPaintSelectFace::finalizeSelection()
{
    if (LayerProject* project = LayerProject::selected; project && !pendingTriangles.empty())
        for (const PaintingTile& tile : project->getPaintingTiles()) {
            drawTrisToBuffer(tile);
            if (incomingSelection)
                processAndBlendIncomingSelection(tile, vec4(0, 0, 0, 0));
        }
    pendingTriangles.clear();
}

// Renders the pending triangles as solid white into a fresh incomingSelection for one tile. It is
// reset first, so a failure cannot leave the previous tile's picture to be blended again.
void VPToolPaintSelectFace::drawTrisToBuffer(const PaintingTile& tile)
{
    LayerProject* project = LayerProject::selected;
    incomingSelection = SmartReference<TextureResource>();
    if (!project)
        return;
    if (!mFillShader)
        mFillShader = loadSelectShader("data/shader/paint/selection/cull.vert", "data/shader/paint/constantColor.frag",
                                       "Face Select Fill");
    renderIncomingSelection(tile, mFillShader.get(), [this, project, &tile]() {
        // UDIM tile (1, 0) gives a shift of (-1, 0), which brings UVs between 1 and 2 back to the
        // 0 to 1 square.
        const float shift[2] = {tile.isUDIM ? -float(tile.tile.u) : 0.0f, tile.isUDIM ? -float(tile.tile.v) : 0.0f};
        rux::Render::setParam2f(RUX_PARAM("uUVShift"), shift);
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        rux::Render::setParam4f(RUX_PARAM("uColor"), white);
        const matrix identity;
        rux::Render::setParam44f(RUX_PARAM("uNormalMatrix"), identity.m);
        for (const auto& [subMesh, triangles] : pendingTriangles) {
            MeshSceneObject* mesh = faceMeshOf(subMesh);
            MeshBuffer* buffer = mesh ? mesh->getRenderable().meshBuffer.get() : nullptr;
            if (!buffer || triangles.empty())
                continue;
            // With multiple texture sets the material decides the tile, so a sub-mesh is skipped
            // on tiles that belong to other materials.
            if (project->options.tmode == LayerProject::kTileModeMultipleSets &&
                project->getTileForMaterial(subMesh->getMaterial()) != tile.tile)
                continue;
            if (!buffer->bindPulled())
                continue;
            rux::Render::setVertexLayout(nullptr);
            rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
            const SubMeshIndexRange& range = subMesh->getIndexRange();
            const uint32_t first = range.firstIndex / 3, end = first + range.indexCount / 3;
            // Runs of consecutive triangles go in one draw each.
            for (auto it = triangles.begin(); it != triangles.end();) {
                const uint32_t start = *it;
                uint32_t next = start;
                // The first comparison is true by construction, so the outer loop moves on each
                // time. Triangles 4, 5, 6 and 9 become two draws: 9 vertices from 12, and 3
                // vertices from 27.
                while (it != triangles.end() && *it == next) {
                    ++next;
                    ++it;
                }
                // Cuts the run to the sub-mesh's own range, so a stray number cannot draw another
                // sub-mesh's triangles.
                const uint32_t from = std::max(start, first), to = std::min(next, end);
                if (from < to)
                    rux::Render::draw((to - from) * 3, from * 3);
            }
        }
    });
}

}  // namespace qorv
