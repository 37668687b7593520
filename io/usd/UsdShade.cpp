/*
 * Resolves which material a prim uses and which shader drives that material's surface.
 * computeBoundMaterial climbs from the prim towards the root, asking materialBindingAt for the
 * binding made at each level, which in turn asks collectionIncludes whether a collection holds the
 * prim. computeSurfaceSource then follows connections from the material through node graphs, one
 * connectedSources call per hop. Failures give an empty prim, an empty list or false, so callers
 * must test the result.
 */
#include "io/usd/UsdShade.h"

#include <algorithm>

namespace qorv::usd {

namespace {

// The binding a prim makes itself: its first collection binding that holds `target`,
// else its direct binding. The material's path and whether it overrides descendants.
bool materialBindingAt(const Prim& at, const std::string& target, std::string& material, bool& stronger)
{
    static const std::string kCollection = "material:binding:collection:";
    // An absent or unreadable strength counts as weaker, so a binding must state explicitly that
    // it overrides descendants.
    auto strength = [&](const std::string& rel) {
        std::string how;
        const Value* v = at.relationshipMetadata(rel, "bindMaterialAs");
        return v && v->getToken(how) && how == "strongerThanDescendants";
    };
    for (const std::string& rel : at.relationshipNames()) {
        if (rel.compare(0, kCollection.size(), kCollection) != 0)
            continue;
        const std::vector<std::string> targets = at.relationshipTargets(rel);
        // A collection binding has exactly two targets, the collection and then the material; any
        // other count is passed over.
        if (targets.size() != 2 || !collectionIncludes(*at.stage(), targets[0], target))
            continue;
        material = targets[1];
        stronger = strength(rel);
        return true;
    }
    const std::vector<std::string> direct = at.relationshipTargets("material:binding");
    if (direct.empty())
        return false;
    material = direct.front();
    stronger = strength("material:binding");
    return true;
}

// The character after the ancestor must be a slash, or "/Foo" would also claim "/Foobar". The root
// is handled apart because its own slash already ends the name.
bool collectionPathIsAtOrBelow(const std::string& path, const std::string& ancestor)
{
    if (ancestor == "/")
        return !path.empty() && path[0] == '/';
    return path.compare(0, ancestor.size(), ancestor) == 0 &&
           (path.size() == ancestor.size() || path[ancestor.size()] == '/');
}

}  // namespace

Prim computeBoundMaterial(const Prim& prim)
{
    if (!prim || !prim.stage())
        return Prim();
    std::string bound;
    // Stops below the root, which has no parent. Membership is tested for the original prim, not
    // for the ancestor being visited.
    for (Prim at = prim; at && at.parent(); at = at.parent()) {
        std::string material;
        bool stronger = false;
        if (!materialBindingAt(at, prim.path(), material, stronger))
            continue;
        // The nearest binding wins unless a higher one is stronger: Blue on /A/B gives way to a
        // strong Red on /A. Among several strong ones the topmost is assigned last and stays.
        if (bound.empty() || stronger)
            bound = material;
    }
    if (bound.empty())
        return Prim();
    Prim material = prim.stage()->primAtPath(bound);
    return material && material.isA("Material") ? material : Prim();
}

bool collectionIncludes(Stage& stage, const std::string& collectionPath, const std::string& primPath)
{
    static const std::string kMarker = ".collection:";
    const size_t dot = collectionPath.find(kMarker);
    if (dot == std::string::npos)
        return false;
    Prim owner = stage.primAtPath(collectionPath.substr(0, dot));
    if (!owner)
        return false;
    // "/Set.collection:red" leads to properties that start with "collection:red:" on /Set.
    const std::string prefix = "collection:" + collectionPath.substr(dot + kMarker.size()) + ":";
    std::string rule = "expandPrims";
    if (const Value* v = owner.attribute(prefix + "expansionRule"))
        v->getToken(rule);
    const std::vector<std::string> includes = owner.relationshipTargets(prefix + "includes");
    if (rule == "explicitOnly")
        return std::find(includes.begin(), includes.end(), primPath) != includes.end();
    // The longest matching path decides. With /A and /A/B/C included and /A/B excluded, /A/B/x is
    // out and /A/B/C/x is in. Excludes run second and accept equal length, so they win a tie.
    size_t best = 0;
    bool included = false;
    for (const std::string& p : includes)
        if (collectionPathIsAtOrBelow(primPath, p) && p.size() >= best)
            best = p.size(), included = true;
    for (const std::string& p : owner.relationshipTargets(prefix + "excludes"))
        if (collectionPathIsAtOrBelow(primPath, p) && p.size() >= best)
            best = p.size(), included = false;
    return included;
}

std::vector<ShadeSource> connectedSources(const Prim& prim, const std::string& attribute)
{
    std::vector<ShadeSource> out;
    if (!prim || !prim.stage())
        return out;
    // Targets whose prim cannot be found are skipped, so the list may be shorter than the
    // connections. The output keeps only its last part: "outputs:surface" becomes "surface".
    for (const std::string& target : prim.connections(attribute)) {
        const size_t dot = target.rfind('.');
        if (dot == std::string::npos || dot == 0)
            continue;
        Prim source = prim.stage()->primAtPath(target.substr(0, dot));
        if (!source)
            continue;
        std::string output = target.substr(dot + 1);
        if (const size_t colon = output.rfind(':'); colon != std::string::npos)
            output = output.substr(colon + 1);
        out.push_back({source, output});
    }
    return out;
}

Prim computeSurfaceSource(const Prim& material)
{
    Prim at = material;
    std::string output = "outputs:surface";
    // A node graph passes its output on; a shader ends the walk.
    for (int hop = 0; hop < 32 && at; ++hop) {
        const std::vector<ShadeSource> sources = connectedSources(at, output);
        if (sources.empty())
            return Prim();
        const ShadeSource& s = sources.front();
        if (s.prim.isA("Shader"))
            return s.prim;
        if (!s.prim.isA("NodeGraph"))
            return Prim();
        at = s.prim;
        // connectedSources removed the prefix, so it is put back to name the property on the next
        // node.
        output = "outputs:" + s.output;
    }
    return Prim();
}

}  // namespace qorv::usd
