/*
 * Turns an FBX file or stream held whole in memory into a flat array of object wrappers, then
 * answers questions about them by index. Both load paths meet in importBytes, which checks and
 * parses the bytes, builds the document and reads axes, stack count and frame rate from it.
 * finishLoad then derives the scale factor, registers the nodes, and fills rest transforms,
 * visibility flags, mesh buffers and finally animation. That order matters: the scale depends on
 * the stack count and the animation target, and the per-object tables share the index order set by
 * registration. The queries read this stored state, so they are of use only after a load has
 * succeeded.
 */
#include "io/fbx/FBXReader.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Stream.h"
#include "io/fbx/FBXAnimation.h"
#include "io/fbx/FBXDocument.h"
#include "io/fbx/FBXTokenizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

// Files above this are refused before anything is allocated for them.
constexpr int64_t kMaxFileBytes = int64_t(8) << 30;

// Centimetres per length unit id (mm, cm, m, km, in, ft, yd, mi).
constexpr double kUnitCentimetres[8] = {0.1, 1, 100, 100000, 2.54, 30.48, 91.44, 160934.4};

// An id past the table falls back to 1.0, so an unknown unit is treated as centimetres and the
// result can be divided by without a zero check.
double unitCentimetres(uint32_t unit) { return unit < 8 ? kUnitCentimetres[unit] : 1.0; }

constexpr double kRadians = 3.14159265358979323846 / 180.0;

// Binary magic, or text that carries an FBX header within its first bytes.
bool looksLikeFBX(const std::string& bytes) {
    if (FBXTokenizer::isBinary(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
        return true;
    // The view copies nothing and stops at 64 KiB, so refusing a huge file that is not FBX stays
    // cheap. Text whose first marker lies beyond that point is refused as well.
    std::string_view head(bytes.data(), std::min<size_t>(bytes.size(), 65536));
    return head.find("FBXHeaderExtension") != std::string_view::npos || head.find("; FBX ") != std::string_view::npos;
}

// Walks the header one level at a time and gives an empty string when a level or the entry is
// absent. In each entry, value 0 is the key and value 4 holds the data. lightSettings uses the
// result to decide on shadows.
std::string applicationName(const FBXTree& tree) {
    const FBXNode* header = tree.root.child("FBXHeaderExtension");
    const FBXNode* info = header ? header->child("SceneInfo") : nullptr;
    const FBXNode* p70 = info ? info->child("Properties70") : nullptr;
    if (!p70)
        return {};
    for (const FBXNode& p : p70->children) {
        const FBXProperty* key = p.property(0);
        const FBXProperty* value = p.property(4);
        if (key && value && key->isString() && value->isString() && key->s == "Original|ApplicationName")
            return value->s;
    }
    return {};
}

// Looks only at the object's own two properties. Ancestors are combined separately, by finishLoad
// for the stored flags and by isVisible when those flags have not been filled.
bool shown(const FBXObject& o) {
    return FBXProperties::getDouble(o, "Visibility") != 0.0 && FBXProperties::getBool(o, "Show");
}

}  // namespace

FBXReader::FBXReader() = default;
FBXReader::~FBXReader() = default;

double FBXReader::frameRateOfTimeMode(int64_t mode, double customRate) {
    switch (mode) {
        case 1: return 120.0;
        case 2: return 100.0;
        case 3: return 60.0;
        case 4: return 50.0;
        case 5: return 48.0;
        case 6:
        case 7: return 30.0;
        case 8:
        case 9: return 29.97002997;
        case 10: return 25.0;
        case 11: return 24.0;
        case 12: return 1000.0;
        case 13: return 23.976;
        // A custom rate that is NaN, infinite, zero or negative becomes 30, so the function
        // returns a positive finite rate for every mode.
        case 14: return std::isfinite(customRate) && customRate > 0.0 ? customRate : 30.0;
        case 15: return 96.0;
        case 16: return 72.0;
        case 17: return 59.94;
        case 18: return 119.88;
        default: return 30.0;
    }
}

bool FBXReader::importBytes(const std::string& bytes, const char* what, const char* kind) {
    std::string error;
    // Cleared before the first check, so a successful load leaves no message behind from an
    // earlier failure.
    mError.clear();
    if (!looksLikeFBX(bytes)) {
        Log::error("FBXReader::%s - Error loading data from stream !FbxImporter::Initialize", what);
        mError = "not an FBX file";
        Log::error("FBX error is \"%s\"", mError.c_str());
        return false;
    }
    mTree = std::make_unique<FBXTree>();
    bool read = FBXTokenizer::read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), *mTree, error);
    // The start of the tokenizer's message only chooses the log line. Either way the message is
    // kept in mError, the partly read tree is dropped and the load fails.
    if (!read) {
        // A version we do not read is refused up front, like a file we cannot open.
        if (error.rfind("unsupported FBX version", 0) == 0 || error.rfind("not ", 0) == 0)
            Log::error("FBXReader::%s - Error loading data from stream !FbxImporter::Initialize", what);
        else
            Log::error("WARNING: AnimatedFileReaderFBX::%s mImporter->Import returned false\n", what);
        Log::error("FBX error is \"%s\"", error.c_str());
        mError = error;
        mTree.reset();
        return false;
    }
    (void)kind;
    // The document is built over the tree and its objects point at tree nodes, so the tree must
    // outlive it. Members are destroyed in reverse order of declaration, which takes the document
    // down first.
    mDocument = std::make_unique<FBXDocument>(*mTree);
    for (const std::string& w : mDocument->warnings())
        Log::warn("FBXReader::%s - %s", what, w.c_str());
    // Needs the document, and must run before any rest transform is asked for, since
    // getDefaultTransform multiplies by the axis matrix set here.
    getSceneTransform();
    mAnimationStackCount = 0;
    for (const FBXObject* o : mDocument->objects())
        mAnimationStackCount += o->className == "AnimationStack";
    double rate = 30.0;
    if (const FBXObject* settings = mDocument->globalSettings())
        rate = frameRateOfTimeMode(FBXProperties::getInt(*settings, "TimeMode"),
                                   FBXProperties::getDouble(*settings, "CustomFrameRate"));
    mFrameRate = float(rate);
    return true;
}

bool FBXReader::importFile(const char* path) {
    std::string bytes;
    FileSystem::ReadStatus status = FileSystem::readUserFile(path, bytes, kMaxFileBytes);
    if (status != FileSystem::ReadStatus::Read) {
        Log::error("FBXReader::importFile - Error loading data from stream !FbxImporter::Initialize");
        mError = FileSystem::describe(status);
        Log::error("FBX error is \"%s\"", mError.c_str());
        return false;
    }
    return importBytes(bytes, "importFile", "file");
}

bool FBXReader::importStream(Stream& stream, const char* fileType) {
    (void)fileType;
    // Counts from the current position, not from the start, so a caller may hand over a stream
    // that is already partly consumed. The range check below also comes before the buffer is
    // allocated.
    int64_t left = stream.length() - stream.getPosition();
    if (left < 0 || left > kMaxFileBytes) {
        Log::error("FBXReader::importStream - Error loading data from stream !FbxImporter::Initialize");
        mError = left < 0 ? "unreadable stream" : "stream too large";
        Log::error("FBX error is \"%s\"", mError.c_str());
        return false;
    }
    std::string bytes(size_t(left), '\0');
    // A partial read counts as failure, because the tokenizer works on one complete buffer.
    if (stream.read(bytes.data(), left) != left) {
        Log::error("FBXReader::importStream - Error loading data from stream !FbxImporter::Initialize");
        mError = "short read";
        Log::error("FBX error is \"%s\"", mError.c_str());
        return false;
    }
    return importBytes(bytes, "importStream", "stream");
}

bool FBXReader::getSceneTransform() {
    mAxisMatrix = FBXTransform::axisConversion(*mDocument);
    // For each file axis (a row of the inverse, which is the transpose): where it goes.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Entries are expected near 0, 1 or -1, so a threshold of 0.5 absorbs rounding. If
            // file Z becomes Y and file Y becomes -Z, entry (1,2) is 1 and entry (2,1) is -1; that
            // gives index 1, sign 1 for file axis 2 and index 2, sign -1 for file axis 1.
            double e = mAxisMatrix(c, r);
            if (e > 0.5) {
                mAxisIndices[r] = c;
                mAxisSigns[r] = 1;
            } else if (e < -0.5) {
                mAxisIndices[r] = c;
                mAxisSigns[r] = -1;
            }
        }
    return true;
}

// Computes the factor from file lengths to scene units. With UnitScaleFactor 100, useFileUnits on,
// no animation and a scene in metres, b and d are both 100 and the factor is params.scale; with a
// scene in centimetres it is 100 times that.
float FBXReader::getSceneScaleFactor(const FBXImportParams& params) {
    double f = 1.0;
    if (const FBXObject* settings = mDocument ? mDocument->globalSettings() : nullptr)
        f = FBXProperties::getDouble(*settings, "UnitScaleFactor");
    if (!std::isfinite(f) || f <= 0.0)
        f = 1.0;  // a unit that cannot scale is taken as centimetres
    // The same test by which finishLoad decides to import animation, so the two must change
    // together. In the animated case the file's unit moves from b into a, which leaves the product
    // unchanged when useFileUnits is on.
    bool animated = mAnimationStackCount > 0 && params.loadAnimation && mAnimationTarget;
    double a = animated && f != 1.0 ? f : 1.0;
    // After the conversion of an animated scene to centimetres its unit reads 1.
    double fileUnit = animated && f != 1.0 ? 1.0 : f;
    double b = params.useFileUnits ? fileUnit : unitCentimetres(params.fileUnit);
    double d = unitCentimetres(params.sceneUnit);
    // With absoluteScale on, params.scale is the whole answer and the units are ignored.
    return params.absoluteScale ? params.scale : float(a * (b / d) * params.scale);
}

void FBXReader::registerNodesRecursively(const FBXObject& node, uint32_t parentIndex) {
    // Depth first, parents before children, without recursion (chains may be long).
    struct Pending {
        const FBXObject* node;
        uint32_t parent;
    };
    std::vector<Pending> stack{{&node, parentIndex}};
    while (!stack.empty()) {
        Pending p = stack.back();
        stack.pop_back();
        auto wrapper = std::make_unique<FBXObjectWrapper>();
        wrapper->node = p.node;
        wrapper->parentIndex = p.parent;
        // The index is taken before the push, so it is the wrapper's own position, which its
        // children then record as their parent. The root is registered with parent 0 and lands at
        // 0, making it its own parent.
        uint32_t index = uint32_t(mObjects.size());
        mObjects.push_back(std::move(wrapper));
        // Children are pushed last to first so that they are popped in file order. For children A
        // and B, A and everything below it are registered before B.
        for (size_t k = p.node->children.size(); k-- > 0;)
            stack.push_back({p.node->children[k], index});
    }
}

bool FBXReader::initMeshData(bool flag, float scale, bool loadMaterials) {
    (void)flag;
    (void)scale;
    // Wrappers without mesh geometry keep their default skin buffer. isAnimated later reads the
    // skin and blend-shape marks from these same buffers.
    for (const std::unique_ptr<FBXObjectWrapper>& w : mObjects) {
        const FBXObject* attribute = w->node ? FBXDocument::attributeOf(*w->node) : nullptr;
        if (attribute && attribute->className == "Geometry" && attribute->subClass == "Mesh")
            FBXMeshConverter::loadOriginalMeshData(w->skinBuffer, *mDocument, *w->node, loadMaterials);
    }
    return true;
}

bool FBXReader::loadFBXFile(const char* path, ImportedAnimationSet* animationSet, const FBXImportParams& params,
                            bool flag, float scale, bool loadMaterials) {
    // Must be set before finishLoad, because the scale factor depends on whether there is a set to
    // fill.
    mAnimationTarget = animationSet;
    if (!importFile(path)) {
        Log::error("FBXReader::loadFBXStream - Can't load fbx scene from file %s\n", path);
        return false;
    }
    return finishLoad(params, flag, scale, loadMaterials);
}

bool FBXReader::finishLoad(const FBXImportParams& params, bool flag, float scale, bool loadMaterials) {
    mSceneScaleFactor = getSceneScaleFactor(params);
    registerNodesRecursively(mDocument->root(), 0);
    // Parents come before their children, so one pass fills every global transform.
    mRestGlobals.assign(mObjects.size(), AffineD());
    mAncestorsShown.assign(mObjects.size(), 1);
    // Starts at 1 because the root keeps the default transform and a shown flag of 1.
    for (size_t i = 1; i < mObjects.size(); ++i) {
        const FBXObject* node = mObjects[i]->node;
        const FBXObject* parent = node ? node->parent : nullptr;
        if (!node || !parent)
            continue;
        const uint32_t p = mObjects[i]->parentIndex;
        // Joins the parent's ancestor flag with the parent's own state and leaves the node itself
        // out. A hidden grandparent therefore gives 0 here even when the parent is shown.
        mAncestorsShown[i] = mAncestorsShown[p] && shown(*parent);
        // Nodes directly under the root start from a default transform and a null parent, so
        // nothing set on the root itself enters their global transform.
        const bool belowRoot = !parent->parent;
        mRestGlobals[i] = FBXTransform::globalFromParent(
            belowRoot ? AffineD() : mRestGlobals[mObjects[i]->parentIndex], *node, belowRoot ? nullptr : parent);
    }
    initMeshData(flag, scale, loadMaterials);
    if (mAnimationStackCount > 0 && params.loadAnimation && mAnimationTarget)
        importAnimations(*mAnimationTarget);
    else
        mAnimationTarget = nullptr;
    return true;
}

bool FBXReader::loadFBXStream(Stream& stream, const char* fileType, ImportedAnimationSet* animationSet,
                              const FBXImportParams& params, bool flag, float scale, bool loadMaterials) {
    mAnimationTarget = animationSet;
    if (!importStream(stream, fileType)) {
        Log::error("FBXReader::loadFBXStream - Can't load fbx scene from stream using fileType %s\n", fileType);
        return false;
    }
    return finishLoad(params, flag, scale, loadMaterials);
}

bool FBXReader::isVisible(uint32_t i) const {
    const FBXObjectWrapper* w = getObject(i);
    if (!w || !w->node)
        return false;
    bool visible = shown(*w->node);
    if (visible && FBXProperties::getBool(*w->node, "Visibility Inheritance")) {
        // The stored flag saves the walk up the tree. The loop below serves wrappers that were
        // registered without finishLoad having filled the table.
        if (i < mAncestorsShown.size())
            return mAncestorsShown[i];
        for (const FBXObject* a = w->node->parent; a && visible; a = a->parent)
            visible = shown(*a);
    }
    return visible;
}

// Without a stack the answer is false, even for a skinned mesh. With one, a skin or blend shapes
// are enough; otherwise some node property must be driven by a curve whose keys span time.
bool FBXReader::isAnimated() const {
    if (mAnimationStackCount == 0 || mObjects.empty())
        return false;
    for (const std::unique_ptr<FBXObjectWrapper>& w : mObjects) {
        if (w->skinBuffer.hasSkin || w->skinBuffer.hasBlendShapes)
            return true;
        if (!w->node)
            continue;
        for (const FBXConnection& s : w->node->sources) {
            // A connection with an empty property name links whole objects rather than driving a
            // property, so it says nothing about motion.
            if (s.property.empty() || s.object->className != "AnimationCurveNode")
                continue;
            for (const FBXObject* curve : FBXDocument::sourcesOf(*s.object, "AnimationCurve")) {
                const FBXNode* times = curve->node ? curve->node->child("KeyTime") : nullptr;
                const FBXProperty* t = times ? times->property(0) : nullptr;
                if (!t || !t->isArray() || t->arraySize() < 2)
                    continue;
                std::vector<int64_t> keys = t->arrayAsInts();
                // Takes the extremes instead of the first and last key, so key order does not
                // matter. Keys that all share one time do not count as animation.
                auto [low, high] = std::minmax_element(keys.begin(), keys.end());
                if (*high > *low)
                    return true;
            }
        }
    }
    return false;
}

bool FBXReader::getDefaultTransform(uint32_t i, AffineD& out, const FBXImportParams& params) const {
    (void)params;
    const FBXObjectWrapper* w = getObject(i);
    if (!w || !w->node)
        return false;
    const AffineD global = i < mRestGlobals.size() ? mRestGlobals[i] : FBXTransform::global(*w->node);
    // The axis matrix multiplies from the left, so it acts after the node's transform in file
    // axes. The root has no parent and gets the default transform, without axis conversion.
    out = w->node->parent ? mAxisMatrix * global : AffineD();
    for (int r = 0; r < 3; ++r)
        out(r, 3) *= mSceneScaleFactor;
    const FBXObject* attribute = FBXDocument::attributeOf(*w->node);
    if (attribute && attribute->className == "NodeAttribute") {
        // Our cameras look down -Z and lights down their own axis; FBX cameras look down +X.
        int axis = attribute->subClass == "Camera" ? 1 : attribute->subClass == "Light" ? 0 : -1;
        if (axis >= 0) {
            // The turn is multiplied from the right, so it happens in the node's own space and
            // changes only where it looks. Putting the saved translation back keeps the position
            // exactly as computed above.
            const Vec4d t = out.GetT();
            out = out * FBXMatrices::axisRotation(axis, -90.0);
            out.SetT(t);
        }
    }
    return true;
}

// A mesh, light or camera whose load flag is off falls through to the last line: with
// loadFullScene it becomes Generic, otherwise None. A node without an attribute is None even then.
FBXReader::ObjectKind FBXReader::objectKind(uint32_t i, const FBXImportParams& params) const {
    const FBXObjectWrapper* w = getObject(i);
    const FBXObject* attribute = w && w->node ? FBXDocument::attributeOf(*w->node) : nullptr;
    if (!attribute)
        return ObjectKind::None;
    if (attribute->className == "Geometry" && attribute->subClass == "Mesh" && params.loadMeshes)
        return ObjectKind::Mesh;
    if (attribute->className == "NodeAttribute" && attribute->subClass == "Light" && params.loadLights)
        return ObjectKind::Light;
    if (attribute->className == "NodeAttribute" && attribute->subClass == "Camera" && params.loadCameras)
        return ObjectKind::Camera;
    return params.loadFullScene ? ObjectKind::Generic : ObjectKind::None;
}

bool FBXReader::cameraSettings(uint32_t i, CameraSettings& out) const {
    const FBXObjectWrapper* w = getObject(i);
    const FBXObject* camera = w && w->node ? FBXDocument::attributeOf(*w->node) : nullptr;
    if (!camera || camera->subClass != "Camera")
        return false;
    out = CameraSettings();
    double v = FBXProperties::getDouble(*camera, "FieldOfView");
    int64_t mode = FBXProperties::getInt(*camera, "ApertureMode");
    // In this mode FieldOfView is taken as the horizontal angle and converted through the film's
    // proportions. For 90 degrees on film twice as wide as high, tan(45) * 0.5 gives about 53.13
    // degrees vertically. Without a positive width the angle stays as read.
    if (mode == 1) {
        double width = FBXProperties::getDouble(*camera, "FilmWidth");
        double height = FBXProperties::getDouble(*camera, "FilmHeight");
        if (width > 0.0 && std::isfinite(height))
            v = 2.0 * std::atan(std::tan(v * 0.5 * kRadians) * height / width) / kRadians;
    }
    double focal = FBXProperties::getDouble(*camera, "FocalLength");
    if (mode == 3) {
        out.useFocalLength = true;
        out.focalLength = focal;
    } else if (v != 0.0) {
        out.verticalFov = v;
    } else {
        // A zero angle cannot describe a view, so the focal length takes over, with 28.97 mm
        // standing in when the file gives none above zero.
        out.useFocalLength = true;
        out.focalLength = focal > 0.0 ? focal : 28.97;
    }
    out.dofMode = FBXProperties::getBool(*camera, "UseDepthOfField") ? 1 : 0;
    out.focusDistance = FBXProperties::getDouble(*camera, "FocusDistance");
    return true;
}

bool FBXReader::lightSettings(uint32_t i, const FBXImportParams& params, LightSettings& out) const {
    const FBXObjectWrapper* w = getObject(i);
    const FBXObject* light = w && w->node ? FBXDocument::attributeOf(*w->node) : nullptr;
    if (!light || light->subClass != "Light")
        return false;
    out = LightSettings();
    int64_t fbxType = FBXProperties::getInt(*light, "LightType");
    // Renumbers the file's types to those of LightSettings: 1 becomes directional, 2 becomes spot,
    // and every other value becomes omni.
    out.type = fbxType == 1 ? 0 : fbxType == 2 ? 1 : 2;
    double color[3];
    FBXProperties::getVector(*light, "Color", color);
    for (int k = 0; k < 3; ++k)
        out.color[k] = float(color[k]);
    out.spotAngle = float(FBXProperties::getDouble(*light, "OuterAngle"));
    // Files from one particular authoring application get shadows whatever their CastShadows
    // property says.
    out.shadows = FBXProperties::getBool(*light, "CastShadows") || applicationName(*mTree) == "MODO";
    // The farthest of the four distances serves as the light's reach. If none is positive,
    // lightBrightness uses its own default.
    const double reach = std::max({FBXProperties::getDouble(*light, "NearAttenuationEnd"),
                                   FBXProperties::getDouble(*light, "FarAttenuationStart"),
                                   FBXProperties::getDouble(*light, "FarAttenuationEnd"),
                                   FBXProperties::getDouble(*light, "DecayStart")});
    // Intensity is stored in percent, so 100 becomes 1. The last argument turns centimetres into
    // metres, giving 0.01 for a scene in centimetres.
    out.brightness = float(lightBrightness(FBXProperties::getDouble(*light, "Intensity") / 100.0, out.type, reach,
                                           params.scale, unitCentimetres(params.sceneUnit) / 100.0));
    return true;
}

double FBXReader::lightBrightness(double intensity, int type, double reach, double scale, double metresPerUnit) {
    if (type == 0)
        return intensity;
    // Half the reach, in metres, is what gets squared; without a reach, 25 units stand in, as if
    // it were 50. An omni light of intensity 1, reach 1000, scale 1 and 0.01 metres per unit has k
    // = 5 and brightness 0.5 * 25 * 34 = 425; a spot gets 375.
    const double k = scale * (reach > 0.0 ? reach * 0.5 : 25.0) * metresPerUnit;
    return intensity * 0.5 * k * k * (type == 1 ? 30.0 : 34.0);
}

// The pivot is passed on as stored, with neither axis conversion nor scene scale applied. An index
// out of range yields zeros.
void FBXReader::rotationPivot(uint32_t i, double out[3]) const {
    const FBXObjectWrapper* w = getObject(i);
    if (w && w->node)
        FBXProperties::getVector(*w->node, "RotationPivot", out);
    else
        out[0] = out[1] = out[2] = 0.0;
}

}  // namespace qorv
