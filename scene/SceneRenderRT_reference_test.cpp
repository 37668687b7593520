// The path tracer against an independent renderer's picture of the same scene: a
// Lambertian sphere of radius 1 (albedo 0.5) resting on a 10 x 10 plane (albedo 0.5)
// under a uniform sky of radiance 1, no lights, 16 bounces, seen straight down through
// an orthographic camera over x, z in [-4, 4] at 128 x 128. The reference is rendered
// by Blender's Cycles (`blender -b -P`, a box pixel filter like the tracer's jitter, no
// denoising, no clamping) into a Radiance HDR file that this test reads back (its
// shared-exponent texels keep grey to about 0.4 %, well inside the bounds below);
// without Blender on
// PATH the test is skipped. The scene is symmetric about the sphere's axis, so neither
// picture's orientation matters:
// - the radial profile (the mean over rings of pixels around the sphere's axis) at
//   256 samples lies within 2 % of the reference's (at 1024), ring by ring: the rings
//   average enough pixels that the worst ring's 0.4 % stays the same at 1024 samples
//   and 256, four times dearer;
// - the tracer converges to the reference: its RMSE to it falls by 2 +- 0.4 from 16 to
//   64 samples (noise halves when the samples quadruple; a bias would flatten it).
// Kept out of the validation run: it takes far more samples than the device tests.

#include "scene/SceneRenderRT.h"

#include "core/ChildProcess.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "render/DenoiseBackend.h"
#include "render/FrameBacking.h"
#include "render/PassTestSupport.h"
#include "render/RenderState.h"
#include "render/SceneRenderTypes.h"
#include "render/SkyBoxResource.h"
#include "render/TraceBackend.h"
#include "rux/src/Render.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/TopDownSceneTestSupport.h"
#include "scene/TopDownTracedGpuTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace qorv;

namespace {

constexpr uint32_t kSize = 128;

// The reference renderer's side: builds the scene and writes a Radiance HDR picture.
// Arguments after "--": output path, samples, picture size.
const char* const kReferenceScript = R"(import sys
import bpy

args = sys.argv[sys.argv.index("--") + 1:]
out, samples, size = args[0], int(args[1]), int(args[2])
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
scene.render.engine = "CYCLES"
c = scene.cycles
c.device = "CPU"
c.samples = samples
c.use_adaptive_sampling = False
c.use_denoising = False
c.max_bounces = c.diffuse_bounces = 16
c.glossy_bounces = c.transmission_bounces = c.volume_bounces = c.transparent_max_bounces = 0
c.sample_clamp_direct = c.sample_clamp_indirect = 0.0
c.pixel_filter_type = "BOX"
c.filter_width = 1.0
c.seed = 7
scene.render.resolution_x = scene.render.resolution_y = size
scene.render.resolution_percentage = 100
scene.view_settings.view_transform = "Standard"
scene.render.image_settings.file_format = "HDR"
scene.render.image_settings.color_mode = "RGB"
world = bpy.data.worlds.new("sky")
world.use_nodes = True
background = world.node_tree.nodes["Background"]
background.inputs[0].default_value = (1.0, 1.0, 1.0, 1.0)
background.inputs[1].default_value = 1.0
scene.world = world
grey = bpy.data.materials.new("grey")
grey.use_nodes = True
nodes = grey.node_tree.nodes
for n in list(nodes):
    if n.type != "OUTPUT_MATERIAL":
        nodes.remove(n)
diffuse = nodes.new("ShaderNodeBsdfDiffuse")
diffuse.inputs[0].default_value = (0.5, 0.5, 0.5, 1.0)
grey.node_tree.links.new(diffuse.outputs[0], nodes["Material Output"].inputs[0])
bpy.ops.mesh.primitive_plane_add(size=10.0, location=(0.0, 0.0, 0.0))
bpy.context.object.data.materials.append(grey)
bpy.ops.mesh.primitive_uv_sphere_add(segments=128, ring_count=64, radius=1.0, location=(0.0, 0.0, 1.0))
bpy.ops.object.shade_smooth()
bpy.context.object.data.materials.append(grey)
lens = bpy.data.cameras.new("top")
lens.type = "ORTHO"
lens.ortho_scale = 8.0
lens.clip_end = 100.0
camera = bpy.data.objects.new("top", lens)
camera.location = (0.0, 0.0, 5.0)
scene.collection.objects.link(camera)
scene.camera = camera
scene.render.filepath = out
bpy.ops.render.render(write_still=True)
)";

// Whether a program named `name` is on PATH.
bool onPath(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string folder = rest.substr(0, colon);
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        const std::string file = (folder.empty() ? "." : folder) + "/" + name;
        if (std::ifstream(file).good())
            return true;
    }
    return false;
}

class PathTracerReferenceTest : public qorv::testing::TopDownTracedGpuTest {
protected:
    void prepare() override
    {
        prepareTopDown("path tracer reference sky", kSize);
        options.renderer = 2;
        options.raytraceReflectionBounceCount = 16;
        options.raytraceAccumFrameCount = 4096;
        options.denoise.rayTraceDenoiseMode = 0;
        desc.denoiseBackend = DenoiseBackend::create(DenoiseBackend::CPU);
    }
    void TearDown() override
    {
        renderer = nullptr;
        qorv::testing::TopDownTracedGpuTest::TearDown();
    }
    SmartReference<Material> lambert(float albedo)
    {
        SmartReference<Material> material(new Material());
        bool changed = false;
        material->setSubroutine("Albedo", 2, &changed, false);
        const float c[3] = {albedo, albedo, albedo};
        EXPECT_TRUE(material->getSubroutine(2) && material->getSubroutine(2)->setValueColor("Color", c, 0));
        return material;
    }
    // The running mean's red channel once `samples` samples are in.
    std::vector<double> accumulatedTo(uint64_t samples)
    {
        if (!renderer) {
            renderer = SmartReference<SceneRenderer>(SceneRenderRT::createInstance(desc));
            renderer->update(*scene, options);
            EXPECT_TRUE(renderer->resizeBuffers(options));
        }
        // Each frame is submitted and waited for, as the program's frame loop does, so
        // the constant rings and the driver's copies of them stay a frame's worth.
        while (renderer->getAccumulatedSamples() < samples) {
            renderer->render(*scene, options,
                             float(std::min<uint64_t>(16, samples - renderer->getAccumulatedSamples())));
            rux::Render::finish();
        }
        const std::vector<uint16_t> half =
            passtest::readBack<uint16_t>(renderer->getBacking()->mainOutput, kSize, kSize, 4);
        std::vector<double> red(size_t(kSize) * kSize);
        for (size_t k = 0; k < red.size(); ++k)
            red[k] = fromHalf(half[k * 4]);
        return red;
    }
    static double fromHalf(uint16_t h)
    {
        const int exponent = (h >> 10) & 31, mantissa = h & 1023;
        const double sign = (h & 0x8000) ? -1.0 : 1.0;
        if (exponent == 31)
            return mantissa ? NAN : sign * INFINITY;
        if (exponent == 0)
            return sign * std::ldexp(double(mantissa), -24);
        return sign * std::ldexp(double(mantissa | 1024), exponent - 25);
    }

    SmartReference<SceneRenderer> renderer;
};

// Distance of pixel (row, x)'s centre from the sphere's axis, in world units.
double axisDistance(uint32_t row, uint32_t x)
{
    const double pixel = 8.0 / kSize;
    return std::hypot(-4.0 + (x + 0.5) * pixel, -4.0 + (row + 0.5) * pixel);
}

TEST_F(PathTracerReferenceTest, SphereOnAPlaneMatchesTheReferenceRenderer)
{
    if (!onPath("blender"))
        GTEST_SKIP() << "Blender is not installed: no reference picture";
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    const std::string script = std::string(home) + "/pt_reference.py";
    const std::string picture = std::string(home) + "/pt_sphere_plane_reference.hdr";
    {
        std::ofstream out(script);
        out << kReferenceScript;
        ASSERT_TRUE(out.good());
    }
    std::string output;
    int status = -1;
    ASSERT_TRUE(ChildProcess::run({"blender", "-b", "--factory-startup", "-noaudio", "-P", script, "--", picture,
                                   "1024", std::to_string(kSize)},
                                  output, status));
    ASSERT_EQ(status, 0) << output;
    SmartReference<Image> image = ImageLoader::readFile(picture.c_str());
    ASSERT_TRUE(image) << output;
    ASSERT_EQ(image->getDesc().width, kSize);
    ASSERT_EQ(image->getDesc().height, kSize);
    ASSERT_EQ(image->getDesc().format, ImageFormat::RGBA_FLOAT32);
    // Grey: the mean of the colour channels, whatever their order.
    std::vector<double> reference(size_t(kSize) * kSize);
    const float* texels = reinterpret_cast<const float*>(image->getData());
    for (size_t k = 0; k < reference.size(); ++k)
        reference[k] = (double(texels[k * 4]) + texels[k * 4 + 1] + texels[k * 4 + 2]) / 3.0;
    image = nullptr;

    objects.push_back(qorv::testing::addTopDownObject(*scene, qorv::testing::topDownPlane(false), "Plane", lambert(0.5f)));
    objects.push_back(qorv::testing::addTopDownObject(*scene, qorv::testing::topDownSphere(), "Sphere", lambert(0.5f)));
    scene->update();
    ASSERT_TRUE(scene->updateRayTracing(false, false));

    const auto rmse = [&](const std::vector<double>& p) {
        double sum = 0.0;
        for (size_t k = 0; k < p.size(); ++k)
            sum += (p[k] - reference[k]) * (p[k] - reference[k]);
        return std::sqrt(sum / double(p.size()));
    };
    const double at16 = rmse(accumulatedTo(16)), at64 = rmse(accumulatedTo(64));
    EXPECT_NEAR(at16 / at64, 2.0, 0.4) << "RMSE " << at16 << " at 16 samples, " << at64 << " at 64";
    const std::vector<double> ours = accumulatedTo(256);
    {
        std::vector<float> rgba(ours.size() * 4, 1.0f);
        for (size_t i = 0; i < ours.size(); ++i)
            rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = float(ours[i]);
        passtest::writeJudgedImage(rgba, kSize, kSize, "pt_sphere_plane");
    }

    // Rings 0.2 wide; the ring across the sphere's outline mixes sphere and plane
    // pixels by each renderer's tessellation of the sphere and is left out.
    constexpr int kRings = 20;
    double sums[2][kRings] = {}, counts[kRings] = {};
    for (uint32_t row = 0; row < kSize; ++row)
        for (uint32_t x = 0; x < kSize; ++x) {
            const double d = axisDistance(row, x);
            const int ring = int(d / 0.2);
            if (ring >= kRings || std::fabs(d - 1.0) < 0.1)
                continue;
            sums[0][ring] += ours[size_t(row) * kSize + x];
            sums[1][ring] += reference[size_t(row) * kSize + x];
            counts[ring] += 1.0;
        }
    for (int ring = 0; ring < kRings; ++ring) {
        if (counts[ring] < 1.0)
            continue;
        const double a = sums[0][ring] / counts[ring], b = sums[1][ring] / counts[ring];
        EXPECT_NEAR(a, b, 0.02 * b) << "ring " << ring * 0.2 << " to " << (ring + 1) * 0.2;
    }
}

}  // namespace
