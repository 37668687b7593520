// The reference tube (tests/blender/make_tube.py): a tapered tube skinned to two bones
// with a shape key, exported by Blender, imported here and posed at frames 0, 5, 10 and
// 15; its vertices must be Blender's own evaluated vertices there, within 1e-3 of the
// tube's diagonal, under the one fixed map from Blender's world to ours (z up to y up,
// -y forward to z, metres to the file's centimetres). Frame 5 holds the shape before the bend, 10 the bend over the shape,
// 15 the shape alone: shaping must come before skinning.
#include "io/ExternalSceneObject.h"
#include "io/ImportTestSupport.h"
#include "scene/MeshSceneObject.h"
#include "scene/SceneObjectAnimator.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qorv {
namespace {

using testing::ImportTest;

std::string tubeFolder()
{
    const char* source = std::getenv("LANTRIX_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/blender/tube";
}

// Frame -> Blender's evaluated vertices (x, y, z), from tube_frames.txt.
std::map<int, std::vector<float>> tubeBlenderFrames()
{
    std::map<int, std::vector<float>> frames;
    std::ifstream in(tubeFolder() + "/tube_frames.txt");
    std::string line;
    std::vector<float>* current = nullptr;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        if (line.rfind("frame", 0) == 0) {
            std::string word;
            int frame = 0;
            words >> word >> frame;
            current = &frames[frame];
            continue;
        }
        float x = 0, y = 0, z = 0;
        if (current && (words >> x >> y >> z))
            current->insert(current->end(), {x, y, z});
    }
    return frames;
}

// The posed mesh's vertices in the scene's world.
std::vector<float> tubeWorldVertices(const MeshSceneObject& object)
{
    const Mesh& mesh = *object.getMesh();
    const matrix world = object.getWorldTransform();
    std::vector<float> out(size_t(mesh.vertexCount) * 3);
    for (uint32_t v = 0; v < mesh.vertexCount; ++v)
        world.mulPoint3fv(&out[size_t(v) * 3], mesh.attrib(Mesh::AttribPosition) + size_t(v) * mesh.components(0));
    return out;
}

// The largest distance from a point of one set to the nearest point of the other, both
// ways (the import may split vertices, never move them apart).
float tubeSetDistance(const std::vector<float>& a, const std::vector<float>& b)
{
    const auto oneWay = [](const std::vector<float>& from, const std::vector<float>& to) {
        float worst = 0;
        for (size_t i = 0; i < from.size(); i += 3) {
            float best = FLT_MAX;
            for (size_t j = 0; j < to.size(); j += 3) {
                const float dx = from[i] - to[j], dy = from[i + 1] - to[j + 1], dz = from[i + 2] - to[j + 2];
                best = std::min(best, dx * dx + dy * dy + dz * dz);
            }
            worst = std::max(worst, std::sqrt(best));
        }
        return worst;
    };
    return std::max(oneWay(a, b), oneWay(b, a));
}

class FBXTubeReference : public ImportTest {};

SceneObject* tubeDescendant(SceneObject* root, const char* name)
{
    if (!root)
        return nullptr;
    if (SceneObject* c = root->findChild(name))
        return c;
    for (const auto& c : root->children)
        if (SceneObject* found = tubeDescendant(c.get(), name))
            return found;
    return nullptr;
}

// Blender stores each cluster's "Transform" relative to its joint: read as the mesh's
// global at bind, the vertices the Tip bone carries stood at half the tube's height at
// frame 0 and swung on a lever 100 times too long in the bend.
TEST_F(FBXTubeReference, PosedVerticesMatchBlendersAtEveryFrame)
{
    const std::map<int, std::vector<float>> blender = tubeBlenderFrames();
    ASSERT_EQ(blender.size(), 4u);
    SmartReference<ExternalSceneObject> model(new ExternalSceneObject(scene.get()));
    model->fullScene = true;
    ASSERT_TRUE(model->loadModel(tubeFolder() + "/tube.fbx", true));
    auto* tube = static_cast<MeshSceneObject*>(tubeDescendant(model.get(), "Tube"));
    ASSERT_NE(tube, nullptr);
    ASSERT_TRUE(tube->animator);
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    const std::vector<float>& rest = blender.at(0);
    for (size_t i = 0; i < rest.size(); ++i)
        lo[i % 3] = std::min(lo[i % 3], rest[i]), hi[i % 3] = std::max(hi[i % 3], rest[i]);
    const float diagonal = 100.0f * std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                     (hi[2] - lo[2]) * (hi[2] - lo[2]));
    for (const auto& [frame, points] : blender) {
        SCOPED_TRACE(frame);
        tube->animator->setCurrentTime(float(frame) / 24.0f, true);
        const std::vector<float> ours = tubeWorldVertices(*tube);
        // Blender's z up becomes y up, its -y forward our z, and its metres the file's
        // centimetres (the scene unit of this import): (x, y, z) -> 100 (x, z, -y).
        std::vector<float> mapped(points.size());
        for (size_t i = 0; i < points.size(); i += 3) {
            mapped[i] = 100.0f * points[i];
            mapped[i + 1] = 100.0f * points[i + 2];
            mapped[i + 2] = -100.0f * points[i + 1];
        }
        const float distance = tubeSetDistance(ours, mapped);
        EXPECT_LT(distance, 1e-3f * diagonal) << "frame " << frame << ": " << distance << " of a diagonal of " << diagonal;
    }
}

}  // namespace
}  // namespace qorv
