// The web viewer archive writer without a device (material maps blank, no thumbnail or
// sky picture), written into memory.
//
// viewerArchiveGrid/A: one 1 M-triangle grid (708 x 708 quads) in 20 sub-meshes with 20
// materials, the whole archive; A = 1 with animation (the 300-frame range posed once for
// the boxes, the export clip built, one key-frame entry per element). Counters:
// triangles per second, the archive's size and the process's peak resident memory
// (VmHWM, which includes the scene itself).
//
// viewerArchiveSteps/A: the same scene (A as above), the meshes, materials and animation
// steps timed apart (milliseconds as counters).
//
// viewerKeyFrames/N: N cubes, each with its translation keyed at both ends of the 300
// frame range: the export clip's key frames and every element's buffer. Counter:
// elements per second.
//
// On the device (lavapipe in CI; skipped without one), over a 64 x 64 grid in the
// default scene: viewerThumbnail/H, the thumbnail entry (H = 0: 768 x 400, 1: 2560 x
// 1440) through the final renderer as the program wires it; viewerMaterialBake/S, one
// material's eight flat maps at S x S.

#include "bench/BenchEditor.h"

#include "anim/AnimatedPropertySet.h"
#include "anim/Timeline.h"
#include "core/Stream.h"
#include "geometry/Mesh.h"
#include "geometry/MeshTestShapes.h"
#include "image/Image.h"
#include "io/viewer/AnimatedSceneExport.h"
#include "io/viewer/ViewerExport.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "io/viewer/ViewerMaterialMaps.h"
#include "render/final/FinalRender.h"
#include "rux/src/RenderDevice.h"
#include "scene/RenderSceneObject.h"
#include "scene/SceneTestSupport.h"

#include <memory>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using namespace qorv;

// At 708 quads a side the grid has 2 * 708 * 708 = 1,002,528 triangles, which does not divide
// evenly by the 20 materials below.
constexpr uint32_t kViewerBenchGrid = 708;
constexpr uint32_t kViewerBenchMaterials = 20;

// The figure is a high-water mark of the whole process, in KiB: it never falls, so a later run
// reports at least the peak of the runs before it. The result is 0 when the file can't be opened
// or has no such line.
long viewerBenchPeakKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Counts what it is given and keeps nothing.
class ViewerBenchSink : public Stream {
public:
    bool valid() const override { return true; }
    int64_t read(void*, int64_t) override { return 0; }
    // Reporting all n bytes as written lets the writer carry on as on a real stream, while the
    // cost of storing the archive stays out of the timing.
    int64_t write(const void*, int64_t n) override
    {
        size += n;
        return n;
    }
    int64_t length() const override { return size; }
    // The position is always the end, as the sink only appends; setPosition refuses every seek to
    // match.
    int64_t getPosition() const override { return size; }
    bool setPosition(int64_t) override { return false; }
    int64_t size = 0;
};

// Stands in for the device's map renderer. A failed allocation returns false at once, with the
// targets before it already filled.
bool viewerBenchBlankMaps(Material&, uint32_t width, uint32_t height, SmartReference<Image> targets[8])
{
    for (uint32_t t = 0; t < 8; ++t) {
        targets[t] = Image::create(ImageDesc(width, height, ImageFormat::BGRA8), "blank map");
        if (!targets[t])
            return false;
        // Every byte is cleared, alpha included, at 4 bytes a BGRA8 pixel. The cast comes first so
        // the product is computed in size_t and not in 32 bits.
        std::memset(targets[t]->getData(), 0, size_t(width) * height * 4);
    }
    return true;
}

// The camera hooks below capture nothing and read this pointer when they are called. The scene
// owns the camera, so each benchmark that installs the hook sets the pointer for its own scene
// first and clears the hook before it ends.
CameraSceneObject* sViewerBenchCamera = nullptr;

CameraSceneObject* viewerBenchCamera(Scene& scene)
{
    return static_cast<CameraSceneObject*>(scene.findObjectByType(CameraSceneObject::kType));
}

// Built on the first call and then shared by viewerArchiveGrid and viewerArchiveSteps, so the
// building falls outside their timed loops. A change made to the scene by one run would be seen by
// the next.
Scene& viewerBenchGridScene()
{
    // Declared before the scene so the log is already quiet while the scene is built.
    static bench::QuietLog quiet;
    static SmartReference<Scene> scene = [] {
        SmartReference<Scene> s(new Scene(nullptr, true));
        SmartReference<Mesh> grid = test::makeGrid(kViewerBenchGrid, 100.0f);
        // One constant frame serves every vertex because the grid is flat: normal +Y, tangent +X,
        // bitangent +Z, in the order of the slots below.
        const float frame[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
        const Mesh::AttribSlot attribs[3] = {Mesh::AttribNormal, Mesh::AttribTangent, Mesh::AttribBitangent};
        for (int a = 0; a < 3; ++a) {
            float* values = grid->allocAttrib(attribs[a], 3);
            for (uint32_t v = 0; v < grid->vertexCount; ++v)
                std::memcpy(values + 3ull * v, frame[a], sizeof frame[a]);
        }
        SmartReference<MeshSceneObject> object(new MeshSceneObject(s.get()));
        object->name = "Grid";
        object->setMesh(grid, 0);
        s->addObject(object.get());
        const uint32_t triangles = grid->indexCount / 3;
        for (uint32_t m = 0; m < kViewerBenchMaterials; ++m) {
            const std::string name = "Material " + std::to_string(m);
            SmartReference<Material> material = s->materials.create(name.c_str(), nullptr, true);
            // Multiplying before dividing makes each range start where the one before it ended, so
            // no triangle is lost or drawn twice. Material 1 gets 50126 to 100252 and material 2
            // gets 100252 to 150379, one triangle more; the last range ends at exactly 1,002,528.
            // The largest product, about 20 million, fits in 32 bits.
            const uint32_t first = triangles * m / kViewerBenchMaterials;
            const uint32_t last = triangles * (m + 1) / kViewerBenchMaterials;
            SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(s.get()));
            sub->name = name;
            object->addChild(sub.get(), false);
            // The ranges are in triangles and the sub-mesh takes indices, hence the factor of 3 on
            // both the start and the count.
            sub->setSubMesh(material, 3 * first, 3 * (last - first), 0, 0);
        }
        return s;
    }();
    return *scene;
}

void viewerArchiveGrid(benchmark::State& state)
{
    Scene& scene = viewerBenchGridScene();
    ViewerExport::sMaterialMapRenderer = &viewerBenchBlankMaps;
    sViewerBenchCamera = viewerBenchCamera(scene);
    ViewerExport::CurrentViewportCameraHook = []() { return sViewerBenchCamera; };
    ViewerExport::Options options;
    options.scene = &scene;
    options.cameraID = sViewerBenchCamera ? sViewerBenchCamera->id : 0;
    options.exportAnimations = state.range(0) != 0;
    int64_t size = 0;
    for (auto _ : state) {
        // A new sink each time makes the size that of one archive and not the sum over the
        // iterations.
        ViewerBenchSink sink;
        if (!ViewerExport::write(sink, options)) {
            state.SkipWithError("the export failed");
            // Leaving by break and not by return lets the hook still be cleared below.
            break;
        }
        size = sink.size;
    }
    ViewerExport::CurrentViewportCameraHook = nullptr;
    // The count is that of one iteration; the library multiplies it by the iterations and divides
    // by the time.
    state.counters["triangles/s"] = benchmark::Counter(double(2ull * kViewerBenchGrid * kViewerBenchGrid),
                                                       benchmark::Counter::kIsIterationInvariantRate);
    state.counters["archive MiB"] = double(size) / (1 << 20);
    state.counters["peak MiB"] = double(viewerBenchPeakKiB()) / 1024.0;
}
BENCHMARK(viewerArchiveGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same scene step by step: milliseconds of the meshes, materials and
// animation steps as counters.
void viewerArchiveSteps(benchmark::State& state)
{
    Scene& scene = viewerBenchGridScene();
    ViewerExport::sMaterialMapRenderer = &viewerBenchBlankMaps;
    sViewerBenchCamera = viewerBenchCamera(scene);
    ViewerExport::CurrentViewportCameraHook = []() { return sViewerBenchCamera; };
    ViewerExport::Options options;
    options.scene = &scene;
    options.exportAnimations = state.range(0) != 0;
    double meshes = 0, materials = 0, animation = 0;
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    for (auto _ : state) {
        ViewerBenchSink sink;
        // The steps are called directly here and not through ViewerExport::write, so the scene,
        // camera and scale they work from are filled in by hand.
        ViewerExport::ExportState steps(options, sink);
        steps.scene = &scene;
        steps.camera = sViewerBenchCamera;
        steps.sceneScale = 0.1f;
        // The root object is opened before the first timestamp and closed after the last, so
        // neither call counts towards a step.
        steps.json.beginObject(nullptr, true);
        const Clock::time_point t0 = Clock::now();
        ViewerExport::writeMeshes(steps);
        const Clock::time_point t1 = Clock::now();
        ViewerExport::writeMaterials(steps);
        const Clock::time_point t2 = Clock::now();
        ViewerExport::writeAnimations(steps);
        const Clock::time_point t3 = Clock::now();
        steps.json.end();
        // Checked once after all three steps, before the sums are updated, so a failed iteration
        // adds nothing to them.
        if (steps.failed) {
            state.SkipWithError("a step failed");
            break;
        }
        meshes += ms(t0, t1);
        materials += ms(t1, t2);
        animation += ms(t2, t3);
    }
    ViewerExport::CurrentViewportCameraHook = nullptr;
    // The counters are plain averages per iteration; the fallback to 1 avoids a division by zero.
    const double n = double(state.iterations() ? state.iterations() : 1);
    state.counters["meshes ms"] = meshes / n;
    state.counters["materials ms"] = materials / n;
    state.counters["animation ms"] = animation / n;
}
BENCHMARK(viewerArchiveSteps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// The scene is local and built anew on each call, before the timed loop, which covers preparing
// the exporter, copying the keys, writing the buffers and freeing.
void viewerKeyFrames(benchmark::State& state)
{
    static bench::QuietLog quiet;
    SmartReference<Scene> scene(new Scene(nullptr, true));
    const uint32_t cubes = uint32_t(state.range(0));
    SmartReference<Material> material = scene->materials.create("Cube", nullptr, true);
    for (uint32_t c = 0; c < cubes; ++c) {
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
        object->name = "Cube " + std::to_string(c);
        object->setMesh(test::makeCube24(), 0);
        scene->addObject(object.get());
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
        object->addChild(sub.get(), false);
        // The 24-vertex cube has 12 triangles, so its one sub-mesh covers all 36 indices.
        sub->setSubMesh(material, 0, 36, 0, 0);
        AnimatedProperty* x = object->animator->properties.findAnimatedProperty("Translation X");
        x->sequence.setValueAtFrameIndex(0.0, 0, KeyFrameInterpolationStyle::Linear);
        // Frame 299 is the last of the 300 exported below. Each cube has its own end value: cube 7
        // moves from 0 to 7, while cube 0 has two equal keys and stays put.
        x->sequence.setValueAtFrameIndex(float(c), 299, KeyFrameInterpolationStyle::Linear);
    }
    sViewerBenchCamera = viewerBenchCamera(*scene);
    ViewerExport::CurrentViewportCameraHook = []() { return sViewerBenchCamera; };
    std::vector<ViewerExportMesh> meshes;
    std::map<std::string, SmartReference<Material>> materials{{"Cube", material}};
    uint32_t elements = 0;
    for (auto _ : state) {
        AnimatedSceneViewerExport exporter;
        exporter.prepScene(scene.get(), meshes, materials, 1.0);
        exporter.copyAnimationKeyFrames(0, 300, 10.0f);
        // One buffer serves all elements of an iteration.
        std::vector<uint8_t> buffer;
        for (uint32_t j = 0; j < exporter.numSceneElements(); ++j) {
            exporter.writeObjectPropertiesToBuffer(j, buffer);
            benchmark::DoNotOptimize(buffer.data());
        }
        // Read before freeScene, while the exporter still holds its elements. The rate uses this
        // count and not the number of cubes.
        elements = exporter.numSceneElements();
        exporter.freeScene();
    }
    ViewerExport::CurrentViewportCameraHook = nullptr;
    state.counters["elements/s"] =
        benchmark::Counter(double(elements), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(viewerKeyFrames)->Arg(100)->Unit(benchmark::kMillisecond);

// Without a device the constructor returns early: ok stays false and scene null, so callers must
// test ok before they use the scene. The editor is made only after the device has started, and the
// scene pointer is borrowed from it.
struct ViewerBenchDeviceScene {
    ViewerBenchDeviceScene()
    {
        if (!RenderDevice::boot(false, false))
            return;
        editor = std::make_unique<bench::BenchEditor>();
        scene = editor->editor.getScene();
        SmartReference<MeshSceneObject> grid(new MeshSceneObject(scene));
        scene->addObject(SmartReference<SceneObject>(grid.get()));
        grid->setMesh(testing::gridMesh(64), 0);
        grid->setPosition(vec4(0.0f, 0.0f, -3.0f, 1.0f));
        scene->update();
        ok = scene->camera != nullptr;
    }
    std::unique_ptr<bench::BenchEditor> editor;
    Scene* scene = nullptr;
    bool ok = false;
};

// Both device benchmarks share this scene, and the device start is tried just once, even if it
// fails.
ViewerBenchDeviceScene& viewerBenchDeviceScene()
{
    static bench::QuietLog quiet;
    static ViewerBenchDeviceScene s;
    return s;
}

void viewerThumbnail(benchmark::State& state)
{
    ViewerBenchDeviceScene& s = viewerBenchDeviceScene();
    if (!s.ok) {
        state.SkipWithError("no device");
        return;
    }
    // Forwards the requested size and camera to the final renderer and adds the scene's own
    // timeline.
    ViewerExport::RenderThumbnailHook = [](Scene* scene, CameraSceneObject* camera, uint32_t width, uint32_t height,
                                           const SceneRenderOptions& options) -> SmartReference<Image> {
        FinalRenderOptions finalOptions;
        finalOptions.width = width;
        finalOptions.height = height;
        finalOptions.format = RenderSceneObject::FormatJPEG;
        finalOptions.camera = camera;
        finalOptions.timeline = scene->timeline.get();
        RenderProgress progress;
        return FinalRender(scene).render(finalOptions, options, progress);
    };
    ViewerExport::Options options;
    options.scene = s.scene;
    options.highResThumbnail = state.range(0) != 0;
    int64_t size = 0;
    for (auto _ : state) {
        ViewerBenchSink sink;
        ViewerExport::ExportState export_(options, sink);
        export_.scene = s.scene;
        export_.camera = s.scene->camera;
        ViewerExport::writeThumbnail(export_);
        // An empty sink counts as a failure too, so a step that wrote nothing can't pass as a fast
        // thumbnail.
        if (export_.failed || sink.size == 0) {
            state.SkipWithError("no thumbnail");
            break;
        }
        size = sink.size;
    }
    ViewerExport::RenderThumbnailHook = nullptr;
    state.counters["entry KiB"] = double(size) / 1024.0;
}
BENCHMARK(viewerThumbnail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The material is created before the loop, so only the drawing of its maps is timed.
void viewerMaterialBake(benchmark::State& state)
{
    ViewerBenchDeviceScene& s = viewerBenchDeviceScene();
    if (!s.ok) {
        state.SkipWithError("no device");
        return;
    }
    SmartReference<Material> material = s.scene->materials.create("Baked", nullptr, true);
    const uint32_t side = uint32_t(state.range(0));
    for (auto _ : state) {
        // Declared inside the loop so each iteration starts with empty targets and drops its
        // references at the end.
        SmartReference<Image> targets[ViewerMaterialMaps::kTargetCount];
        if (!ViewerMaterialMaps::render(*material, side, side, targets)) {
            state.SkipWithError("the maps were not drawn");
            break;
        }
        benchmark::DoNotOptimize(targets[0].get());
    }
}
BENCHMARK(viewerMaterialBake)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
