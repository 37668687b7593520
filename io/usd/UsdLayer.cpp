/*
 * Looks up prim specs and properties by name in one layer's tree, with an absolute path resolved
 * one child at a time. The searches are linear, the first match wins, and the results point into
 * the layer.
 */
#include "io/usd/UsdLayer.h"

namespace qorv::usd {

const PrimSpec* PrimSpec::child(const std::string& childName) const
{
    for (const auto& c : children)
        if (c->name == childName)
            return c.get();
    return nullptr;
}

PrimSpec* PrimSpec::child(const std::string& childName)
{
    for (auto& c : children)
        if (c->name == childName)
            return c.get();
    return nullptr;
}

const PropertySpec* PrimSpec::property(const std::string& propertyName) const
{
    // The pointer refers to a vector element, so adding properties can invalidate it.
    for (const PropertySpec& p : properties)
        if (p.name == propertyName)
            return &p;
    return nullptr;
}

const PrimSpec* Layer::find(const std::string& primPath) const
{
    if (primPath.empty() || primPath[0] != '/')
        return nullptr;
    // "/" alone skips the loop and yields the root; "/World/Cube" steps through "World", then
    // "Cube".
    const PrimSpec* at = &root;
    size_t start = 1;
    while (at && start < primPath.size()) {
        size_t end = primPath.find('/', start);
        if (end == std::string::npos)
            end = primPath.size();
        at = at->child(primPath.substr(start, end - start));
        start = end + 1;
    }
    return at;
}

}  // namespace qorv::usd
