// COLLADA, DXF and 3DS import: files written by `assimp export` (from an OBJ written
// here) and DXF text written here, read through the model loader and compared with what
// `assimp info` reports of the same file (triangles, bounds, material names); units;
// damaged files.
#include "core/FileSystem.h"
#include "geometry/Mesh.h"
#include "io/ImportTestSupport.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "render/Light.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/LightSceneObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>

namespace qorv {
namespace {

using testing::ImportTest;

constexpr const char* kAssimp = "/usr/bin/assimp";
constexpr double kPi = 3.14159265358979323846;

// Two objects: a box of six quads in two materials, and a triangle of a third material
// moved away from it.
const char* kSourceObj = "mtllib scene.mtl\n"
                         "o Box\n"
                         "v 0 0 0\nv 2 0 0\nv 2 3 0\nv 0 3 0\nv 0 0 5\nv 2 0 5\nv 2 3 5\nv 0 3 5\n"
                         "usemtl Red\nf 1 2 3 4\nf 5 8 7 6\n"
                         "usemtl Blue\nf 1 5 6 2\nf 2 6 7 3\nf 3 7 8 4\nf 4 8 5 1\n"
                         "o Wing\n"
                         "v 10 1 1\nv 12 1 1\nv 10 4 2\n"
                         "usemtl Green\nf 9 10 11\n";
const char* kSourceMtl = "newmtl Red\nKd 1 0 0\nnewmtl Blue\nKd 0 0 1\nnewmtl Green\nKd 0 1 0\n";

// A DXF drawing: a quad on layer "Roof" and a triangle on layer "Wall" (3DFACE with its
// fourth corner repeated), Z up.
std::string dxfFace(const char* layer, const float (&p)[4][3])
{
    std::ostringstream out;
    out << "0\n3DFACE\n8\n" << layer << "\n";
    for (int corner = 0; corner < 4; ++corner)
        for (int axis = 0; axis < 3; ++axis)
            out << 10 * (axis + 1) + corner << "\n" << p[corner][axis] << "\n";
    return out.str();
}

std::string dxfDrawing()
{
    const float roof[4][3] = {{0, 0, 0}, {4, 0, 0}, {4, 2, 1}, {0, 2, 1}};
    const float wall[4][3] = {{0, 0, 0}, {4, 0, 0}, {4, 0, 3}, {4, 0, 3}};
    return "0\nSECTION\n2\nENTITIES\n" + dxfFace("Roof", roof) + dxfFace("Wall", wall) + "0\nENDSEC\n0\nEOF\n";
}

// What `assimp info` reports of a file.
struct Reference {
    uint64_t faces = 0;
    float min[3] = {}, max[3] = {};
    std::set<std::string> materials;
};

bool readInfo(const std::string& text, Reference& out)
{
    std::istringstream in(text);
    bool inMaterials = false, haveBounds = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Faces:", 0) == 0)
            out.faces = std::stoull(line.substr(6));
        else if (line.rfind("Minimum point", 0) == 0)
            haveBounds = std::sscanf(line.c_str(), "Minimum point (%f %f %f)", &out.min[0], &out.min[1], &out.min[2]) == 3;
        else if (line.rfind("Maximum point", 0) == 0)
            haveBounds = haveBounds &&
                         std::sscanf(line.c_str(), "Maximum point (%f %f %f)", &out.max[0], &out.max[1], &out.max[2]) == 3;
        else if (line.rfind("Named Materials:", 0) == 0)
            inMaterials = true;
        else if (inMaterials && line.rfind("    '", 0) == 0) {
            const std::string name = line.substr(5, line.find('\'', 5) - 5);
            out.materials.insert(name == "DefaultMaterial" ? "Default" : name);
        } else if (inMaterials && !line.empty() && line[0] != ' ')
            inMaterials = false;
    }
    return haveBounds && out.faces > 0;
}

struct Imported {
    uint64_t triangles = 0;
    float min[3] = {INFINITY, INFINITY, INFINITY}, max[3] = {-INFINITY, -INFINITY, -INFINITY};
    std::set<std::string> materials;
    std::vector<std::string> names;
};

Imported measure(const SmartReference<SceneObject>& root)
{
    Imported out;
    for (MeshSceneObject* object : ImportTest::allMeshes(root.get())) {
        const Mesh& mesh = *object->getMesh();
        out.names.push_back(object->name);
        out.triangles += mesh.triangleCount();
        const matrix world = object->getWorldTransform();
        for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
            float p[3];
            world.mulPoint3fv(p, mesh.attrib(Mesh::AttribPosition) + 3ull * v);
            for (int k = 0; k < 3; ++k)
                out.min[k] = std::min(out.min[k], p[k]), out.max[k] = std::max(out.max[k], p[k]);
        }
        for (SubMeshSceneObject* sub : ImportTest::subMeshes(object))
            out.materials.insert(sub->name);
    }
    return out;
}

class ExchangeTest : public ImportTest {
public:
    void SetUp() override
    {
        ImportTest::SetUp();
        params.sceneUnit = params.fileUnit = 2;  // metres in, metres out: the file's numbers
        params.loadMaterials = true;
    }
    // The file written by `assimp export` from the source OBJ, or empty (test skipped).
    std::string exported(const char* extension)
    {
        write("scene.obj", kSourceObj);
        write("scene.mtl", kSourceMtl);
        const std::string out = folder / (std::string("scene.") + extension);
        if (runPeer({kAssimp, "export", folder / "scene.obj", out}).empty() && !FileSystem::fileExists(out.c_str()))
            return {};
        return out;
    }
};

// Each format against the library's own report of the same file: the triangle count,
// the bounds after the axis conversion and the material names; the OBJ's object names
// reach the mesh objects.
TEST_F(ExchangeTest, FilesMatchTheReferenceReport)
{
    if (!havePeer(kAssimp))
        GTEST_SKIP() << "assimp-utils is not installed";
    struct Case {
        const char* extension;
        std::string path;
        std::vector<std::string> names;  // mesh objects expected, in order
    };
    const std::string dxf = write("drawing.dxf", dxfDrawing());
    const Case cases[] = {
        {"dae", exported("dae"), {"Box", "Wing"}},
        {"3ds", exported("3ds"), {}},
        {"dxf", dxf, {"Roof", "Wall"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        ASSERT_FALSE(c.path.empty()) << "assimp export failed";
        Reference reference;
        ASSERT_TRUE(readInfo(runPeer({kAssimp, "info", c.path}), reference));
        testing::LogMark log;
        SmartReference<SceneObject> root = ModelLoader::readFile(c.path.c_str(), params);
        ASSERT_TRUE(root) << log.text();
        EXPECT_EQ(root->getType(), GroupSceneObject::kType);
        const Imported got = measure(root);
        EXPECT_EQ(got.triangles, reference.faces);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(got.min[k], reference.min[k], 1e-4) << k;
            EXPECT_NEAR(got.max[k], reference.max[k], 1e-4) << k;
        }
        EXPECT_EQ(got.materials, reference.materials);
        if (!c.names.empty()) {
            EXPECT_EQ(got.names, c.names);
        }
        for (const std::string& name : got.materials)
            EXPECT_TRUE(scene->materials.get(name.c_str())) << name;
    }
}

// The materials of a COLLADA file come in with their colours, as an FBX file's would;
// without material import they are found or made from the template by name.
TEST_F(ExchangeTest, MaterialsCarryTheirColours)
{
    if (!havePeer(kAssimp))
        GTEST_SKIP() << "assimp-utils is not installed";
    const std::string path = exported("dae");
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(ModelLoader::readFile(path.c_str(), params));
    ASSERT_TRUE(scene->materials.get("Red"));
    const std::string text = scene->materials.get("Red")->toString();
    EXPECT_NE(text.find("SRAlbedoMap"), std::string::npos) << text;
    EXPECT_NE(text.find("    Color = 1 0 0\n"), std::string::npos) << text;

    scene->materials.clearCache();
    params.loadMaterials = false;
    ASSERT_TRUE(ModelLoader::readFile(path.c_str(), params));
    ASSERT_TRUE(scene->materials.get("Red"));
    const std::string plain = scene->materials.get("Red")->toString();
    EXPECT_EQ(plain.find("    Color = 1 0 0\n"), std::string::npos) << plain;
}

// A COLLADA file in centimetres turned Z up: the axes are converted, and the numbers
// are read in the unit the file declares or in the import unit, as asked; objects
// carry no unit scale.
TEST_F(ExchangeTest, ColladaUnitsAndAxes)
{
    if (!havePeer(kAssimp))
        GTEST_SKIP() << "assimp-utils is not installed";
    std::string text = runPeer({"/bin/cat", exported("dae")});
    ASSERT_FALSE(text.empty());
    const size_t unit = text.find("<unit name=\"meter\" meter=\"1\" />");
    const size_t up = text.find("<up_axis>Y_UP</up_axis>");
    ASSERT_NE(unit, std::string::npos);
    ASSERT_NE(up, std::string::npos);
    text.replace(up, 23, "<up_axis>Z_UP</up_axis>");
    text.replace(unit, 31, "<unit name=\"centimeter\" meter=\"0.01\" />");
    const std::string path = write("cm.dae", text);
    struct Case {
        bool useFileUnits;
        uint32_t fileUnit, sceneUnit;
        float factor;
    } cases[] = {
        {true, 2, 2, 0.01f},   // declared centimetres into a metre scene
        {true, 1, 0, 10.0f},   // declared centimetres into a millimetre scene
        {false, 2, 2, 1.0f},   // the numbers taken as metres
        {false, 0, 1, 0.1f},   // the numbers taken as millimetres into centimetres
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.factor));
        params.useFileUnits = c.useFileUnits;
        params.fileUnit = c.fileUnit;
        params.sceneUnit = c.sceneUnit;
        SmartReference<SceneObject> root = ModelLoader::readFile(path.c_str(), params);
        ASSERT_TRUE(root);
        const Imported got = measure(root);
        // Z up: the box's (2, 3, 5) corner becomes (2, 5, -3) in Y-up axes.
        EXPECT_NEAR(got.min[0], 0.0f, 1e-4);
        EXPECT_NEAR(got.max[0], 12.0f * c.factor, 1e-3f * c.factor);
        EXPECT_NEAR(got.max[1], 5.0f * c.factor, 1e-3f * c.factor);
        EXPECT_NEAR(got.min[2], -4.0f * c.factor, 1e-3f * c.factor);
        for (MeshSceneObject* object : allMeshes(root.get())) {
            const matrix world = object->getWorldTransform();
            for (int axis = 0; axis < 3; ++axis) {
                const float length = std::sqrt(world.m[axis * 4] * world.m[axis * 4] +
                                               world.m[axis * 4 + 1] * world.m[axis * 4 + 1] +
                                               world.m[axis * 4 + 2] * world.m[axis * 4 + 2]);
                EXPECT_NEAR(length, 1.0f, 1e-5) << object->name;
            }
        }
    }
}

// Cut, bit-flipped and emptied files of the three formats: each read gives null with a
// reason, or a tree whose meshes index only their own vertices.
TEST_F(ExchangeTest, DamagedFiles)
{
    if (!havePeer(kAssimp))
        GTEST_SKIP() << "assimp-utils is not installed";
    struct Source {
        const char* name;
        std::string bytes;
    };
    const std::string dae = runPeer({"/bin/cat", exported("dae")});
    const std::string threeDs = runPeer({"/bin/cat", folder / "scene.3ds"}).empty()
                                    ? runPeer({"/bin/cat", exported("3ds")})
                                    : runPeer({"/bin/cat", folder / "scene.3ds"});
    ASSERT_FALSE(dae.empty());
    ASSERT_FALSE(threeDs.empty());
    const Source sources[] = {{"d.dae", dae}, {"d.3ds", threeDs}, {"d.dxf", dxfDrawing()}};
    auto check = [&](const char* name, const std::string& bytes) {
        std::string error;
        SmartReference<SceneObject> root = ModelLoader::readFile(write(name, bytes).c_str(), params, &error);
        if (!root) {
            EXPECT_FALSE(error.empty()) << name;
            return;
        }
        EXPECT_FALSE(allMeshes(root.get()).empty()) << name;
        expectIndicesInside(root.get(), name);
    };
    const char* quiet[] = {"test", "-log-none"};
    Log::boot(2, quiet);
    for (const Source& s : sources) {
        check(s.name, "");
        for (size_t cut : {size_t(1), s.bytes.size() / 4, s.bytes.size() / 2, s.bytes.size() - 1})
            check(s.name, s.bytes.substr(0, cut));
        // Bytes flipped at 16 places spread over the file.
        for (size_t at = 0; at < s.bytes.size(); at += std::max<size_t>(s.bytes.size() / 16, 1))
            for (uint8_t mask : {0x01, 0xFF}) {
                std::string flipped = s.bytes;
                flipped[at] = char(flipped[at] ^ mask);
                check(s.name, flipped);
            }
    }
    const char* loud[] = {"test", "-log-all"};
    Log::boot(2, loud);
}

// A COLLADA scene in centimetres, Z up, with a triangle (the library refuses a scene
// without geometry), a camera and a point, a spot and a directional light, each on its
// own node; the camera, spot and directional numbers are
// filled in so that damaged values can be written.
struct CameraAndLights {
    std::string xfov = "60", aspect = "1.5", falloff = "40", pointColor = "2 1 0.5", cameraAt = "100 200 300";
    std::string text() const
    {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
               "<asset><unit name=\"centimeter\" meter=\"0.01\"/><up_axis>Z_UP</up_axis></asset>\n"
               "<library_cameras><camera id=\"cam\" name=\"cam\"><optics><technique_common><perspective>"
               "<xfov>" + xfov + "</xfov><aspect_ratio>" + aspect + "</aspect_ratio><znear>1</znear><zfar>500</zfar>"
               "</perspective></technique_common></optics></camera></library_cameras>\n"
               "<library_lights>"
               "<light id=\"point\" name=\"point\"><technique_common><point><color>" + pointColor +
               "</color></point></technique_common></light>"
               "<light id=\"spot\" name=\"spot\"><technique_common><spot><color>1 1 1</color>"
               "<falloff_angle>" + falloff + "</falloff_angle></spot></technique_common></light>"
               "<light id=\"sun\" name=\"sun\"><technique_common><directional><color>0.5 0.25 0.5</color>"
               "</directional></technique_common></light></library_lights>\n"
               "<library_geometries><geometry id=\"tri\" name=\"tri\"><mesh>"
               "<source id=\"p\"><float_array id=\"pa\" count=\"9\">0 0 0 1 0 0 0 1 0</float_array>"
               "<technique_common><accessor source=\"#pa\" count=\"3\" stride=\"3\"><param name=\"X\" type=\"float\"/>"
               "<param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common>"
               "</source><vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>"
               "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p>"
               "</triangles></mesh></geometry></library_geometries>\n"
               "<library_visual_scenes><visual_scene id=\"Scene\" name=\"Scene\">\n"
               "<node id=\"Tri\" name=\"Tri\"><instance_geometry url=\"#tri\"/></node>\n"
               "<node id=\"Shot\" name=\"Shot\"><translate>" + cameraAt + "</translate>"
               "<instance_camera url=\"#cam\"/></node>\n"
               "<node id=\"Bulb\" name=\"Bulb\"><translate>0 0 50</translate><instance_light url=\"#point\"/></node>\n"
               "<node id=\"Cone\" name=\"Cone\"><translate>10 0 0</translate><rotate>1 0 0 90</rotate>"
               "<instance_light url=\"#spot\"/></node>\n"
               "<node id=\"Sun\" name=\"Sun\"><instance_light url=\"#sun\"/></node>\n"
               "</visual_scene></library_visual_scenes>\n"
               "<scene><instance_visual_scene url=\"#Scene\"/></scene>\n</COLLADA>\n";
    }
};

SceneObject* childNamed(const SmartReference<SceneObject>& root, const char* name)
{
    for (const auto& c : root->children)
        if (c->name == name)
            return c.get();
    return nullptr;
}

// Column `axis` of the object's world transform.
std::vector<float> worldAxis(SceneObject* object, int axis)
{
    const matrix w = object->getWorldTransform();
    return {w.m[axis * 4], w.m[axis * 4 + 1], w.m[axis * 4 + 2]};
}

void expectNear(const std::vector<float>& got, const std::vector<float>& want, float tolerance, const char* what)
{
    for (size_t k = 0; k < want.size(); ++k)
        EXPECT_NEAR(got[k], want[k], tolerance) << what << " [" << k << "]";
}

// Cameras and lights come in as the FBX reader makes them: of their kind, at their
// nodes in Y-up axes and scene units, looking down their -Z, with the field of view,
// colour, brightness and cone the file gives; none when not asked for.
TEST_F(ExchangeTest, CamerasAndLightsTakeTheirNodesPlaces)
{
    params.useFileUnits = true;  // centimetres into a metre scene
    const std::string path = write("lights.dae", CameraAndLights().text());
    testing::LogMark log;
    SmartReference<SceneObject> root = ModelLoader::readFile(path.c_str(), params);
    ASSERT_TRUE(root) << log.text();

    auto* camera = static_cast<CameraSceneObject*>(childNamed(root, "Shot"));
    ASSERT_TRUE(camera) << log.text();
    ASSERT_EQ(camera->getType(), CameraSceneObject::kType);
    // Z up (100, 200, 300) cm is (1, 3, -2) m in Y-up axes; the camera looked down the
    // file's -Z, which is -Y here.
    expectNear(worldAxis(camera, 3), {1.0f, 3.0f, -2.0f}, 1e-4f, "camera position");
    expectNear(worldAxis(camera, 2), {0.0f, 1.0f, 0.0f}, 1e-5f, "camera z axis");
    // 60 degrees across at 1.5 wide per high.
    const float vertical = float(2.0 * std::atan(std::tan(30.0 * kPi / 180.0) / 1.5) * 180.0 / kPi);
    EXPECT_NEAR(camera->fieldOfView, vertical, 1e-3f);

    struct Expected {
        const char* name;
        uint32_t type;
        std::vector<float> position, shines, color;
    } lights[] = {
        {"Bulb", Light::Omni, {0.0f, 0.5f, 0.0f}, {}, {1.0f, 0.5f, 0.25f}},
        {"Cone", Light::Spot, {0.1f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {1.0f, 1.0f, 1.0f}},
        {"Sun", Light::Directional, {0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {1.0f, 0.5f, 1.0f}},
    };
    for (const Expected& e : lights) {
        SCOPED_TRACE(e.name);
        auto* object = static_cast<LightSceneObject*>(childNamed(root, e.name));
        ASSERT_TRUE(object);
        ASSERT_EQ(object->getType(), LightSceneObject::kType);
        const Light& light = object->getLight();
        EXPECT_EQ(light.type, e.type);
        expectNear(worldAxis(object, 3), e.position, 1e-4f, "position");
        if (!e.shines.empty()) {
            const std::vector<float> z = worldAxis(object, 2);
            expectNear({-z[0], -z[1], -z[2]}, e.shines, 1e-5f, "direction");
        }
        expectNear({light.color[0], light.color[1], light.color[2]}, e.color, 1e-5f, "colour");
    }
    const Light& point = static_cast<LightSceneObject*>(childNamed(root, "Bulb"))->getLight();
    const Light& spot = static_cast<LightSceneObject*>(childNamed(root, "Cone"))->getLight();
    const Light& sun = static_cast<LightSceneObject*>(childNamed(root, "Sun"))->getLight();
    // Intensity 2 (the brightest channel) with the FBX reader's falloff for a metre scene.
    EXPECT_NEAR(point.brightness, 2.0f * 0.5f * 25.0f * 25.0f * 34.0f, 1e-2f);
    EXPECT_NEAR(sun.brightness, 0.5f, 1e-6f);
    EXPECT_NEAR(spot.spotAngle, 40.0f, 1e-3f);

    params.loadCameras = params.loadLights = false;
    root = ModelLoader::readFile(path.c_str(), params);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->children.size(), 1u);
    EXPECT_EQ(root->children[0]->getType(), MeshSceneObject::kType);
}

// Numbers that are no angle, colour or place: the file is refused with a reason, or the
// value is clamped or left at the object's own with a log line naming it; nothing that
// is not finite reaches an object.
TEST_F(ExchangeTest, DamagedCameraAndLightNumbers)
{
    struct Case {
        const char* what;
        CameraAndLights file;
        const char* logged;  // expected in the log when the file reads
    };
    auto with = [](auto change) {
        CameraAndLights f;
        change(f);
        return f;
    };
    const Case cases[] = {
        {"fov nan", with([](CameraAndLights& f) { f.xfov = "nan"; }), "camera Shot has no valid field of view"},
        {"fov negative", with([](CameraAndLights& f) { f.xfov = "-30"; }), "camera Shot has no valid field of view"},
        {"fov too wide", with([](CameraAndLights& f) { f.xfov = "179"; f.aspect = "0.5"; }), "is out of range"},
        {"aspect negative", with([](CameraAndLights& f) { f.aspect = "-2"; }), "Shot has no valid field of view"},
        {"cone negative", with([](CameraAndLights& f) { f.falloff = "-40"; }), "Cone has no valid cone angle"},
        {"cone nan", with([](CameraAndLights& f) { f.falloff = "nan"; }), "Cone has no valid cone angle"},
        {"colour nan", with([](CameraAndLights& f) { f.pointColor = "nan 1 1"; }), "Bulb has no valid colour"},
        {"colour negative", with([](CameraAndLights& f) { f.pointColor = "1 -1 1"; }), "Bulb has no valid colour"},
        {"place nan", with([](CameraAndLights& f) { f.cameraAt = "nan 0 0"; }), "its camera is left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::LogMark log;
        std::string error;
        SmartReference<SceneObject> root =
            ModelLoader::readFile(write("damaged.dae", c.file.text()).c_str(), params, &error);
        if (!root) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
        for (const auto& child : root->children) {
            const matrix w = child->getWorldTransform();
            for (int e = 0; e < 16; ++e)
                EXPECT_TRUE(std::isfinite(w.m[e])) << child->name;
            if (child->getType() == CameraSceneObject::kType) {
                const float fov = static_cast<CameraSceneObject*>(child.get())->fieldOfView;
                EXPECT_TRUE(fov >= 0.1f && fov <= 150.0f) << fov;
            }
            if (child->getType() == LightSceneObject::kType) {
                const Light& light = static_cast<LightSceneObject*>(child.get())->getLight();
                EXPECT_TRUE(light.spotAngle > 0.0f && light.spotAngle < 180.0f) << light.spotAngle;
                EXPECT_TRUE(std::isfinite(light.brightness) && light.brightness >= 0.0f) << light.brightness;
                for (float v : light.color)
                    EXPECT_TRUE(std::isfinite(v) && v >= 0.0f) << v;
            }
        }
    }
}

}  // namespace
}  // namespace qorv
