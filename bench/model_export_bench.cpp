// The model writers, the weld they share and their texture copies.
//
// The writers on one 1 M-triangle scene: a 708 x 708 quad grid in 20 sub-meshes,
// each with its own material whose albedo map is one 2048 x 2048 PNG, written as OBJ,
// FBX, GLB, USDC and USDZ (the package carries the texture). Each writer runs in a child
// process, so its peak resident memory counts only what the export adds. Counters:
// triangles per second through the whole write, the file's size and the added peak.
// No device: textures are copied or read from their files, never drawn.
//
// Blender's OBJ, FBX and GLB exporters on the same scene in the same run
// (bench/blender_export.py), when Blender is installed.
//
// The weld behind "Weld Vertices" on 10 M vertices (every triangle's corners its own,
// 3.33 M triangles of a grid), and a 256 MiB texture copied as the writers copy
// textures, against cp on the same file.

#include "bench/BenchEditor.h"

#include "core/ChildProcess.h"
#include "core/FileSystem.h"
#include "geometry/MeshEditor.h"
#include "geometry/MeshTestShapes.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "io/USDExport.h"
#include "io/export/GLTFExport.h"
#include "io/export/ModelWriter.h"
#include "io/export/USDExportScene.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using namespace qorv;

// Times the model writers by running each export in a forked child, while the weld and the texture
// copies run in the benchmark's own process. The scene, the temporary folder and the big texture
// are function-local statics, built on first use and shared from then on. modelExport builds the
// scene before it forks, so the child inherits it, and gets two numbers back through a pipe.
// modelExportBlender starts Blender on an OBJ file written here and reads the same two numbers
// from its output.
constexpr uint32_t kModelExportGrid = 708;  // 2 x 708^2 = 1,002,528 triangles
constexpr uint32_t kModelExportMaterials = 20;

// Finds the line that starts with key and returns the number after it. The key must include the
// colon, since atol skips blanks but stops at other characters: "VmRSS:   2048 kB" with the key
// "VmRSS:" gives 2048. A key that no line starts with gives 0.
long modelExportStatusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, std::strlen(key), key) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

// Makes the folder on the first call and returns the same string afterwards. mkdtemp fills in the
// X's in place; if it fails, the files go straight into /tmp.
const std::string& modelExportFolder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/model_export_bench_XXXXXX";
        const char* made = mkdtemp(name);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

// The scene, made once per process before the children fork.
Scene& modelExportScene()
{
    static bench::QuietLog quiet;
    static SmartReference<Scene> scene = [] {
        SmartReference<Scene> s(new Scene(nullptr, true));
        const std::string picture = modelExportFolder() + "/albedo.png";
        SmartReference<Image> image(new Image(ImageDesc(2048, 2048, ImageFormat::BGRA8)));
        // Fills the picture with a fixed pattern, the same in each run: bits 24 to 31 of the
        // 64-bit product. Byte 0 is 0, byte 1 is 158 and byte 2 is 60, where the cast drops the
        // higher bits.
        for (uint64_t i = 0; i < image->getDataSize(); ++i)
            image->getData()[i] = uint8_t((i * 2654435761u) >> 24);
        ImageLoader::writeFile(image.get(), picture.c_str());
        SmartReference<TextureResource> texture(new TextureResource());
        // The texture gets only the picture's path here, so the PNG must stay on disk as long as
        // exports run.
        Resource::rename(texture.get(), picture.c_str());

        SmartReference<Mesh> grid = test::makeGrid(kModelExportGrid, 100.0f);
        // The GLB writer needs the tangent frame: the grid faces +y.
        const float frame[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
        const Mesh::AttribSlot attribs[3] = {Mesh::AttribNormal, Mesh::AttribTangent, Mesh::AttribBitangent};
        // attribs and frame run in step: row 0 is the normal, row 1 the tangent, row 2 the
        // bitangent. Every vertex gets the same three floats.
        for (int a = 0; a < 3; ++a) {
            float* values = grid->allocAttrib(attribs[a], 3);
            for (uint32_t v = 0; v < grid->vertexCount; ++v)
                std::memcpy(values + 3ull * v, frame[a], sizeof frame[a]);
        }
        SmartReference<MeshSceneObject> object(new MeshSceneObject(s.get()));
        object->name = "Grid";
        object->setMesh(grid, 0);
        const uint32_t triangles = grid->indexCount / 3;
        for (uint32_t m = 0; m < kModelExportMaterials; ++m) {
            const std::string name = "Material " + std::to_string(m);
            SmartReference<Material> material = s->materials.create(name.c_str(), nullptr, true);
            if (MaterialSubroutine* albedo = material ? material->getSubroutine(SlotAlbedo) : nullptr)
                albedo->setValueTexture("Albedo Map", texture, 0);
            // Multiplying before dividing spreads the remainder, so the ranges meet without gaps
            // and the last one ends at the last triangle. With 1,002,528 triangles, range 0 is 0
            // to 50,126, range 1 ends at 100,252 and range 2 at 150,379, one triangle longer. The
            // largest product, about 20 million, fits in 32 bits.
            const uint32_t first = triangles * m / kModelExportMaterials;
            const uint32_t last = triangles * (m + 1) / kModelExportMaterials;
            SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(s.get()));
            // The range is passed in indices, three per triangle: the first sub-mesh starts at
            // index 0 and has 150,378.
            sub->setSubMesh(material, 3 * first, 3 * (last - first), 0, 0);
            sub->name = name;
            object->addChild(sub.get(), false);
        }
        s->addObject(object.get());
        // Set while the scene is built, hence before the first fork, so the children have the hook
        // too.
        USDExport::writeHook = writeUSDScene;
        return s;
    }();
    return *scene;
}

// OBJ and FBX get the same parameters, as do USDC and USDZ, so the extension of path is all that
// tells the two apart. A format that matches none of the names is handed to the USD writer.
bool modelExportWrite(const std::string& format, const std::string& path)
{
    Scene& scene = modelExportScene();
    if (format == "obj" || format == "fbx") {
        ModelWriter::Params params;
        params.scene = &scene;
        params.root = scene.root;
        params.tangentMethod = 0;
        return ModelWriter::writeFile(path.c_str(), params);
    }
    if (format == "glb") {
        GLTFExport::Options o;
        o.scene = &scene;
        o.exporter.outputPath = path;
        return GLTFExport::write(o);
    }
    USDExport::Options o;
    o.scene = &scene;
    o.exporter.outputPath = path;
    return USDExport::write(o);
}

// One export in a child: the seconds it took and the peak it added, through a pipe.
void modelExport(benchmark::State& state, const std::string& format)
{
    // Builds the scene in the parent, outside the measured time. Left to the child, it would be
    // built inside the timed write and counted in its peak.
    modelExportScene();
    const std::string path = modelExportFolder() + "/scene." + format;
    for (auto _ : state) {
        int ends[2];
        if (pipe(ends) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            // The child starts with the parent's pages: reset the peak first.
            std::ofstream("/proc/self/clear_refs") << "5";
            // The baseline is the memory resident now, inherited pages included. The peak read
            // after the write, less this value, is what the export added, in KiB.
            const long before = modelExportStatusKiB("VmRSS:");
            const auto start = std::chrono::steady_clock::now();
            const bool ok = modelExportWrite(format, path);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // A negative time marks a failed export, so the parent needs no separate flag.
            const double result[2] = {ok ? seconds : -1.0, double(modelExportStatusKiB("VmHWM:") - before)};
            (void)!write(ends[1], result, sizeof result);
            // _exit skips the exit handlers and the stdio flush, which would otherwise run in the
            // child on state copied from the parent, such as output still buffered there.
            _exit(0);
        }
        // The parent must drop its write end before it reads. Otherwise a child that died without
        // writing would leave the read waiting for ever; now it sees the end of the pipe and
        // result keeps its -1.
        close(ends[1]);
        double result[2] = {-1.0, 0.0};
        (void)!read(ends[0], result, sizeof result);
        close(ends[0]);
        int status = 0;
        // Reaps the child, so that no zombie is left. Its exit status isn't used, since result
        // already tells success from failure.
        waitpid(child, &status, 0);
        if (result[0] < 0.0) {
            state.SkipWithError("the export failed");
            return;
        }
        state.SetIterationTime(result[0]);
        struct stat info {};
        stat(path.c_str(), &info);
        state.counters["triangles_per_s"] = 2.0 * kModelExportGrid * kModelExportGrid / result[0];
        state.counters["file_MiB"] = double(info.st_size) / (1024.0 * 1024.0);
        state.counters["added_peak_MiB"] = result[1] / 1024.0;
    }
}

// A grid's triangles with unshared corners: 10 M vertices that weld to the grid's.
SmartReference<Mesh> modelExportUnweldedGrid()
{
    // 1291 x 1291 is 1,666,681 quads, and two triangles each make six corners per quad.
    constexpr uint32_t n = 1291;  // 2 x 1291^2 x 3 = 10,000,686 corners
    SmartReference<Mesh> grid = test::makeGrid(n, 100.0f);
    const uint32_t corners = grid->indexCount;
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{corners, corners, 0});
    float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    const float* gp = grid->attrib(Mesh::AttribPosition);
    const float* guv = grid->attrib(Mesh::AttribTexCoord);
    // Gives each index its own copy of the vertex it names, 12 bytes of position and 8 of texture
    // coordinate. The new indices just count up, so triangle t uses vertices 3t to 3t + 2 and the
    // copies keep equal values for the weld to find.
    for (uint32_t i = 0; i < corners; ++i) {
        const uint32_t v = grid->indices[i];
        std::memcpy(p + 3ull * i, gp + 3ull * v, 12);
        std::memcpy(uv + 2ull * i, guv + 2ull * v, 8);
        mesh->indices[i] = i;
    }
    return mesh;
}

void ModelExportWeld10MVertices(benchmark::State& state)
{
    static bench::QuietLog quiet;
    SmartReference<Mesh> mesh = modelExportUnweldedGrid();
    Array<uint32_t> map;
    for (auto _ : state) {
        // The map is reused between iterations, so it is emptied before each weld.
        map.clear();
        MeshEditor::generateFusedIndexMap(mesh.get(), map, false);
        benchmark::DoNotOptimize(map.size());
    }
    state.counters["vertices_per_s"] =
        benchmark::Counter(double(mesh->vertexCount) * double(state.iterations()), benchmark::Counter::kIsRate);
}

const std::string& modelExportBigTexture()
{
    static const std::string path = [] {
        // Only the name says PNG: the file holds raw pattern bytes. That is enough for a copy, but
        // it can't be decoded as a picture. The stream closes when the lambda returns, so the file
        // is complete before its path is used.
        const std::string file = modelExportFolder() + "/big.png";
        std::ofstream out(file, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = char((i * 2654435761u) >> 24);
        for (int m = 0; m < 256; ++m)
            out.write(block.data(), (std::streamsize)block.size());
        return file;
    }();
    return path;
}

void ModelExportTextureCopy(benchmark::State& state)
{
    const std::string& source = modelExportBigTexture();
    const std::string copy = modelExportFolder() + "/copy.png";
    for (auto _ : state) {
        // Removes the last copy so that each iteration creates a new file. The removal is timed
        // here and in the cp benchmark alike, which keeps the two comparable.
        std::remove(copy.c_str());
        if (!FileSystem::copyFile(source.c_str(), copy.c_str()))
            state.SkipWithError("the copy failed");
    }
    // The 256 must match the number of 1 MiB blocks that modelExportBigTexture writes.
    state.counters["MiB_per_s"] = benchmark::Counter(256.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void ModelExportTextureCopyWithCp(benchmark::State& state)
{
    const std::string& source = modelExportBigTexture();
    const std::string copy = modelExportFolder() + "/copy.png";
    for (auto _ : state) {
        std::remove(copy.c_str());
        std::string out;
        int status = -1;
        // The time includes starting the cp process, which the in-process copy doesn't have.
        if (!ChildProcess::run({"/bin/cp", source, copy}, out, status) || status != 0)
            state.SkipWithError("cp failed");
    }
    state.counters["MiB_per_s"] = benchmark::Counter(256.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Real time matters most for cp, whose work is done in another process and would be missing from
// this one's CPU time.
BENCHMARK(ModelExportWeld10MVertices)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ModelExportTextureCopy)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ModelExportTextureCopyWithCp)->UseRealTime()->Unit(benchmark::kMillisecond);

void ModelExportOBJ(benchmark::State& state) { modelExport(state, "obj"); }
void ModelExportFBX(benchmark::State& state) { modelExport(state, "fbx"); }
void ModelExportGLB(benchmark::State& state) { modelExport(state, "glb"); }
void ModelExportUSDC(benchmark::State& state) { modelExport(state, "usdc"); }
void ModelExportUSDZ(benchmark::State& state) { modelExport(state, "usdz"); }

// Blender's own exporters on the same scene, read from our OBJ file with the albedo
// picture on every material; the seconds and added peak that Blender measures itself.
void modelExportBlender(benchmark::State& state, const std::string& format)
{
    if (access("/usr/bin/blender", X_OK) != 0) {
        state.SkipWithError("Blender is not installed (scripts/install-deps.sh)");
        return;
    }
    const std::string folder = modelExportFolder();
    const std::string scene = folder + "/blender-source.obj";
    // The first Blender benchmark writes the source file and later ones reuse it. That write also
    // builds the scene, which puts albedo.png in the folder for the script.
    if (access(scene.c_str(), R_OK) != 0 && !modelExportWrite("obj", scene)) {
        state.SkipWithError("the source OBJ file could not be written");
        return;
    }
    // The environment variable, when set, takes precedence over the source folder compiled into
    // the program.
    const char* source = std::getenv("LANTRIX_SOURCE_DIR");
    const std::string script = std::string(source ? source : LANTRIX_BENCH_SOURCE_DIR) + "/bench/blender_export.py";
    const std::string path = folder + "/blender." + format;
    for (auto _ : state) {
        std::string out;
        int status = -1;
        // HOME points to the temporary folder and factory settings are used, so the user's own
        // Blender setup doesn't affect the result. --python-exit-code turns an exception in the
        // script into a non-zero exit status, and Blender leaves the arguments after "--" to the
        // script.
        const bool ran = ChildProcess::run({"/usr/bin/env", "HOME=" + folder, "/usr/bin/blender", "-b", "--factory-startup",
                                            "--python-exit-code", "1", "--python", script, "--", scene,
                                            folder + "/albedo.png", format, path},
                                           out, status);
        const size_t at = out.find("LANTRIX_EXPORT ");
        double seconds = -1.0, addedKiB = 0.0;
        // The order of the tests matters: at is a valid offset only once npos is ruled out. Both
        // numbers must parse. A line with "seconds": 2.5 and "added_peak_kib": 51200 gives an
        // iteration of 2500 ms and 50 MiB.
        if (!ran || status != 0 || at == std::string::npos ||
            std::sscanf(out.c_str() + at, "LANTRIX_EXPORT {\"seconds\": %lf, \"added_peak_kib\": %lf}", &seconds,
                        &addedKiB) != 2) {
            state.SkipWithError("Blender's export failed");
            return;
        }
        state.SetIterationTime(seconds);
        struct stat info {};
        stat(path.c_str(), &info);
        state.counters["triangles_per_s"] = 2.0 * kModelExportGrid * kModelExportGrid / seconds;
        state.counters["file_MiB"] = double(info.st_size) / (1024.0 * 1024.0);
        state.counters["added_peak_MiB"] = addedKiB / 1024.0;
    }
}

void ModelExportBlenderOBJ(benchmark::State& state) { modelExportBlender(state, "obj"); }
void ModelExportBlenderFBX(benchmark::State& state) { modelExportBlender(state, "fbx"); }
void ModelExportBlenderGLB(benchmark::State& state) { modelExportBlender(state, "glb"); }

// Manual time takes the value given to SetIterationTime, so the fork or Blender's start and import
// stay out of the result. One iteration means one export per run.
BENCHMARK(ModelExportOBJ)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ModelExportFBX)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ModelExportGLB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ModelExportUSDC)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ModelExportUSDZ)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ModelExportBlenderOBJ)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ModelExportBlenderFBX)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ModelExportBlenderGLB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
