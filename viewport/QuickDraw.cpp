/*
 * Immediate-mode drawing over a viewport: begin, vertex and end collect vertices, generate expands
 * them into a list the device can draw, and draw sends that list with states, a shader and
 * parameters chosen from the drawer's fields. The vertex matrix, colours and texture coordinates
 * are captured when a vertex is added, while space, raster matrix, blend, depth and clipping
 * settings are read when the figure is drawn. With deferral on, end keeps the figure and
 * drawDeferred later draws the list, merging neighbours where it can. States, built-in shaders and
 * the white texture are shared by all drawers, made on first need once the renderer runs, and
 * dropped by a hook when the device is released.
 */
#include "viewport/QuickDraw.h"

#include "core/AutoBuffer.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "core/StringFormat.h"
#include "gui/GUIDraw.h"
#include "gui/Theme.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"
#include "viewport/QuickDrawShared.h"
#include "viewport/ViewportCanvas.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <map>

namespace qorv {

using namespace rux::literals;

namespace {

constexpr float kTwoPi = 6.28318f;  // the shapes' own constant, not 2*pi to full precision

struct Shared {
    // Set only after all states exist and cleared by releaseShared, so the next ensureStates on a
    // running renderer builds them again.
    bool statesMade = false;
    rux::BlendState straight, premultiplied;
    // less without writes, less with writes, none, greater without writes
    rux::DepthStencilState depth[4];
    // index: cull * 2 + scissor
    rux::RasterState raster[4];
    // Indexed directly by QuickFigure::Type, so the values of these four types must stay within 0
    // to 3.
    SmartReference<ShaderResource> builtIn[4];  // Point, PointSprite, Line, LineStrip
    // One entry for each colour processor name used so far, including the case where none is set.
    std::map<std::string, SmartReference<ShaderResource>> triangles;
    SmartReference<TextureResource> white;
    SmartReference<ShaderResource> grid;
    // releaseShared leaves this set, so the hook is registered once in the process however often
    // the states are rebuilt.
    bool hookAdded = false;
};

// Kept for the life of the process; what it holds on the device goes before the device.
Shared& shared()
{
    // Allocated and not deleted, so no static destructor touches device objects at exit;
    // releaseShared does the destroying.
    static Shared* s = new Shared;
    return *s;
}

// Drops a shared resource and its registry entry, so nothing of it outlives the device.
template <class T>
void dropRegistered(SmartReference<T>& resource)
{
    // The registry calls need the pointer, so they come before the reference is cleared.
    if (resource && Resource::isCached(resource.get()))
        Resource::remove(resource.get());
    resource = nullptr;
}

// Runs as the device's release hook. It leaves the Shared object itself usable: empty references
// and a cleared flag make the next use create everything again.
void releaseShared()
{
    Shared& s = shared();
    s.straight.destroy();
    s.premultiplied.destroy();
    for (auto& d : s.depth)
        d.destroy();
    for (auto& r : s.raster)
        r.destroy();
    for (auto& b : s.builtIn)
        dropRegistered(b);
    for (auto& entry : s.triangles)
        dropRegistered(entry.second);
    // The map has to be emptied as well, because builtInShader returns whatever entry it finds; a
    // null left under a name would be handed out from then on.
    s.triangles.clear();
    dropRegistered(s.white);
    dropRegistered(s.grid);
    s.statesMade = false;
    QuickFigure::clearBuffer();
}

// Called by the constructor and by each accessor below. Before the renderer is initialised it does
// nothing, so a drawer may be constructed early and gets its states at a later call.
void ensureStates()
{
    Shared& s = shared();
    if (s.statesMade || !rux::Render::getInitialized())
        return;
    // Registered before the first state is created, so nothing is made on the device without a
    // release already arranged.
    if (!s.hookAdded) {
        RenderDevice::addReleaseHook(&releaseShared);
        s.hookAdded = true;
    }
    // Colour is mixed by source alpha: at alpha 0.25 the result is a quarter new and three
    // quarters old. Alpha takes the larger of the two values, so drawing at 0.5 over an opaque
    // target leaves it at 1.
    rux::BlendStateDesc straight;
    straight.blendEnable = 1;
    straight.srcColor = rux::BLEND_SRC_ALPHA;
    straight.dstColor = rux::BLEND_ONE_MINUS_SRC_ALPHA;
    straight.srcAlpha = rux::BLEND_ONE;
    straight.dstAlpha = rux::BLEND_ONE;
    straight.blendOpAlpha = rux::BLEND_OP_MAX;
    // Differs only in the source colour factor: premultiplied colour already contains its alpha
    // and must not be multiplied by it again.
    rux::BlendStateDesc premultiplied = straight;
    premultiplied.srcColor = rux::BLEND_ONE;
    s.straight.create(straight);
    s.premultiplied.create(premultiplied);

    // The row order is fixed by depthIndex, which returns positions in this table; change both
    // together.
    const struct {
        uint8_t test, write, func;
    } depths[4] = {{1, 0, rux::COMPARE_LESS}, {1, 1, rux::COMPARE_LESS}, {0, 0, rux::COMPARE_ALWAYS},
                   {1, 0, rux::COMPARE_GREATER}};
    for (int i = 0; i < 4; ++i) {
        rux::DepthStencilStateDesc d;
        d.depthTest = depths[i].test;
        d.depthWrite = depths[i].write;
        d.depthTestFunc = depths[i].func;
        s.depth[i].create(d);
    }
    // The same numbering as in quickdraw::rasterState: i = 3 is culling with scissor, i = 1 is
    // scissor alone.
    for (int i = 0; i < 4; ++i) {
        rux::RasterStateDesc r;
        r.fillMode = 1;
        r.cullMode = (i / 2) ? 1 : 0;
        r.polyWinding = 1;
        r.scissorEnable = uint8_t(i % 2);
        s.raster[i].create(r);
    }
    s.statesMade = true;
}

// Maps the drawer's depthMode to a slot in Shared::depth: 1 tests for nearer, 2 for farther, 3
// tests for nearer and also writes. Other values, 0 included, turn the test off.
int depthIndex(int mode)
{
    switch (mode) {
    case 1: return 0;
    case 2: return 3;
    case 3: return 1;
    default: return 2;
    }
}

// The row-vector product p * m of a point and a matrix stored as the device keeps it.
vec4 transformPoint(const float* m, const vec4& p)
{
    return vec4(p.x * m[0] + p.y * m[4] + p.z * m[8] + p.w * m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + p.w * m[13],
                p.x * m[2] + p.y * m[6] + p.z * m[10] + p.w * m[14],
                p.x * m[3] + p.y * m[7] + p.z * m[11] + p.w * m[15]);
}

// Uses the model and view-projection matrices current at the time of the call. The w of p is
// replaced by 1, and the result is not yet divided by its w; callers do that.
vec4 toClip(const vec4& p)
{
    const vec4 world = transformPoint(rux::Mat::getModel(), vec4(p.x, p.y, p.z, 1.0f));
    return transformPoint(rux::Mat::getViewProj(), world);
}

float quickDrawLength3(const vec4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Each row is the primary red, green and blue followed by the secondary; alpha comes from the
// caller of setDualColor.
const float kPresets[11][6] = {
    {1, 1, 1, 0, 0, 0},
    {0, 0, 0, 1, 1, 1},
    {1.0f, 0.039f, 0.039f, 0, 0, 0},
    {0.039f, 0.6863f, 0.039f, 0, 0, 0},
    {0.0588f, 0.0588f, 1.0f, 0, 0, 0},
    {1.0f, 0.6863f, 0.1f, 0, 0, 0},
    {1.0f, 0.5f, 0.2f, 0, 0, 0},
    {1.0f, 0.2f, 0.5f, 0.5f, 0.2f, 0.3f},
    {0.5f, 0.1f, 0.8f, 0.2f, 0.0f, 0.4f},
    {1.0f, 0.4f, 0.2f, 0.7f, 0.5f, 0.3f},
    {0, 0, 0, 0, 0, 0},
};

// Compares ASCII ranges directly, so the answer does not depend on the locale. It guards the name
// that setColorProcessor passes on to a shader define.
bool isIdentifier(const char* name)
{
    for (const char* c = name; *c; ++c) {
        const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_';
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

namespace quickdraw {

// Projection for the row-vector convention, with the translation in the last row. It maps l..r and
// b..t to -1..1: with l = 0 and r = 200, x = 200 gives 2 - 1 = 1. Depth becomes 0.5 - 0.05z, so z
// = 10 lands on 0 and z = -10 on 1. Passing b greater than t turns y upside down. Opposite edges
// must differ, as their distance is a divisor.
matrix orthoBox(float l, float b, float r, float t)
{
    return matrix(2.0f / (r - l), 0, 0, 0, 0, 2.0f / (t - b), 0, 0, 0, 0, -0.05f, 0, -(r + l) / (r - l),
                  -(t + b) / (t - b), 0.5f, 1);
}

// The pointer stays valid for the life of the process, but the state behind it is created only
// once the renderer runs and is destroyed with the device, so fetch it again for each use.
rux::BlendState* blendState(bool premultiplied)
{
    ensureStates();
    return premultiplied ? &shared().premultiplied : &shared().straight;
}

rux::DepthStencilState* depthState(int mode)
{
    ensureStates();
    return &shared().depth[depthIndex(mode)];
}

rux::RasterState* rasterState(bool cull, bool scissor)
{
    ensureStates();
    return &shared().raster[(cull ? 2 : 0) + (scissor ? 1 : 0)];
}

// Returns the slot itself so that the caller can fill it. Calling ensureStates first registers the
// release hook on a running renderer, which then drops the shader before the device goes.
SmartReference<ShaderResource>& gridShaderSlot()
{
    ensureStates();
    return shared().grid;
}

}  // namespace quickdraw

// ---- construction ----

QuickDraw::QuickDraw(Space space_, float uiScale_) : space(space_)
{
    // A scale of 0 or less is ignored and the member keeps its default.
    if (uiScale_ > 0.0f)
        uiScale = uiScale_;
    // Reserving the limit that pushStack enforces means that pushing does not reallocate.
    rasterStack.reserve(kMaxStackDepth);
    vertexStack.reserve(kMaxStackDepth);
    // Each stack starts with one base matrix. Other code reads back() without a check, so this
    // entry must stay.
    rasterStack.push_back(matrix());
    vertexStack.push_back(matrix());
    ensureStates();
    font.load(Theme::monospaceFont);
    font.setSize(24.0f);
}

// Written out by hand, so a new member has to be added here too or it is lost in a move. The
// source is left with empty matrix stacks; vertex and draw, which read the top matrix, must not be
// called on it afterwards.
QuickDraw::QuickDraw(QuickDraw&& o) noexcept
    : space(o.space), color(o.color), dualColor(o.dualColor), lineWidth(o.lineWidth),
      vertices(std::move(o.vertices)), type(o.type), texture(std::move(o.texture)), premultiplied(o.premultiplied),
      textAlign(o.textAlign), rasterStack(std::move(o.rasterStack)), vertexStack(std::move(o.vertexStack)),
      depthMode(o.depthMode), scissor(o.scissor), cull(o.cull), colorProcessor(std::move(o.colorProcessor)),
      uiScale(o.uiScale), annotationImage(std::move(o.annotationImage)),
      annotationTexture(std::move(o.annotationTexture)), annotationOutput(std::move(o.annotationOutput)),
      font(o.font), drawCallback(std::move(o.drawCallback)), deferred(o.deferred),
      deferredFigures(std::move(o.deferredFigures))
{
    texCoord[0] = o.texCoord[0];
    texCoord[1] = o.texCoord[1];
    for (int i = 0; i < QuickFigure::kTypeCount; ++i)
        shaderOverride[i] = std::move(o.shaderOverride[i]);
}

// Makes a drawer whose raster matrix takes canvas coordinates 0..1 to viewport-local points. With
// the corners at (100, 50) and (300, 250), the offset is (100, 50) and the scale 200 each way, so
// (0.5, 0.5) lands on (200, 150). Only two opposite corners are sampled, so a rotated canvas is
// not represented. A null canvas gives a plain Raster drawer.
QuickDraw QuickDraw::fromCanvasUVSpace(ViewportCanvas* canvas)
{
    QuickDraw draw(Raster);
    if (canvas) {
        const vec4 a = canvas->uvToLocal(0.0f, 0.0f), b = canvas->uvToLocal(1.0f, 1.0f);
        draw.rasterStack.back().translate(a.x, a.y, 0.0f);
        draw.rasterStack.back().scale(vec3(b.x - a.x, b.y - a.y, 1.0f));
    }
    return draw;
}

QuickDraw::~QuickDraw()
{
    // An unfinished annotation is dropped, not copied back.
    annotationOutput.reset();
    annotationTexture = nullptr;
    annotationImage = nullptr;
}

// ---- conversions ----

float QuickDraw::getUIScale() const
{
    // The order matters: while annotating, one unit is one pixel of the annotation output, even if
    // a scale was given. An explicit scale comes next, and the interface's pixel ratio is the
    // fallback.
    if (isAnnotating())
        return 1.0f;
    if (uiScale > 0.0f)
        return uiScale;
    return GUIDraw::getPixelRatio();
}

// Pixels per drawer unit. At an interface scale of 2, x = 10 is pixel 10 in Pixel space and pixel
// 20 in Raster space.
float QuickDraw::drawScale() const { return space == Pixel ? 1.0f : getUIScale(); }

bool QuickDraw::isAnnotating() const { return annotationTexture && annotationOutput; }

// Converts from this drawer's space to bottom-up view coordinates, without applying either matrix
// stack. In Aspect space on a 200 x 100 view at scale 1, the aspect is 2, so x = 2 maps to (2 / 2
// * 0.5 + 0.5) * 200 = 200, the right edge. World points are projected and lose their depth.
vec4 QuickDraw::toPixelSpace(const vec4& p) const
{
    const rux::Rect view = rux::Render::getViewRect();
    const float s = getUIScale();
    const float w = float(view.width) / s, h = float(view.height) / s;
    switch (space) {
    case Raster:
    case Pixel: return vec4(p.x, p.y, p.z, 1.0f);
    case RasterTopDown: return vec4(p.x, h - p.y, p.z, 1.0f);
    case Aspect: {
        const float a = view.height ? float(view.width) / float(view.height) : 1.0f;
        return vec4(((p.x / a) * 0.5f + 0.5f) * w, (p.y * 0.5f + 0.5f) * h, p.z, 1.0f);
    }
    case World:
    default: {
        const vec4 clip = toClip(p);
        return vec4((clip.x / clip.w * 0.5f + 0.5f) * w, (clip.y / clip.w * 0.5f + 0.5f) * h, 0.0f, 1.0f);
    }
    }
}

// Goes the other way: takes a point through the current model and view-projection matrices into
// this drawer's space. A point at the centre of a view 200 pixels wide, at scale 2, gets x = 50.
// For spaces other than World, z and w hold the undivided clip values; under a perspective
// projection a w that is not positive marks a point behind the eye.
vec4 QuickDraw::convertPoint(const vec4& p) const
{
    if (space == World)
        return p;
    const rux::Rect view = rux::Render::getViewRect();
    const float s = drawScale();
    const vec4 clip = toClip(p);
    const float nx = clip.x / clip.w, ny = clip.y / clip.w;
    const float px = (nx * 0.5f + 0.5f) * float(view.width) / s, py = (ny * 0.5f + 0.5f) * float(view.height) / s;
    switch (space) {
    case RasterTopDown: return vec4(px, float(view.height) / s - py, clip.z, clip.w);
    case Aspect:
        return vec4(nx * (view.height ? float(view.width) / float(view.height) : 1.0f), ny, clip.z, clip.w);
    default: return vec4(px, py, clip.z, clip.w);
    }
}

// Finds the end of a ray whose length is given in screen pixels and not in units of the space.
// Only the x, y and z of the direction are normalised; its w is kept as given and advances the
// result's w along the ray.
vec4 QuickDraw::plotRay(const vec4& origin, const vec4& direction, float length) const
{
    vec4 d = direction;
    const float len = quickDrawLength3(d);
    // A zero direction stays zero, which avoids the division and puts the end point on the origin.
    if (len > 0.0f) {
        d.x /= len;
        d.y /= len;
        d.z /= len;
    }
    const float s = getUIScale();
    const float l = length / s;
    const rux::Rect view = rux::Render::getViewRect();
    vec4 out;
    switch (space) {
    case Raster:
    case Pixel: out = origin + d * l; break;
    case RasterTopDown:
        out = origin + d * l;
        // y grows downwards here, so the sign is turned to keep an upward direction pointing up on
        // screen.
        out.y = origin.y - d.y * l;
        break;
    // The view is 2 units high in this space: at scale 1, 50 pixels of a view 100 high are 1 unit.
    case Aspect: out = origin + d * (2.0f * l / float(view.height ? view.height : 1)); break;
    case World:
    default: {
        // Measures how long the wanted pixel length is at the origin's depth: shift the origin
        // sideways in clip space, transform it back and take the distance. On a view 1000 wide,
        // 100 pixels are 0.2 of the range -1..1. Multiplying by clip.w cancels the later division,
        // so the shift is the same on screen at any depth.
        vec4 clip = transformPoint(rux::Mat::getModelViewProj(), vec4(origin.x, origin.y, origin.z, 1.0f));
        clip.x += 2.0f * length / float(view.width ? view.width : 1) * clip.w;
        const vec4 back = transformPoint(rux::Mat::getInvModelViewProj(), clip);
        const vec4 moved = back.w != 0.0f ? back / back.w : back;
        const float dist = quickDrawLength3(moved - origin);
        out = origin + d * dist;
        out.w = origin.w + d.w * dist;
        return out;
    }
    }
    out.w = origin.w + d.w * (space == Aspect ? 2.0f * l / float(view.height ? view.height : 1) : l);
    return out;
}

// Adds exactly two vertices, so it belongs between begin and end, normally with Lines.
void QuickDraw::ray(const vec4& origin, const vec4& direction, float length)
{
    vertex(origin);
    vertex(plotRay(origin, direction, length));
}

// ---- primitives ----

void QuickDraw::begin(ImmediateType kind)
{
    // Starting again discards vertices not yet ended. Colours, texture coordinates and matrices
    // carry over.
    type = kind;
    vertices.clear();
}

// The matrix is applied here, on the CPU, so later changes to the vertex stack do not move points
// already added. Colours and texture coordinates are captured in the same way.
void QuickDraw::vertex(float x, float y, float z)
{
    Vertex v;
    const matrix& m = vertexStack.back();
    v.position = m.mulPoint(vec4(x, y, z, 1.0f));
    v.position.w = 1.0f;
    v.color = color;
    v.dualColor = dualColor;
    v.texCoord[0] = texCoord[0];
    v.texCoord[1] = texCoord[1];
    vertices.push_back(v);
}

// A kept figure holds its own vertices, texture and thickness; all other settings are taken from
// the drawer when drawDeferred runs. The vertices stay in the drawer until the next begin.
void QuickDraw::end()
{
    QuickFigure figure;
    generate(figure);
    if (deferred)
        deferredFigures.push_back(figure);
    else
        draw(figure);
}

namespace {

// A batch stays within this many bytes, so one long list of kept figures does not grow
// the shared vertex buffer without bound (the buffer keeps its size until cleared).
constexpr uint64_t kMaxBatchBytes = 32ull << 20;

// Whether `next` can join a batch that starts with `first` and holds `count` vertices:
// one shader, one texture and one size parameter for both. Points and lines are whole
// six-corner quads, so the corner index (vertex index modulo 6) stays right; triangles
// join only after whole triangles, so a partial last triangle never takes a vertex of
// the next figure (it may end a batch: the device drops it as it would alone).
bool joins(const QuickFigure& first, const QuickFigure& next, size_t count)
{
    if (next.type != first.type || next.texture.get() != first.texture.get())
        return false;
    // Thickness is not compared for triangles, because draw passes no size parameter for them.
    if (first.type == QuickFigure::Triangle)
        return count % 3 == 0;
    // The thickness goes to the shader as one value for the whole draw, so differing sizes cannot
    // share a batch.
    return next.thickness == first.thickness;
}

// Reused between frames, so batching allocates nothing after warm-up.
QuickFigure& batchFigure()
{
    static QuickFigure* figure = new QuickFigure;
    return *figure;
}

}  // namespace

// The list is not emptied here, so calling again draws the same figures again.
void QuickDraw::drawDeferred()
{
    // Every kept figure is drawn with this drawer's current state, so neighbours that
    // share shader, texture and size go up as one upload and one draw: each upload ends
    // the device's render scope, which costs far more than the draw itself. Figures that
    // draw nothing (no vertices, too few for their kind) are passed over.
    const size_t n = deferredFigures.size();
    // Only neighbours are merged, so figures keep their painting order. For A, A, empty, A, B,
    // where the A figures match, the first pass draws the three A figures together and the second
    // starts at B.
    size_t i = 0;
    while (i < n) {
        const QuickFigure& first = deferredFigures[i];
        if (!first.valid()) {
            ++i;
            continue;
        }
        size_t end = i + 1, count = first.vertices.size(), joined = 1;
        for (; end < n; ++end) {
            const QuickFigure& next = deferredFigures[end];
            if (!next.valid())
                continue;
            // The limit is tested only when joining, so a single figure larger than it is still
            // drawn, alone.
            const size_t total = count + next.vertices.size();
            if (!joins(first, next, count) || total * sizeof(QuickFigure::Vertex) > kMaxBatchBytes)
                break;
            count = total;
            ++joined;
        }
        // A lone figure is drawn directly, which saves copying its vertices.
        if (joined == 1) {
            draw(first);
        } else {
            QuickFigure& batch = batchFigure();
            batch.type = first.type;
            batch.thickness = first.thickness;
            batch.texture = first.texture;
            batch.vertices.clear();
            batch.vertices.reserve(count);
            for (size_t k = i; k < end; ++k)
                if (deferredFigures[k].valid())
                    batch.vertices.insert(batch.vertices.end(), deferredFigures[k].vertices.begin(),
                                          deferredFigures[k].vertices.end());
            draw(batch);
            batch.texture = nullptr;  // the figure keeps no texture alive between frames
        }
        i = end;
    }
}

void QuickDraw::clearBuffers() { QuickFigure::clearBuffer(); }

// ---- colour ----

void QuickDraw::setColor(float r, float g, float b, float a) { color = dualColor = vec4(r, g, b, a); }
// The single-colour setters write both colours, so a dual colour set earlier does not linger. They
// affect only vertices added afterwards. The color3 forms make the colour opaque.
void QuickDraw::color4(const vec4& c) { color = dualColor = c; }
void QuickDraw::color4(const float* c) { color = dualColor = vec4(c[0], c[1], c[2], c[3]); }
void QuickDraw::color3(const vec4& c) { color = dualColor = vec4(c.x, c.y, c.z, 1.0f); }
void QuickDraw::color3(const vec3& c) { color = dualColor = vec4(c.x, c.y, c.z, 1.0f); }
void QuickDraw::color3(const float* c) { color = dualColor = vec4(c[0], c[1], c[2], 1.0f); }

void QuickDraw::setDualColor(const vec4& primary, const vec4& secondary)
{
    color = primary;
    dualColor = secondary;
}

// A negative preset is black in both colours at the given alpha. Numbers above 10 fall back to
// preset 0 at full alpha, and 10 leaves the current colours alone.
void QuickDraw::setDualColor(int preset, float alpha)
{
    if (preset < 0) {
        color = dualColor = vec4(0, 0, 0, alpha);
        return;
    }
    if (preset > 10) {
        preset = 0;
        alpha = 1.0f;
    }
    if (preset == 10)
        return;
    const float* p = kPresets[preset];
    color = vec4(p[0], p[1], p[2], alpha);
    dualColor = vec4(p[3], p[4], p[5], alpha);
}

// ---- matrix stacks ----

namespace {

// The new level starts as a copy of the top, so transforms build on the outer ones and a pop
// brings those back.
void pushStack(std::vector<matrix>& stack)
{
    if (stack.size() >= size_t(QuickDraw::kMaxStackDepth)) {
        Log::error("QuickDraw stack overflow!\n");
        return;
    }
    stack.push_back(stack.back());
}

// The base matrix is never removed, since vertex and draw read the top without checking for an
// empty stack.
void popStack(std::vector<matrix>& stack)
{
    if (stack.size() <= 1) {
        Log::error("QuickDraw stack underflow!\n");
        return;
    }
    stack.pop_back();
}

}  // namespace

// The two stacks act at different times: the vertex matrix when a vertex is added, the raster
// matrix when the figure is drawn. For deferred figures, the raster matrix in force at
// drawDeferred applies to the whole list.
void QuickDraw::pushMatrixRaster() { pushStack(rasterStack); }
void QuickDraw::popMatrixRaster() { popStack(rasterStack); }
void QuickDraw::pushMatrix() { pushStack(vertexStack); }
void QuickDraw::popMatrix() { popStack(vertexStack); }
void QuickDraw::translateRaster(float x, float y) { rasterStack.back().translate(x, y, 0.0f); }
void QuickDraw::scaleRaster(float x, float y) { rasterStack.back().scale(vec3(x, y, 1.0f)); }
void QuickDraw::rotateRaster(float degrees) { rasterStack.back().rotate(degrees, 2); }
void QuickDraw::translate(float x, float y, float z) { vertexStack.back().translate(x, y, z); }
void QuickDraw::rotate(float degrees, const vec4& axis) { vertexStack.back().rotate(degrees, vec3(axis.x, axis.y, axis.z)); }
void QuickDraw::scale(float x, float y, float z) { vertexStack.back().scale(vec3(x, y, z)); }

// ---- shapes ----

void QuickDraw::drawWireBox(float width, float height, float depth)
{
    const float x = width * 0.5f, y = height * 0.5f, z = depth * 0.5f;
    begin(Lines);
    // Listed in order around the rectangle, so that corner i and corner (i + 1) % 4 share an edge.
    // The box is centred on the origin and has 12 edges: four uprights, then four at each of the
    // two levels.
    const float corners[4][2] = {{-x, -z}, {x, -z}, {x, z}, {-x, z}};
    for (const auto& c : corners) {
        vertex(c[0], -y, c[1]);
        vertex(c[0], y, c[1]);
    }
    for (float level : {-y, y})
        for (int i = 0; i < 4; ++i) {
            vertex(corners[i][0], level, corners[i][1]);
            vertex(corners[(i + 1) % 4][0], level, corners[(i + 1) % 4][1]);
        }
    end();
}

// The vectors a and b are the half-axes from the centre and need not be perpendicular. Fewer than
// 3 segments are raised to 3. The drawer's texture coordinates are left at the last rim point.
void QuickDraw::drawEllipse(const vec4& centre, const vec4& a, const vec4& b, int segments, bool filled)
{
    const int n = segments < 3 ? 3 : segments;
    begin(filled ? TriangleFan : LineLoop);
    if (filled) {
        texCoord[0] = texCoord[1] = 0.5f;
        vertex(centre.x, centre.y, centre.z);
    }
    // A fan must repeat its first rim point to close, while LineLoop closes itself: 4 segments
    // take 5 rim points when filled and 4 as an outline.
    const int last = filled ? n : n - 1;
    for (int i = 0; i <= last; ++i) {
        // The half step turns the shape so that sides, not corners, face the first axis: 4
        // segments start at -45 degrees and, with equal perpendicular axes, give an upright
        // square.
        const float theta = ((float(i) - 0.5f) / float(n)) * kTwoPi;
        const float c = std::cos(theta), s = std::sin(theta);
        texCoord[0] = c * 0.5f + 0.5f;
        texCoord[1] = s * 0.5f + 0.5f;
        vertex(centre.x + a.x * c + b.x * s, centre.y + a.y * c + b.y * s, centre.z + a.z * c + b.z * s);
    }
    end();
}

void QuickDraw::drawXYCircle(float cx, float cy, float radius, int segments, bool filled)
{
    drawEllipse(vec4(cx, cy, 0, 0), vec4(radius, 0, 0, 0), vec4(0, radius, 0, 0), segments, filled);
}

void QuickDraw::drawXYRect(float x, float y, float w, float h, bool filled)
{
    begin(filled ? Quads : LineLoop);
    // The corners go round the rectangle, as both LineLoop and the quad split in generate need;
    // (x, y) gets texture coordinate (0, 0).
    const float corners[4][4] = {{x, y, 0, 0}, {x + w, y, 1, 0}, {x + w, y + h, 1, 1}, {x, y + h, 0, 1}};
    for (const auto& c : corners) {
        texCoord[0] = c[2];
        texCoord[1] = c[3];
        vertex(c[0], c[1], 0.0f);
    }
    end();
}

// ---- rendering hooks ----

void QuickDraw::setShader(QuickFigure::Type figureType, const SmartReference<ShaderResource>& shader)
{
    if (figureType < 0 || figureType >= QuickFigure::kTypeCount)
        return;
    // A null reference removes the override, and draw goes back to the built-in shader.
    shaderOverride[figureType] = shader;
    if (shader)
        shader->finalize();
}

void QuickDraw::setColorProcessor(const char* name)
{
    if (!name) {
        colorProcessor.clear();
        return;
    }
    // The name becomes a shader define and a key of the shared triangle shaders. A refused name
    // also clears the previous processor, so drawing continues without one.
    if (!isIdentifier(name)) {
        Log::error("QuickDraw::setColorProcessor - refused a name that is not an identifier\n");
        colorProcessor.clear();
        return;
    }
    colorProcessor = name;
}

void QuickDraw::setDrawCallback(Function<void()>&& callback)
{
    // Moving the callback onto itself could leave it empty.
    if (&callback == &drawCallback)
        return;
    drawCallback = std::move(callback);
}

// ---- figures ----

namespace {

QuickFigure::Vertex copyOf(const QuickDraw::Vertex& v)
{
    QuickFigure::Vertex out{};
    out.position[0] = v.position.x;
    out.position[1] = v.position.y;
    out.position[2] = v.position.z;
    out.texCoord[0] = v.texCoord[0];
    out.texCoord[1] = v.texCoord[1];
    // Relies on vec4 being laid out as consecutive floats in the order x, y, z, w.
    std::memcpy(out.color, &v.color, sizeof(out.color));
    std::memcpy(out.dualColor, &v.dualColor, sizeof(out.dualColor));
    return out;
}

// Coinciding points give a zero vector, which is returned as zero instead of being divided by its
// length.
vec4 unit(const vec4& d)
{
    const float len = quickDrawLength3(d);
    return len > 0.0f ? vec4(d.x / len, d.y / len, d.z / len, 0.0f) : vec4(d.x, d.y, d.z, 0.0f);
}

// Emits one segment as two triangles with the corners a, a, b and a, b, b. Each corner carries
// both end positions in the same order, but takes colour and texture coordinates from its own end.
// The order is fixed, because the corner is told by the vertex index modulo 6.
void addSegment(std::vector<QuickFigure::Vertex>& out, const QuickDraw::Vertex& a, const QuickDraw::Vertex& b,
                const vec4& dirIn, const vec4& dirOut)
{
    QuickFigure::Vertex ca = copyOf(a), cb = copyOf(b);
    const QuickFigure::Vertex* corner[6] = {&ca, &ca, &cb, &ca, &cb, &cb};
    for (const QuickFigure::Vertex* c : corner) {
        QuickFigure::Vertex v = *c;
        std::memcpy(v.position, ca.position, sizeof(v.position));
        std::memcpy(v.otherEnd, cb.position, sizeof(v.otherEnd));
        v.dirIn[0] = dirIn.x, v.dirIn[1] = dirIn.y, v.dirIn[2] = dirIn.z;
        v.dirOut[0] = dirOut.x, v.dirOut[1] = dirOut.y, v.dirOut[2] = dirOut.z;
        out.push_back(v);
    }
}

}  // namespace

// Expands the collected vertices into a non-indexed list of points, lines or triangles. With too
// few vertices for the kind, the list stays empty and draw skips the figure.
void QuickDraw::generate(QuickFigure& figure) const
{
    figure.texture = texture;
    figure.thickness = lineWidth;
    figure.type = QuickFigure::None;
    figure.vertices.clear();
    const size_t n = vertices.size();
    if (n == 0 || type < Points || type > Quads)
        return;
    std::vector<QuickFigure::Vertex>& out = figure.vertices;
    const std::vector<Vertex>& p = vertices;
    switch (type) {
    case Points:
    case PointSprites:
        figure.type = type == Points ? QuickFigure::Point : QuickFigure::PointSprite;
        out.reserve(n * 6);
        // The six copies are identical; only the position within the group of six tells the
        // corners apart.
        for (const Vertex& v : p)
            out.insert(out.end(), 6, copyOf(v));
        break;
    case Lines:
        figure.type = QuickFigure::Line;
        if (n < 2)
            break;
        out.reserve((n / 2) * 6);
        // An odd last vertex is ignored: 5 vertices make 2 segments.
        for (size_t k = 0; k + 1 < n; k += 2)
            addSegment(out, p[k], p[k + 1], vec4(), vec4());
        break;
    case LineStrip:
    case LineLoop: {
        figure.type = QuickFigure::LineStrip;
        if (n < 2)
            break;
        const bool loop = type == LineLoop;
        // Four points make 4 segments as a loop and 3 as a strip, so 24 or 18 vertices.
        const size_t segments = loop ? n : n - 1;
        out.reserve(segments * 6);
        for (size_t i = 0; i < segments; ++i) {
            const vec4 a = p[i].position, b = p[(i + 1) % n].position;
            // q is the point before a, needed for the direction in which the line arrives. An open
            // strip has none at its start, so p[1] is mirrored about p[0]: for (0, 0) and (10, 0)
            // it is (-10, 0), which makes the start straight.
            vec4 q;
            if (i > 0)
                q = p[i - 1].position;
            else if (loop)
                q = p[n - 1].position;
            else
                q = p[0].position * 2.0f - p[1].position;
            const vec4 c = p[(i + 2) % n].position;
            const vec4 dirIn = unit(a - q);
            // On the last segment of an open strip, the index of c wraps round to the first point,
            // so the segment's own direction is used instead.
            const vec4 dirOut = (!loop && i == segments - 1) ? unit(b - a) : unit(c - b);
            addSegment(out, p[i], p[(i + 1) % n], dirIn, dirOut);
        }
        break;
    }
    case Triangles:
        figure.type = QuickFigure::Triangle;
        out.reserve(n);
        for (const Vertex& v : p)
            out.push_back(copyOf(v));
        break;
    case TriangleStrip:
        figure.type = QuickFigure::Triangle;
        if (n < 3)
            break;
        out.reserve((n - 2) * 3);
        for (size_t i = 2; i < n; ++i) {
            // The order alternates so that all triangles wind the same way and culling treats them
            // alike: i = 2 gives 2, 1, 0 and i = 3 gives 3, 1, 2.
            const size_t order[3] = {i, (i % 2) ? i - 2 : i - 1, (i % 2) ? i - 1 : i - 2};
            for (size_t k : order)
                out.push_back(copyOf(p[k]));
        }
        break;
    case TriangleFan:
        figure.type = QuickFigure::Triangle;
        if (n < 3)
            break;
        out.reserve((n - 2) * 3);
        for (size_t i = 2; i < n; ++i) {
            out.push_back(copyOf(p[0]));
            out.push_back(copyOf(p[i - 1]));
            out.push_back(copyOf(p[i]));
        }
        break;
    case Quads:
        figure.type = QuickFigure::Triangle;
        if (n < 4)
            break;
        out.reserve((n / 4) * 6);
        // Splits each quad along the diagonal from its second to its fourth corner, with both
        // halves wound alike. Corners that do not fill a quad are dropped.
        for (size_t k = 0; k + 3 < n; k += 4) {
            const size_t order[6] = {k + 3, k, k + 1, k + 3, k + 1, k + 2};
            for (size_t i : order)
                out.push_back(copyOf(p[i]));
        }
        break;
    default: break;
    }
}

SmartReference<TextureResource> QuickDraw::whiteTexture()
{
    Shared& s = shared();
    // Returns null before the renderer runs and tries again on the next call.
    if (!s.white && rux::Render::getInitialized()) {
        // A texture of its own: the texture registered under the white image's path is
        // whichever its first user loaded (the materials load it as a global sRGB
        // texture), which the drawer's shaders do not sample.
        ImageDesc imageDesc;
        imageDesc.width = imageDesc.height = 1;
        imageDesc.format = ImageFormat::BGRA8;
        SmartReference<Image> image(new Image(imageDesc));
        if (uint8_t* texel = image->getData())
            std::memset(texel, 255, 4);
        rux::TextureDesc desc;
        desc.width = desc.height = 1;
        desc.mipLevels = 1;
        desc.format = rux::PIXEL_FORMAT_BGRA8;
        desc.global = false;
        s.white = TextureResource::create(desc, image, 0, 0);
    }
    return s.white;
}

// Size in points: a double-resolution texture counts half its pixels, rounded down, so 65 gives
// 32. A null texture gives 0 by 0.
void QuickDraw::texturePointSize(const TextureResource* t, float& width, float& height)
{
    width = height = 0.0f;
    if (!t)
        return;
    const rux::TextureDesc& d = t->getDesc();
    const bool doubleResolution = (t->getFlags() & GUITexture::kDoubleResolution) != 0;
    width = doubleResolution ? float(d.width / 2) : float(d.width);
    height = doubleResolution ? float(d.height / 2) : float(d.height);
}

namespace {

SmartReference<ShaderResource> builtInShader(QuickFigure::Type type, const std::string& processor)
{
    Shared& s = shared();
    if (type == QuickFigure::Triangle) {
        auto found = s.triangles.find(processor);
        if (found != s.triangles.end())
            return found->second;
        if (!processor.empty())
            Log::info("Creating Quickdraw permutation for %s\n", processor.c_str());
        ShaderResourceDesc desc;
        desc.defines.emplace_back("COLOR_PROCESSOR", processor.c_str());
        SmartReference<ShaderResource> shader =
            ShaderResource::create("data/shader/ui/quicktri.vert", "data/shader/ui/quicktri.frag", desc);
        if (shader)
            shader->setDebugName("Quickdraw Tri");
        // Stored even when creation failed, so a broken permutation is not created again on each
        // draw; the entry lasts until releaseShared empties the map.
        s.triangles[processor] = shader;
        return shader;
    }
    if (type < QuickFigure::Point || type > QuickFigure::LineStrip)
        return nullptr;
    // Unlike the triangle shaders, an empty slot here is tried again at the next draw.
    SmartReference<ShaderResource>& slot = s.builtIn[type];
    if (!slot) {
        ShaderResourceDesc desc;
        const char* vert = "data/shader/ui/quickpoint.vert";
        const char* frag = "data/shader/ui/quickpoint.frag";
        const char* name = "Quickdraw Point";
        if (type == QuickFigure::PointSprite) {
            desc.defines.emplace_back("USE_POINT_SPRITE");
            name = "Quickdraw Point-Sprite";
        } else if (type == QuickFigure::Line) {
            vert = "data/shader/ui/quickline.vert";
            frag = "data/shader/ui/quickline.frag";
            name = "Quickdraw Line";
        } else if (type == QuickFigure::LineStrip) {
            vert = "data/shader/ui/quicklineStrip.vert";
            frag = "data/shader/ui/quickline.frag";
            name = "Quickdraw Strip";
        }
        slot = ShaderResource::create(vert, frag, desc);
        if (slot)
            slot->setDebugName(name);
    }
    return slot;
}

}  // namespace

// Sets up device state from the drawer's fields, draws, and puts back the output, shader and
// states it found. Anything added between the pushes and the pops must not return early.
void QuickDraw::draw(const QuickFigure& figure)
{
    if (!figure.valid() || !rux::Render::getInitialized())
        return;
    // A sprite takes its size from its texture: without one there is nothing to size.
    if (figure.type == QuickFigure::PointSprite && !figure.texture)
        return;
    rux::Output* previousOutput = rux::Render::getOutput();
    const bool annotating = isAnnotating();
    // Switched before the view rectangle and output height are read, so that both are queried with
    // the annotation output in place.
    if (annotating)
        rux::Render::setOutput(annotationOutput.get());
    if (!rux::Render::getOutput()) {
        if (annotating)
            rux::Render::setOutput(previousOutput);
        return;
    }
    const rux::Rect view = rux::Render::getViewRect();
    rux::Render::pushBlendState(quickdraw::blendState(premultiplied));
    rux::Render::pushDepthStencilState(quickdraw::depthState(depthMode));
    rux::Render::pushRasterState(quickdraw::rasterState(cull, scissor));

    const float s = drawScale();
    rux::Shader* previousShader = rux::Render::getShader();
    // An override wins; the colour processor acts only through the built-in triangle shader.
    SmartReference<ShaderResource> resource = shaderOverride[figure.type];
    if (!resource)
        resource = builtInShader(figure.type, colorProcessor);
    rux::Shader* shader = nullptr;
    if (resource) {
        resource->finalize();
        shader = &resource->getShader();
    }
    rux::Render::setShader(shader);

    matrix model, viewProjection;
    // World drawing takes the current camera. The other spaces build a projection over the view
    // measured in drawer units: 800 x 600 pixels at scale 2 is 400 x 300. RasterTopDown swaps
    // bottom and top so that y = 0 is the upper edge.
    if (space == World) {
        std::memcpy(model.m, rux::Mat::getModel(), sizeof(model.m));
        std::memcpy(viewProjection.m, rux::Mat::getViewProj(), sizeof(viewProjection.m));
    } else {
        const float w = float(view.width) / s, h = float(view.height) / s;
        switch (space) {
        case RasterTopDown: viewProjection = quickdraw::orthoBox(0, h, w, 0); break;
        case Aspect: {
            const float a = view.height ? float(view.width) / float(view.height) : 1.0f;
            viewProjection = quickdraw::orthoBox(-a, -1, a, 1);
            break;
        }
        default: viewProjection = quickdraw::orthoBox(0, 0, w, h); break;
        }
    }
    // Works on a copy, so the stack keeps drawer units. Only the translation is turned into
    // pixels: an offset of 10 at scale 2 becomes 20, while scaling and rotation have no unit.
    matrix rasterMatrix = rasterStack.back();
    rasterMatrix.m[12] *= s;
    rasterMatrix.m[13] *= s;
    rasterMatrix.m[14] *= s;
    rux::Render::setParam44f("uModelMatrix"_sp, model.m);
    rux::Render::setParam44f("uViewProjectionMatrix"_sp, viewProjection.m);
    rux::Render::setParam44f("uRasterMatrix"_sp, rasterMatrix.m);
    const int32_t viewport[4] = {int32_t(view.x), int32_t(view.y), int32_t(view.width), int32_t(view.height)};
    rux::Render::setParam4i("uViewport"_sp, viewport);
    rux::Render::setParam1i("uOutputHeight"_sp, int32_t(rux::Render::getOutputRect().height));
    if (figure.type != QuickFigure::Point) {
        // An untextured figure binds the white texture, so one shader serves figures with and
        // without a texture. The premultiplied flag is raised only for a figure's own texture.
        SmartReference<TextureResource> bound = figure.texture ? figure.texture : whiteTexture();
        rux::Render::setParamTex("uTexture"_sp, bound ? &bound->getTexture() : nullptr);
        rux::Render::setParam1f("uTexturePremultiplied"_sp, figure.texture && premultiplied ? 1.0f : 0.0f);
    }
    if (figure.type == QuickFigure::Line || figure.type == QuickFigure::LineStrip)
        rux::Render::setParam1f("uLineWidth"_sp, s * figure.thickness);
    if (figure.type == QuickFigure::Point)
        rux::Render::setParam1f("uPointSize"_sp, s * figure.thickness);
    if (figure.type == QuickFigure::PointSprite) {
        float w = 0.0f, h = 0.0f;
        texturePointSize(figure.texture.get(), w, h);
        // Thickness multiplies the texture's width in points: width 32, thickness 2 and scale 1.5
        // give 96 pixels. The height does not enter.
        rux::Render::setParam1f("uPointSize"_sp, s * figure.thickness * w);
    }
    // Runs after the shader and parameters are set and just before the draw, so the callback can
    // add or replace parameters. In a batch it runs once for the batch, not once for each figure.
    if (drawCallback)
        drawCallback();
    figure.draw(shader);

    rux::Render::popBlendState();
    rux::Render::popDepthStencilState();
    rux::Render::popRasterState();
    rux::Render::setShader(previousShader);
    if (annotating)
        rux::Render::setOutput(previousOutput);
}

}  // namespace qorv
