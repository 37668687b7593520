#pragma once
// Shading reads on composed prims: the material bound to a prim, connected sources of
// shader inputs and outputs, and a material's surface shader.

#include "io/usd/UsdStage.h"

#include <string>
#include <vector>

namespace qorv::usd {

// The material bound to the prim for every purpose: on each prim from this one up, a
// collection binding ("material:binding:collection:NAME", targets: the collection and
// the material) whose collection holds the prim, else the direct binding
// ("material:binding"). The nearest binding wins unless an ancestor's is marked
// "strongerThanDescendants" (the outermost such one then). Bindings count whether or
// not the binding API is applied. Invalid when none binds a material prim.
Prim computeBoundMaterial(const Prim& prim);

// Whether the collection ("/Owner.collection:NAME") holds the prim path: the nearest
// of its includes and excludes at or above the path decides ("expandPrims"), or only
// the includes themselves ("explicitOnly").
bool collectionIncludes(Stage& stage, const std::string& collectionPath, const std::string& primPath);

// One connected source: the prim and the output's base name ("rgb" of "outputs:rgb").
struct ShadeSource {
    Prim prim;
    std::string output;
};

// The sources an input or output attribute ("inputs:diffuseColor") is connected to, in
// order; a connection to a prim that does not exist, or to no property, is left out.
std::vector<ShadeSource> connectedSources(const Prim& prim, const std::string& attribute);

// The shader feeding the material's universal surface output ("outputs:surface"),
// through node-graph outputs on the way; invalid when none does. Hops are bounded, so
// connection loops end.
Prim computeSurfaceSource(const Prim& material);

}  // namespace qorv::usd
