// The spline plane fill: a cold compile of its generated pixel stage for 10, 100 and
// 500 shapes against one plain pixel stage, and the check that runs on every draw when
// nothing changed (the hierarchy hash).
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLANTRIX_BENCH=ON -DLANTRIX_TESTS=OFF
//   ninja -C build-bench lantrix_bench && build-bench/bench/lantrix_bench --benchmark_filter=SplineFill
// Run from the repository root (the shaders are read from data/shader/).
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rux/src/ShaderCode.h"
#include "rux/src/shader/ShaderCompiler.h"
#include "spline/SplineBase.h"
#include "spline/tools/SplineFill.h"

namespace {

std::string splineFillBenchRead(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// n squares; every third a group of the two before it, every fifth subtracted.
qorv::SmartReference<qorv::SplineBase> splineFillBenchSpline(int n)
{
    qorv::SmartReference<qorv::SplineBase> spline(new qorv::SplineBase);
    spline->renderMode = qorv::SplineRenderMode::Solid;
    for (int i = 0; i < n; ++i) {
        qorv::SplineShape& s = spline->addShape();
        const float x = float(i % 20) * 0.05f, y = float(i / 20) * 0.04f;
        for (const qorv::vec4& v : {qorv::vec4(x, y, 0, 1), qorv::vec4(x + 0.04f, y, 0, 1),
                                    qorv::vec4(x + 0.04f, y + 0.03f, 0, 1), qorv::vec4(x, y + 0.03f, 0, 1)}) {
            qorv::SplinePoint p;
            p.position = v;
            s.points.push_back(p);
        }
        s.looped = true;
        if (i % 5 == 4)
            s.mode = qorv::SplineBooleanMode::Subtract;
        const uint64_t uid = s.uid;
        if (i % 3 == 2)
            spline->addShapeChild(spline->findShapeFromUID(uid), spline->findShapeFromUID(uid - 100), 0);
    }
    return spline;
}

bool splineFillBenchCompile(const std::string& text)
{
    char* full = rux::ShaderCode::prepareSource(text.c_str(), rux::SHADER_PIXEL);
    rux::ShaderCodeDesc desc;
    desc.source = full;
    desc.type = rux::SHADER_PIXEL;
    std::vector<uint32_t> words;
    const bool ok = rux::compileShader(desc, rux::ShaderCompileSettings(), words);
    rux::ShaderCode::freeSource(full);
    return ok;
}

void BM_SplineFillColdCompile(benchmark::State& state)
{
    const std::string source = splineFillBenchRead("data/shader/paint/layer/splines/splinefill.frag");
    const qorv::SmartReference<qorv::SplineBase> spline = splineFillBenchSpline(int(state.range(0)));
    std::string defines;
    for (const qorv::ShaderResourceDesc::Define& d : qorv::SplineFill::makeDesc(*spline).defines)
        defines += "#define " + d.name + " " + d.value + "\n";
    const std::string text = defines + source;
    for (auto _ : state)
        if (!splineFillBenchCompile(text))
            state.SkipWithError("the fill stage failed to compile");
}
BENCHMARK(BM_SplineFillColdCompile)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

// One plain pixel stage for comparison.
void BM_SplineFillPlainStageCompile(benchmark::State& state)
{
    const std::string text = splineFillBenchRead("data/shader/paint/falloffviz.frag");
    for (auto _ : state)
        if (!splineFillBenchCompile(text))
            state.SkipWithError("the plain stage failed to compile");
}
BENCHMARK(BM_SplineFillPlainStageCompile)->Unit(benchmark::kMillisecond);

// What every draw pays when the hierarchy did not change.
void BM_SplineFillUnchangedCheck(benchmark::State& state)
{
    const qorv::SmartReference<qorv::SplineBase> spline = splineFillBenchSpline(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(qorv::SplineFill::hierarchyHash(*spline));
}
BENCHMARK(BM_SplineFillUnchangedCheck)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace
