#pragma once

// The animated properties of one material. Stand-in until animation arrives: it
// records the calls the material makes, in order, as short texts ("added 1").

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class Material;
class Serializer;

class MaterialAnimator {
public:
    explicit MaterialAnimator(Material* material) : material(material) {}
    // The animation blocks of a scene file; none are written yet.
    void write(Serializer&) const {}
    void read(Serializer&) {}
    void materialLayerRenamed(uint32_t layer, const std::string& name)
    {
        calls.push_back("renamed " + std::to_string(layer) + " " + name);
    }
    void materialLayerAdded(uint32_t layer) { calls.push_back("added " + std::to_string(layer)); }
    void materialLayerMoved(uint32_t from, uint32_t to)
    {
        calls.push_back("moved " + std::to_string(from) + " " + std::to_string(to));
    }
    void materialLayerRemoved(uint32_t layer) { calls.push_back("removed " + std::to_string(layer)); }
    void materialLayersCleared() { calls.push_back("cleared"); }
    void reLinkProperties() { calls.push_back("relink"); }
    void verifyActiveSubRoutines() { calls.push_back("verify"); }

    Material* material;
    std::vector<std::string> calls;
};


}  // namespace qorv
