// The vector layer's stored form and its stasis across undo: "EfBase", "EfSpline",
// "cntData", the spline's blocks, the material surface and the tool palette.
#include "spline/tools/EffectSpline.h"

#include "core/Hash.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/Stream.h"
#include "scene/Editor.h"
#include "scene/StasisLocker.h"
#include "spline/GeodesicSpline.h"
#include "spline/tools/BezierWindow.h"
#include "spline/tools/SplineTypes.h"
#include "texproject/Layer.h"

#include <cinttypes>

namespace qorv {

namespace {

// A write-only stream that keeps nothing but the FNV-1 of what passes through it: the
// identity of a state without holding a second copy of it.
class EffectSplineHashStream : public Stream {
public:
    bool valid() const override { return true; }
    int64_t read(void*, int64_t) override { return 0; }
    // The position moves on by the bytes accepted, so length() and getPosition() report the same
    // count; an empty or negative size changes neither the hash nor the position.
    int64_t write(const void* source, int64_t n) override
    {
        if (n <= 0)
            return 0;
        mHash.bytes(source, size_t(n));
        mPosition += n;
        return n;
    }
    int64_t length() const override { return mPosition; }
    int64_t getPosition() const override { return mPosition; }
    // Bytes already mixed into the hash cannot be taken back, so a seek succeeds only when it goes
    // nowhere: after 12 bytes written, position 12 is accepted and 0 is refused.
    bool setPosition(int64_t position) override { return position == mPosition; }
    uint64_t value() const { return mHash.get(); }

private:
    Hash mHash;
    int64_t mPosition = 0;
};

// The spline types a file may name; anything else is a damaged layer.
bool storedSplineType(uint32_t stored, SplineType& type)
{
    // The range is checked on the raw number, before the cast, with Plain as the highest value
    // accepted. On failure the caller's type is left as it was, which read() relies on for its
    // fallback.
    if (stored > uint32_t(SplineType::Plain))
        return false;
    type = SplineType(stored);
    return true;
}

}  // namespace

// Writes the layer, and for the undo history writes it a second time into a hash stream to learn
// stateHash, which stasisGather() then puts in its payload. The second pass calls writeInternal()
// rather than write(), since write() with the undo hint would call itself without end.
void EffectSpline::write(Serializer& serializer) const
{
    writeInternal(serializer);
    if (serializer.hint == Serializer::HintUndoHistory) {
        EffectSplineHashStream stream;
        Serializer hashing(&stream, Serializer::HintUndoHistory);
        writeInternal(hashing);
        stateHash = stream.value();
    }
}

// The order here is the file format: base effect, "EfSpline", "cntData", the spline, the surface,
// the palette. read() takes them in the same order, so a part added or moved here must be added or
// moved there too. The bytes written under the undo hint are also what stateHash is made from.
void EffectSpline::writeInternal(Serializer& serializer) const
{
    Effect::write(serializer);
    const PaintToolSettings& entry = style();
    const VectorSettings& v = entry.vector;
    const bool scene = serializer.hint == Serializer::HintSceneFile;
    {
        WriteBlock block("EfSpline", serializer);
        // These settings go into scene files only. An undo step does not carry them in this block,
        // so changing one of them does not alter stateHash through it.
        if (scene) {
            if (v.alphaMask)
                block.write("alphaTex", v.alphaMask->toStringDesc(true));
            block.write("maskRot", v.maskRotation);
            block.write("paintPts", v.pointSplots);
            block.write("ovrlap", v.overlap);
            block.write("contMask", v.contourChannels);
            block.write("contAmp", v.contourAmplitude);
            block.write("wiggle", v.warp);
            block.write("wiggleFr", v.warpFrequency);
            block.write("squoogle", v.modulation);
            block.write("squoogf", v.modulationFrequency);
            // One taper value for readers older than the two-ended tapers.
            block.write("taper", 1.0f - 0.5f * v.taperStartFalloff + 0.5f * v.taperEndFalloff);
            block.write("taper0", v.taperStartPosition);
            block.write("taper1", v.taperEndPosition);
            block.write("taper0FO", v.taperStartFalloff);
            block.write("taper1FO", v.taperEndFalloff);
            block.write("taper0T", v.taperStartAmount);
            block.write("taper1T", v.taperEndAmount);
            // Stored twice since the first release; readers take the first.
            block.write("taper1FO", v.taperEndFalloff);
            block.write("rounding", v.endRounding);
            block.write("taperMR", v.taperMirror);
            block.write("stretch", v.stretch);
        }
        block.write("splType", uint32_t(spline ? spline->getSplineType() : SplineType::Geodesic));
        // The anchors are copied into plain arrays first, so that two positions, and then two
        // normals, lie next to each other and can be written as one run of 8 floats.
        const vec4 positions[2] = {toolAnchors[0].position, toolAnchors[1].position};
        const vec4 normals[2] = {toolAnchors[0].normal, toolAnchors[1].normal};
        block.write("VPTPos", &positions[0].x, 8);
        block.write("VPTNorm", &normals[0].x, 8);
        // These two flags announce the contour block and the tool palette that follow. A file
        // without them leaves read()'s flags false, and it then skips both parts instead of
        // reading bytes that belong to something else.
        block.write("readCont", true);
        block.write("readTool", true);
        block.commit();
    }
    {
        WriteBlock curve("cntData", serializer);
        v.contour.write(curve);
        curve.commit();
    }
    if (spline)
        spline->write(serializer);
    entry.surface.write(serializer);
    mToolPalette.write(serializer);
}

// Restores what writeInternal() stored, in the same order, into a newly allocated spline. The work
// that needs the project or the kept live objects is left to readFinalize(), which has to run
// afterwards.
void EffectSpline::read(Serializer& serializer)
{
    Effect::read(serializer);
    VectorSettings& v = style().vector;
    const bool scene = serializer.hint == Serializer::HintSceneFile;

    uint32_t storedType = 0;
    bool readCont = false, readTool = false;
    if (serializer.nextBlockIs("EfSpline")) {
        ReadBlock block("EfSpline", serializer);
        if (scene) {
            std::string alphaDesc;
            if (block.read("alphaTex", &alphaDesc) && !alphaDesc.empty())
                v.alphaMask = TextureResource::createFromDesc(alphaDesc.c_str(), rux::TextureDesc(), 0, nullptr, false);
            block.read("paintPts", &v.pointSplots);
            block.read("ovrlap", &v.overlap);
            block.read("maskRot", &v.maskRotation);
            block.read("contAmp", &v.contourAmplitude);
            block.read("wiggle", &v.warp);
            block.read("wiggleFr", &v.warpFrequency);
            block.read("squoogle", &v.modulation);
            block.read("squoogf", &v.modulationFrequency);
            float taper = -1.0f;
            block.read("taper", &taper);
            // The presence of "taper0" tells the two formats apart. Without it, both ends get
            // position 0.5 and a falloff derived from the single taper value: a stored taper of
            // 0.25 gives both ends a falloff of 0.75.
            const bool twoEnded = block.read("taper0", &v.taperStartPosition);
            block.read("taper1", &v.taperEndPosition);
            block.read("taper0FO", &v.taperStartFalloff);
            block.read("taper1FO", &v.taperEndFalloff);
            block.read("taper0T", &v.taperStartAmount);
            block.read("taper1T", &v.taperEndAmount);
            block.read("taperMR", &v.taperMirror);
            if (!twoEnded) {
                v.taperStartPosition = v.taperEndPosition = 0.5f;
                v.taperStartFalloff = v.taperEndFalloff = 1.0f - taper;
            }
            block.read("rounding", &v.endRounding);
            block.read("stretch", &v.stretch);
        }
        block.read("splType", &storedType);
        block.read("readCont", &readCont);
        block.read("readTool", &readTool);
        vec4 positions[2] = {};
        vec4 normals[2] = {};
        // The floats land in temporaries first, so an absent entry leaves the anchors' present
        // values alone.
        if (block.read("VPTPos", &positions[0].x, 8))
            for (int i = 0; i < 2; ++i)
                toolAnchors[size_t(i)].position = positions[i];
        if (block.read("VPTNorm", &normals[0].x, 8))
            for (int i = 0; i < 2; ++i)
                toolAnchors[size_t(i)].normal = normals[i];
    }
    if (readCont && serializer.nextBlockIs("cntData")) {
        ReadBlock curve("cntData", serializer);
        if (curve.found())
            v.contour.read(curve);
    }

    // Projected is the fallback: storedSplineType() does not touch it when the stored number is
    // out of range, so the layer still gets a spline to read into.
    SplineType type = SplineType::Projected;
    if (!storedSplineType(storedType, type))
        Log::warning("Vector layer %" PRIu64 ": stored vector space %u is unknown; read as \"Decal\"", getUID(),
                     storedType);
    // The type has to be settled first, because it decides which class of spline parses the data
    // that follows. A failed read is only logged, and loading goes on with the surface and
    // palette.
    spline = allocSplineOfType(type);
    if (!spline->read(serializer))
        Log::warning("Vector layer %" PRIu64 ": its spline was damaged; the shapes read so far are kept", getUID());

    style().surface.read(serializer, false);
    if (readTool)
        mToolPalette.read(serializer);
    VectorSettings& after = style().vector;
    // The stroke width comes back with the spline, and the style's copy is made to follow it here.
    after.width = spline->width;
    // Instances are never stored: they come back from the symmetry settings.
    setSymmetrySettings(getSymmetrySettings());

    // An undo read hashes the state it has just rebuilt, by writing it out again with the hint
    // that write() used. Equal hashes therefore mean the same stored bytes, which is what
    // readFinalize() tests. On other reads the render mode and plane settings are brought in line
    // with the spline instead.
    if (serializer.hint == Serializer::HintUndoHistory) {
        EffectSplineHashStream stream;
        Serializer hashing(&stream, Serializer::HintUndoHistory);
        writeInternal(hashing);
        stateHash = stream.value();
    } else {
        after.renderMode = int32_t(spline->renderMode);
        syncPlaneSettings();
    }

    // Older files kept the stroke symmetry in the brush; strokes no longer follow it.
    if (scene)
        style().brush.symmetry.enabled = false;
}

// Parks what the stored form leaves out, under the layer's stasis token: interface state such as
// the selection and scroll position, and live objects that are costly to rebuild. The stateHash
// stored with them says which state those objects belong to, so it must be current when this runs.
void EffectSpline::stasisGather() const
{
    StasisPayload payload;
    const BezierWindow* window = BezierWindow::registered();
    // The window counts as open for this layer only if it is visible and its editor tracks this
    // very contour, compared by address; an editor showing another layer's curve gives false.
    payload.bezierWindowOpen = window && Editor::Main && Editor::Main->isWindowVisible(window) &&
                               window->bezierEditor &&
                               window->bezierEditor->trackedSpline == &style().vector.contour;
    payload.selectedPoints = selectedPoints;
    payload.selectedShapeUIDs = selectedShapeUIDs;
    payload.shapeTableScroll = shapeTableScroll;
    // Collapsed flags are keyed by shape UID, not index, because the state read back may hold its
    // shapes in another order or number.
    if (spline)
        for (int32_t i = 0; i < spline->getShapeCount(); ++i)
            payload.collapsed[spline->getShapeUID(i)] = spline->shapeIsCollapsedInUI(i);
    payload.spline = spline;
    payload.contourCache = contourCache;
    payload.paintHashes = paintHashes;
    payload.strokeMask = strokeMask;
    payload.stateHash = stateHash;
    payload.surfaces = mSurfaces;
    payload.shapeTextureCaches = shapeTextureCaches;
    StasisLocker::store(payload, getEffectStasisToken());
}

// Takes back what stasisGather() parked. Interface state returns whichever state was read, while
// the spline object and its paint data return only when the hashes match. It uses the spline
// without a null check and so relies on read() having allocated one.
void EffectSpline::readFinalize()
{
    StasisPayload payload;
    if (StasisLocker::retrieve(payload, getEffectStasisToken(), true)) {
        bezierWindowOpen = payload.bezierWindowOpen;
        selectedPoints = payload.selectedPoints;
        selectedShapeUIDs = payload.selectedShapeUIDs;
        shapeTableScroll = payload.shapeTableScroll;
        // The state just read is the one the payload was taken from: keep the live
        // objects (and their traced caches) instead of rebuilding them.
        if (payload.stateHash == stateHash && payload.spline) {
            spline = payload.spline;
            contourCache = payload.contourCache;
            paintHashes = payload.paintHashes;
            strokeMask = payload.strokeMask;
            mSurfaces = payload.surfaces;
        } else if (payload.spline) {
            // Another state (an undo or redo step): the curves it shares with the kept
            // spline are not traced again.
            if (auto* surface = dynamic_cast<GeodesicSpline*>(spline.get()))
                surface->pullStasisData(payload.spline.get());
        }
        // The hash has served its one comparison. Clearing it keeps a later edit from being
        // matched against it; the next undo write or read sets it anew.
        stateHash = kStateHashUnset;
        for (const auto& [uid, collapsed] : payload.collapsed)
            spline->setShapeCollapsedInUI(spline->findShapeFromUID(uid), collapsed);
        shapeTextureCaches = payload.shapeTextureCaches;
    }
    spline->project = getProject();
    // Surface copies are laid onto their meshes only once the project is known.
    spline->populateSymmetryInstances(-1);
}

BrushSymmetrySettings EffectSpline::getSymmetrySettings() const
{
    return spline ? brushSymmetryFrom(spline->symmetrySettings) : BrushSymmetrySettings();
}

// Symmetry lives in the spline, not in the layer, so without a spline the settings passed in are
// dropped and getSymmetrySettings() answers with defaults.
void EffectSpline::setSymmetrySettings(const BrushSymmetrySettings& settings)
{
    if (spline)
        spline->setSymmetrySettings(splineSymmetryFrom(settings));
}

}  // namespace qorv
