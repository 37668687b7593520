// The scene file: what Scene writes into and reads from the tagged block serializer
// (scene files, undo snapshots, clipboard payloads).
//
// Reading never lets one damaged or missing block cost more than its own object:
// the block headers are walked (their sizes are known) and each reader sees only
// its own region of the stream. One object sees the blocks from its "SObjHdr" up to
// its "SChilds"; the material steps see only the blocks before "SObjList"; a search
// that fails consumes nothing. A well-formed file is still read in one forward pass.

#include "anim/Timeline.h"
#include "core/Log.h"
#include "core/SerializerWrite.h"
#include "core/Stream.h"
#include "scene/RenderSceneObject.h"
#include "rux/src/Render.h"
#include "scene/BackdropSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/DocumentSceneObject.h"
#include "scene/EnvironmentSceneObjects.h"
#include "scene/LightSceneObject.h"
#include "scene/FindBlock.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObjectTypes.h"
#include "scene/TransformSceneObject.h"

#include <algorithm>
#include <unordered_set>

namespace qorv {

namespace {

constexpr uint64_t kIdCounterWithoutHeader = 1000000;

// A window [begin, end) of another stream, with the other stream's positions. Reads
// stop at the end; positions past it are refused.
class RegionStream : public Stream {
public:
    RegionStream(Stream* parent, int64_t end) : mParent(parent), mEnd(end) {}
    bool valid() const override { return mParent && mParent->valid(); }
    int64_t read(void* destination, int64_t n) override
    {
        const int64_t left = mEnd - mParent->getPosition();
        return left <= 0 ? 0 : mParent->read(destination, std::min(n, left));
    }
    int64_t write(const void*, int64_t) override { return 0; }
    int64_t length() const override { return mEnd; }
    int64_t getPosition() const override { return mParent->getPosition(); }
    bool setPosition(int64_t position) override { return position <= mEnd && mParent->setPosition(position); }

private:
    Stream* mParent;
    int64_t mEnd;
};

// A serializer over a region of `outer`'s stream, with its hint.
struct RegionReader {
    RegionReader(Serializer& outer, int64_t end) : stream(outer.stream, end), serializer(&stream, outer.hint) {}
    RegionStream stream;
    Serializer serializer;
};

// The block header at `position`, and where the next block starts. False when no
// whole header is there or the block claims to run past `end`.
bool peekBlock(Stream* stream, int64_t position, int64_t end, Serializer::BlockHeader& header, int64_t& next)
{
    if (position + 16 > end || !stream->setPosition(position) || stream->read(&header, 16) != 16)
        return false;
    next = position + 16 + (int64_t)header.fieldCount * 16 + (int64_t)header.dataSize;
    return next <= end;
}

// Walks block headers from `position` to the first block with one of the labels;
// returns its position, or `end` when there is none (or the walk meets a damaged
// header). The stream is left at `position`.
int64_t findLabel(Stream* stream, int64_t position, int64_t end, std::initializer_list<uint64_t> labels,
                  uint64_t* foundLabel = nullptr)
{
    int64_t at = position;
    int64_t result = end;
    Serializer::BlockHeader header;
    int64_t next = 0;
    while (peekBlock(stream, at, end, header, next)) {
        if (std::find(labels.begin(), labels.end(), header.label) != labels.end()) {
            result = at;
            if (foundLabel)
                *foundLabel = header.label;
            break;
        }
        at = next;
    }
    stream->setPosition(position);
    return result;
}

constexpr uint64_t label(const char* text) { return Serializer::FieldLabel(text).value; }

}  // namespace

// --- Factory ------------------------------------------------------------------------

SmartReference<SceneObject> Scene::allocateObjectByType(uint32_t type)
{
    switch (type) {
    case DocumentSceneObject::kType: return new DocumentSceneObject(this);
    case RenderSceneObject::kType: return new RenderSceneObject(this);
    case CameraSceneObject::kType: return new CameraSceneObject(this);
    case SkyBoxSceneObject::kType: return new SkyBoxSceneObject(this);
    case LightSceneObject::kType: return new LightSceneObject(this);
    case FogSceneObject::kType: return new FogSceneObject(this);
    case ShadowCatcherSceneObject::kType: return new ShadowCatcherSceneObject(this);
    case TurntableSceneObject::kType: return new TurntableSceneObject(this);
    case HairSceneObject::kType: return new HairSceneObject(this);
    case GroupSceneObject::kType: return new GroupSceneObject(this);
    case MeshSceneObject::kType: return new MeshSceneObject(this);
    case SubMeshSceneObject::kType: return new SubMeshSceneObject(this);
    case BackdropSceneObject::kType: return new BackdropSceneObject(this);
    // The kinds of the libraries above the scene model, when they registered them.
    default: return SceneObjectTypes::create(type, this);
    }
}

// --- Writing ------------------------------------------------------------------------

bool Scene::write(Serializer& serializer) const
{
    {
        WriteBlock header("SHeader", serializer);
        header.write("appVers", kAppVersion);
        header.write("IDCount", idCounter);
        header.write("TimeData", (uint8_t)1);
        header.write("IDClean", (uint8_t)1);
        if (!pathPrev.empty())
            header.write("pathPrev", pathPrev);
        header.commit();
    }
    timeline->write(serializer);

    std::vector<Material*> ordered;
    materials.iterate([&](Material* m) { ordered.push_back(m); });
    {
        WriteBlock list("SMatList", serializer);
        list.write("matCount", (uint32_t)ordered.size());
        list.write("grpCount", (uint32_t)materialGroups.size());
        list.write("animMats", (uint8_t)1);
        list.commit();
    }
    for (Material* material : ordered) {
        serializer.scope.push(2, 0, Serializer::hash64(material->name.data(), material->name.size()));
        WriteBlock block("SMat", serializer);
        block.write("name", material->name);
        block.write("body", material->toString(serializer.hint));
        block.commit();
        serializer.scope.pop();
    }
    for (const auto& group : materialGroups) {
        WriteBlock block("SMatGrp", serializer);
        block.write("name", group->name);
        block.write("collapse", (uint8_t)group->collapsed);
        block.write("size", (uint32_t)group->members.size());
        block.commit();
        for (Material* member : group->members) {
            WriteBlock entry("SMatGrpM", serializer);
            if (materials.get(member->name.c_str()) == member)
                entry.write("name", member->name);
            entry.commit();
        }
    }
    {
        WriteBlock block("SMatAnms", serializer);
        block.write("matCount", (uint32_t)ordered.size());
        block.commit();
    }
    for (Material* material : ordered) {
        WriteBlock block("SMatAnm", serializer);
        block.write("name", material->name);
        block.commit();
        material->animator.write(serializer);
    }
    {
        WriteBlock block("SObjList", serializer);
        block.commit();
    }
    writeObject(serializer, root);
    return true;
}

void Scene::writeObject(Serializer& serializer, const SmartReference<SceneObject>& object) const
{
    if (!object)
        return;
    serializer.scope.push(1, object->getType(), object->id);
    {
        WriteBlock header("SObjHdr", serializer);
        header.write("typeID", object->getType());
        header.commit();
    }
    object->write(serializer);
    // Writing never changes the tree, so the count matches the records that follow.
    uint32_t count = 0;
    for (const auto& child : object->children)
        count += child != nullptr;
    {
        WriteBlock block("SChilds", serializer);
        block.write("count", count);
        if (serializer.hint == Serializer::HintUndoHistory)
            block.write("parentID", object->id);
        block.commit();
    }
    for (const auto& child : object->children)
        if (child)
            writeObject(serializer, child);
    serializer.scope.pop();
}

bool Scene::write(Stream& stream) const
{
    Serializer serializer(&stream, Serializer::HintSceneFile);
    return write(serializer);
}

// --- Reading ------------------------------------------------------------------------

SmartReference<SceneObject> Scene::readObject(Serializer& serializer, const SmartReference<SceneObject>& parent,
                                              bool keepIdCounter)
{
    Stream* stream = serializer.stream;
    if (!stream)
        return nullptr;
    const int64_t end = stream->length();

    // One record: its "SObjHdr", its own blocks, its "SChilds". Null object with
    // `skip` set: the record was there but its object is not made (unknown type,
    // too deep, or inside a skipped subtree); its children are skipped with it.
    struct Record {
        SmartReference<SceneObject> object;
        uint32_t childCount = 0;
        bool found = false;
    };
    bool reportedDepth = false;
    auto readRecord = [&](SceneObject* parentObject, bool skip, size_t depth) -> Record {
        Record record;
        uint32_t type = 0;
        {
            FindBlock objectHeader("SObjHdr", serializer);
            if (!objectHeader.found() || !objectHeader.read("typeID", &type))
                return record;
        }
        record.found = true;
        const int64_t ownStart = stream->getPosition();
        uint64_t nextLabel = 0;
        const int64_t ownEnd = findLabel(stream, ownStart, end, {label("SChilds"), label("SObjHdr")}, &nextLabel);

        if (!skip && depth >= kMaxReadDepth) {
            if (!reportedDepth)
                Log::error("scene objects nested deeper than %u levels are skipped", kMaxReadDepth);
            reportedDepth = true;
            skip = true;
        }
        if (!skip) {
            const uint64_t counter = idCounter;
            record.object = allocateObjectByType(type);
            if (!record.object) {
                Log::info("unknown object type (%c%c%c%c) found! object will be skipped.", (char)(type >> 24),
                          (char)(type >> 16), (char)(type >> 8), (char)type);
            } else {
                if (keepIdCounter)
                    idCounter = counter;
                if (parentObject)
                    parentObject->addChild(record.object.get(), true);
                RegionReader region(serializer, ownEnd);
                record.object->read(region.serializer);
                record.object->setHidden((record.object->flags & SceneObject::FlagHidden) != 0, false);
            }
        }
        stream->setPosition(ownEnd);
        if (ownEnd < end && nextLabel == label("SChilds")) {
            ReadBlock children("SChilds", serializer);
            children.read("count", &record.childCount);
        }
        return record;
    };

    Record top = readRecord(parent.get(), false, 0);
    if (!top.found)
        return nullptr;

    // Depth-first without recursion, so no nesting in a file can exhaust the stack.
    struct Frame {
        SceneObject* object;  // null while skipping
        uint32_t remaining;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{top.object.get(), top.childCount});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.remaining == 0) {
            stack.pop_back();
            continue;
        }
        --frame.remaining;
        const bool skip = frame.object == nullptr;
        Record child = readRecord(frame.object, skip, stack.size());
        if (!child.found) {
            stack.clear();  // no more records: every count left over is a lie
            break;
        }
        stack.push_back(Frame{child.object.get(), child.childCount});
    }
    return top.object;
}

int Scene::read(Serializer& serializer)
{
    clear();
    rux::Render::finish(0);

    Stream* stream = serializer.stream;
    if (!stream || !stream->valid()) {
        Log::error("cannot find scene file header (invalid file?)");
        return 0;
    }
    const int64_t end = stream->length();
    const int64_t start = stream->getPosition();
    auto cancelled = [&]() {
        if (progress && progress->cancelled()) {
            reset();
            return true;
        }
        return false;
    };
    auto setProgress = [&](float value) {
        if (progress)
            progress->setProgress(value);
    };
    auto setPhase = [&](const char* name) {
        if (progress)
            progress->setName(name);
    };

    // 1. Header.
    const int64_t headerAt = findLabel(stream, start, end, {label("SHeader")});
    if (headerAt >= end) {
        Log::error("cannot find scene file header (invalid file?)");
        stream->setPosition(end);
        return 0;
    }
    stream->setPosition(headerAt);
    uint64_t storedCounter = kIdCounterWithoutHeader;
    uint8_t idClean = 0;
    bool timeData = false;
    {
        ReadBlock header("SHeader", serializer);
        header.read("appVers", &appVersion);
        header.read("IDCount", &storedCounter);
        timeData = header.findField("TimeData") != nullptr;
        header.read("IDClean", &idClean);
        header.read("pathPrev", &pathPrev);
        // Registering pathPrev with the missing-resource locator (hint 0) arrives
        // with the locator.
    }
    const int64_t afterHeader = stream->getPosition();
    const int64_t listAt = findLabel(stream, afterHeader, end, {label("SObjList")});
    idCounter = storedCounter;

    // 2. Timeline: only the blocks up to the material list.
    timeline->setDefaults();
    if (timeData) {
        const int64_t timelineEnd = findLabel(stream, afterHeader, listAt, {label("SMatList")});
        RegionReader region(serializer, timelineEnd);
        timeline->read(region.serializer);
        stream->setPosition(timelineEnd);
    }

    // 3. Materials, groups and material animators: only the blocks before "SObjList".
    {
        RegionReader region(serializer, listAt);
        Serializer& s = region.serializer;
        setPhase("Reading Materials");
        uint32_t matCount = 0, grpCount = 0;
        uint8_t animMats = 0;
        {
            FindBlock list("SMatList", s);
            list.read("matCount", &matCount);
            list.read("grpCount", &grpCount);
            list.read("animMats", &animMats);
        }
        for (uint32_t i = 0; i < matCount; ++i) {
            FindBlock block("SMat", s);
            if (!block.found())
                break;
            std::string name, body;
            if (block.read("name", &name)) {
                block.read("body", &body);
                materials.create(name.c_str(), body.c_str());
            }
            if (cancelled())
                return -1;
            setProgress(0.6f * (float)(i + 1) / (float)matCount);
        }
        for (uint32_t g = 0; g < grpCount; ++g) {
            FindBlock block("SMatGrp", s);
            if (!block.found())
                break;
            SmartReference<MaterialGroup> group(new MaterialGroup("MatGroup"));
            materialGroups.push_back(group);
            uint8_t collapsed = 0;
            uint32_t size = 0;
            block.read("name", &group->name);
            block.read("collapse", &collapsed);
            block.read("size", &size);
            group->collapsed = collapsed != 0;
            for (uint32_t m = 0; m < size; ++m) {
                FindBlock member("SMatGrpM", s);
                if (!member.found())
                    break;
                std::string memberName;
                member.read("name", &memberName);
                if (Material* material = materials.get(memberName.c_str()))
                    material->setGroup(group.get());
            }
        }
        setPhase("Reading Animated Materials");
        if (animMats) {
            FindBlock anims("SMatAnms", s);
            uint32_t count = 0;
            anims.read("matCount", &count);
            for (uint32_t i = 0; anims.found() && i < count; ++i) {
                FindBlock block("SMatAnm", s);
                if (!block.found())
                    break;
                std::string name;
                if (!block.read("name", &name))
                    continue;
                SmartReference<Material> material = materials.create(name.c_str());
                const int64_t animatorEnd = findLabel(stream, stream->getPosition(), listAt, {label("SMatAnm")});
                RegionReader animator(s, animatorEnd);
                if (material)
                    material->animator.read(animator.serializer);
                else
                    Log::error("Error reading animated materials info - %s", name.c_str());
                stream->setPosition(animatorEnd);
            }
        }
    }
    if (cancelled())
        return -1;
    setProgress(0.6f);

    // 4. Objects.
    setPhase("Reading Scene Objects");
    if (listAt >= end) {
        Log::error("could not read any objects out of scene file (invalid file?)");
        clear();
        return 0;
    }
    stream->setPosition(listAt);
    {
        ReadBlock list("SObjList", serializer);
    }
    SmartReference<SceneObject> top = readObject(serializer, nullptr, true);
    if (top)
        setRoot(top);
    if (!top || !document || root.get() != document || !render || !camera) {
        // Every scene the program writes has these; without them nothing works.
        Log::error("could not read any objects out of scene file (invalid file?)");
        clear();
        return 0;
    }
    if (cancelled())
        return -1;
    setProgress(0.9f);

    // 5. Ids: never hand out an id a loaded object already has.
    uint64_t largest = 0;
    forObjects([&](SceneObject* o) { largest = std::max(largest, o->id); });
    idCounter = std::max(idCounter, largest);
    if (!idClean) {
        std::unordered_set<uint64_t> seen;
        forObjects([&](SceneObject* o) {
            if (!seen.insert(o->id).second) {
                Log::warn("duplicate ID (%i) found for object %s, regenerating", (int)o->id, o->name.c_str());
                o->setID(generateID());
            }
        });
    }

    // 6. Finalize.
    setPhase("Finalizing...");
    forObjects([&](SceneObject* o) { o->readFinalize(serializer.hint); });
    if (cancelled())
        return -1;
    setProgress(1.0f);
    return 1;
}

bool Scene::read(Stream& stream)
{
    Serializer serializer(&stream, Serializer::HintSceneFile);
    return read(serializer) == 1;
}

}  // namespace qorv
