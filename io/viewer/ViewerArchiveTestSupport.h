#pragma once

// The viewer archive tests' fixture: a scene with a camera, blank material maps in place
// of the device, a throw-away key file, and questions to the independent reader in
// tests/viewer/ about a written archive.

#include "io/viewer/ViewerExport.h"

#include "io/export/ExportTestSupport.h"
#include "app/Preferences.h"
#include "core/Stream.h"
#include "image/Image.h"
#include "io/viewer/ViewerMaterialMaps.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/camera/CameraSceneObject.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace qorv {

using testing::ExportSceneTest;

inline std::string viewerSourceDir()
{
    const char* source = std::getenv("LANTRIX_SOURCE_DIR");
    return source ? source : ".";
}

// Answers of Python expressions over the independent reader's summary of an archive,
// one JSON text per expression: "s" is the summary, "sc" the scene document as a dict
// of its top-level members (each object a list of [key, value] pairs).
inline std::vector<std::string> qvpakQuery(const std::string& path, const std::string& keys,
                                    const std::vector<std::string>& expressions)
{
    std::string code = "import json, sys\nsys.path.insert(0, sys.argv[1])\nimport qvpak_reader\n"
                       "s, entries = qvpak_reader.summarise(sys.argv[2], sys.argv[3] or None)\n"
                       "sc = dict(s['scene'] or [])\n"
                       "def obj(pairs): return dict(pairs)\n"
                       "def ms(): return qvpak_reader.meshes(s, entries)\n"
                       // The decoded animation; the first animation's objects by number and part name.
                       "A = qvpak_reader.animation(s, entries) if 'AnimData' in sc else None\n"
                       "objs = A['animations'][0]['animatedObjects'] if A and A['animations'] else []\n"
                       "byName = {}\n"
                       "for j, o in enumerate(objs):\n    o['_index'] = j\n    byName.setdefault(o['partName'], o)\n";
    for (const std::string& e : expressions)
        code += "print(json.dumps(" + e + "))\n";
    int status = -1;
    const std::string out = testing::runTool(
        {"/usr/bin/python3", "-c", code, viewerSourceDir() + "/tests/viewer", path, keys}, &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    lines.resize(expressions.size());
    return lines;
}

// An in-memory archive for record-level checks; can pretend to start deep into a file.
// With a room limit it takes bytes until the limit, like a full disk, then fails.
class ViewerArchiveVectorStream : public Stream {
public:
    explicit ViewerArchiveVectorStream(int64_t start = 0, size_t room = SIZE_MAX) : mStart(start), mRoom(room) {}
    bool valid() const override { return !mFull; }
    int64_t read(void*, int64_t) override { return 0; }
    int64_t write(const void* source, int64_t n) override
    {
        const size_t taken = std::min(static_cast<size_t>(n), mRoom - bytes.size());
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + taken);
        mFull |= taken < static_cast<size_t>(n);
        return static_cast<int64_t>(taken);
    }
    int64_t length() const override { return mStart + static_cast<int64_t>(bytes.size()); }
    int64_t getPosition() const override { return length(); }
    bool setPosition(int64_t) override { return false; }
    std::vector<uint8_t> bytes;

private:
    int64_t mStart;
    size_t mRoom;
    bool mFull = false;
};

inline uint32_t viewerRecordU32(const std::vector<uint8_t>& bytes, size_t at)
{
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// These tests run without a device: materials get empty flat maps.
inline bool viewerArchiveBlankMaps(Material&, uint32_t width, uint32_t height, SmartReference<Image> targets[8])
{
    for (uint32_t t = 0; t < 8; ++t) {
        targets[t] = Image::create(ImageDesc(width, height, ImageFormat::BGRA8), "blank map");
        if (!targets[t])
            return false;
        std::memset(targets[t]->getData(), 0, size_t(width) * height * 4);
    }
    return true;
}

class ViewerArchiveTest : public ExportSceneTest {
public:
    void SetUp() override
    {
        ExportSceneTest::SetUp();
        ViewerExport::sMaterialMapRenderer = &viewerArchiveBlankMaps;
        Preferences::Global.viewerSigningKeys = folder / "keys.json";
        camera = static_cast<CameraSceneObject*>(scene->findObjectByType(CameraSceneObject::kType));
        ASSERT_NE(camera, nullptr);
    }
    void TearDown() override
    {
        ViewerExport::RenderThumbnailHook = nullptr;
        ViewerExport::sMaterialMapRenderer = &ViewerMaterialMaps::render;
        Preferences::Global.viewerSigningKeys.clear();
        ExportSceneTest::TearDown();
    }
    void makeKeys()
    {
        int status = -1;
        const std::string out = testing::runTool(
            {"/usr/bin/python3", viewerSourceDir() + "/tests/viewer/make_test_keys.py", Preferences::Global.viewerSigningKeys},
            &status);
        ASSERT_EQ(status, 0) << out;
    }
    ViewerExport::Options options(const char* name)
    {
        ViewerExport::Options o;
        o.scene = scene.get();
        o.cameraID = camera->id;
        o.path = folder / name;
        return o;
    }
    // The shared helper sets sub-meshes up before they have their mesh parent; set them
    // again so the scene lists their renderables (and its bounds see them), as a loaded
    // scene does.
    MeshSceneObject* listedMeshObject(SceneObject* parent, const char* name, const SmartReference<Mesh>& mesh,
                                      const std::vector<SmartReference<Material>>& materials, uint32_t each = 0)
    {
        MeshSceneObject* object = meshObject(parent, name, mesh, materials, each);
        for (const SmartReference<SceneObject>& child : object->children) {
            if (child->getType() != SubMeshSceneObject::kType)
                continue;
            SubMeshSceneObject* sub = static_cast<SubMeshSceneObject*>(child.get());
            const SubMeshIndexRange range = sub->getIndexRange();
            sub->setSubMesh(SmartReference<Material>(sub->getMaterial()), range.firstIndex, range.indexCount,
                            range.firstWireframeIndex, range.wireframeIndexCount);
        }
        return object;
    }
    CameraSceneObject* addCamera(const char* name)
    {
        SmartReference<CameraSceneObject> c(new CameraSceneObject(scene.get()));
        c->name = name;
        scene->root->addChild(c.get(), false);
        return c.get();
    }
    CameraSceneObject* camera = nullptr;
};

}  // namespace qorv
