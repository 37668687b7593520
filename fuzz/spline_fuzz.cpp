// Reads arbitrary bytes two ways. As a spline's stored blocks ("SplBase", "SplShape"),
// once as a scene file and once as an undo snapshot: nothing may crash, and what was
// read must write, read and write again to the same bytes. And as a run of samples for
// path building (positions, normals, kinds, join types and triangles taken from the
// bytes) on a small grid mesh: path building, the corner mitres and the segment
// records must stay inside the run and produce finite records from finite samples.

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "geometry/MeshConnectivityData.h"
#include "geometry/MeshTestShapes.h"
#include "spline/DiscretizedSpline.h"
#include "spline/SplineBase.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct SplineFuzzSilence {
    SplineFuzzSilence()
    {
        const char* argv[] = {"fuzz", "-log-none"};
        qorv::Log::boot(2, argv);
    }
};

std::string splineFuzzBytes(qorv::SplineBase& spline)
{
    qorv::MemoryWriteStream out(0, 1 << 12);
    qorv::Serializer serializer(&out, qorv::Serializer::HintUndoHistory);
    spline.write(serializer);
    return std::string(reinterpret_cast<const char*>(out.data), size_t(out.length()));
}

void readSplineFuzzBlocks(const uint8_t* data, size_t size, qorv::Serializer::Hint hint)
{
    qorv::MemoryReadStream in(data, int64_t(size));
    qorv::Serializer serializer(&in, hint);
    qorv::SplineBase spline;
    spline.read(serializer);
    const std::string once = splineFuzzBytes(spline);
    qorv::MemoryReadStream again(once.data(), int64_t(once.size()));
    qorv::Serializer reread(&again, qorv::Serializer::HintUndoHistory);
    qorv::SplineBase back;
    back.read(reread);
    if (splineFuzzBytes(back) != once)
        std::abort();
    // Discretizing whatever was read must not crash either.
    qorv::DiscretizedSpline::BuildParams params;
    params.tiles.push_back({qorv::UDIMTile{0, 0}, 0});
    back.preprocess(params);
}

float splineFuzzFloat(const uint8_t*& p, const uint8_t* end)
{
    if (end - p < 2)
        return 0.0f;
    // Fixed point on the grid's range keeps most samples on the mesh and finite.
    const int16_t v = int16_t(uint16_t(p[0]) | uint16_t(p[1]) << 8);
    p += 2;
    return float(v) / 16384.0f;
}

void buildSplineFuzzRun(const uint8_t* data, size_t size)
{
    static qorv::SmartReference<qorv::Mesh> mesh = qorv::test::makeGrid(4, 1.0f);
    static qorv::SmartReference<qorv::MeshConnectivityData> connectivity = new qorv::MeshConnectivityData(mesh);
    if (size < 2)
        return;
    const uint8_t flags = data[0];
    const uint8_t* p = data + 1;
    const uint8_t* end = data + size;
    std::vector<qorv::DSpline::Point> run;
    while (end - p >= 10 && run.size() < 4096) {
        qorv::DSpline::Point s;
        s.position = qorv::vec4(splineFuzzFloat(p, end), 0.0f, splineFuzzFloat(p, end), 1.0f);
        s.normal = qorv::vec4(0.0f, 1.0f, 0.0f, 0.0f);
        s.curveT = splineFuzzFloat(p, end);
        const uint8_t code = *p++;
        s.kind = code & 3;
        static const int32_t joins[] = {0, 5, 6, 0, 1, 3, 9, 11};
        s.joinType = joins[(code >> 2) & 7];
        s.auxiliary = (code >> 5) & 1;
        s.extension = (code >> 6) & 1;
        const uint8_t triangle = *p++;
        s.triangle = triangle == 255 ? -1 : int32_t(triangle % 32);
        run.push_back(s);
    }
    if (run.size() < 2)
        return;
    const uint32_t count = uint32_t(run.size());
    if (flags & 1)
        run.push_back(run.front()); // closed
    const uint32_t used = uint32_t(run.size());
    run.resize(run.size() + 64);
    qorv::DiscretizedSpline::BuildParams params;
    params.width = 0.01f + float(flags >> 4) * 0.02f;
    params.looped = params.loopedWhole = (flags & 1) != 0;
    params.mesh = (flags & 2) ? mesh.get() : nullptr;
    params.connectivity = (flags & 2) ? connectivity.get() : nullptr;
    params.tiles.push_back({qorv::UDIMTile{0, 0}, 0});
    params.tileStripMode = (flags & 4) != 0;
    params.tileStrip.features = int32_t(flags >> 5) - 1;
    qorv::DiscretizedSpline ds;
    ds.addPaths(run.data(), (flags & 1) ? used : count, (flags & 8) != 0, true, 0, 0, params);
    ds.buildSegmentLookup(params, nullptr);
    ds.getHullListForShape(0, mesh.get(), qorv::matrix());
    if (const std::vector<qorv::SplineSDFSegment>* records = ds.getFinalSegments(0))
        for (const qorv::SplineSDFSegment& r : *records)
            if (!std::isfinite(r.start.x) || !std::isfinite(r.endDistance) || !std::isfinite(r.totalLength))
                std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SplineFuzzSilence silence;
    readSplineFuzzBlocks(data, size, qorv::Serializer::HintSceneFile);
    readSplineFuzzBlocks(data, size, qorv::Serializer::HintUndoHistory);
    buildSplineFuzzRun(data, size);
    return 0;
}
