// Fuzzes our USD layer: the USDA reader, then the stage composed from the same bytes
// as its root layer, walked whole with every attribute, transform and primvar read,
// so a recursion left unbounded, an index read out of bounds or a composition that
// never ends shows up.

#include "fuzz_input_file.h"

#include "io/usd/UsdGeom.h"
#include "io/usd/UsdStage.h"
#include "io/usd/UsdaReader.h"

#include "core/Log.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qorv::usd;
    static const std::string path = [] {
        const char* argv[] = {"fuzz", "-log-none"};
        qorv::Log::boot(2, argv);
        return qorv::fuzzing::privateInputPath("usd_layer_fuzz", "input.usda");
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    Layer layer;
    std::string error;
    if (!readUsda(text, layer, error))
        return 0;
    // The layer may name itself as a sublayer or reference: compose it from its file.
    if (!qorv::fuzzing::writeInputFile(path, data, size))
        return 0;
    std::unique_ptr<Stage> stage = Stage::open(path, error);
    if (!stage)
        return 0;
    std::vector<Prim> todo{stage->pseudoRoot()};
    // Bounded: composition may legitimately make many prims from few bytes.
    for (size_t visited = 0; !todo.empty() && visited < 20000; ++visited) {
        Prim prim = todo.back();
        todo.pop_back();
        for (const std::string& name : prim.attributeNames())
            prim.attribute(name);
        double m[16];
        localTransformation(prim, m);
        Primvar primvar;
        std::vector<float> flat;
        if (getPrimvar(prim, "st", primvar))
            computeFlattened(primvar, "float2", 2, flat);
        prim.relationshipTargets("material:binding");
        boundMaterialPath(prim);
        materialBindSubsets(prim);
        for (const Prim& child : prim.allChildren())
            todo.push_back(child);
    }
    return 0;
}
