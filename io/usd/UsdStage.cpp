/*
 * Composes USD layers into prims on demand. Stage::open loads the root layer, gathers its
 * sublayers into a stack and makes the pseudo-root; composeChildren makes further nodes when a
 * caller asks for them. For a node, the specs at its path become sites, and expand follows their
 * arcs recursively, appending what they bring so that node.sites ends up strongest first. Prim's
 * queries read those sites: single values come from the first site that has one, lists are
 * composed from the last site to the first. Layers, stacks and nodes stay in Stage::Impl until the
 * stage is destroyed, which keeps the raw pointers between them valid.
 */
#include "io/usd/UsdStage.h"

#include "core/Log.h"
#include "io/usd/UsdSchema.h"
#include "io/usd/UsdaReader.h"
#include "io/usd/UsdcReader.h"
#include "io/usd/UsdzPackage.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace qorv::usd {

// The arc targets on the way to a spec, nearest first: a later arc back to one of them
// is a cycle. Shared between the sites below one arc, so deep arc chains cost one link
// per arc rather than a copy of the whole way per site. Outside the anonymous
// namespace, as Site below (a member of the header's PrimNode) holds it.
struct ArcTarget {
    // Compared by address to detect cycles, which works because stackOf keeps one stack per layer.
    const LayerStack* stack;
    std::string path;
    std::shared_ptr<const ArcTarget> next;
};

// One spec that contributes to a composed prim: where it sits (its layer stack, its
// layer and its path there) and how its namespace maps onto the stage's.
struct Site {
    const LayerStack* stack = nullptr;
    const Layer* layer = nullptr;
    // Points into the layer, and serves as the site's identity when addSite drops duplicates.
    const PrimSpec* spec = nullptr;
    // A variant body keeps the path of the prim that holds it, so this alone does not identify the
    // spec.
    std::string specPath;
    // With "/Chair" mapped to "/Room/Seat", the target "/Chair/Looks/Red" reads
    // "/Room/Seat/Looks/Red". Both are empty for the root stack's own sites, whose paths are stage
    // paths already. Sites of child prims keep the arc's pair unchanged, so targets elsewhere
    // under the arc's prim still map.
    std::string mapFrom, mapTo;  // a target path under mapFrom reads under mapTo
    // Null until the first arc is crossed.
    std::shared_ptr<const ArcTarget> chain;
};

struct PrimNode {
    std::string name, path, typeName;
    PrimNode* parent = nullptr;
    std::vector<Site> sites;  // strongest first
    // Stays Over when no contributing spec says def or class.
    Specifier specifier = Specifier::Over;
    bool active = true;
    bool childrenComposed = false;
    // Points into Impl::nodes, which owns the nodes.
    std::vector<PrimNode*> children;
};

namespace {

std::string directoryOf(const std::string& path)
{
    // The trailing slash is kept so that a relative path can be appended directly: "a/b.usda"
    // gives "a/", and "b.usda" gives an empty string.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string normalizeFilePath(const std::string& path);

// "a/./b/../c" → "a/c", so that one file has one name; a package member's path is
// normalized apart from its package's ("a.usdz[x/../y.usda]" → "a.usdz[y.usda]").
std::string normalize(const std::string& path)
{
    std::string package, member;
    if (splitPackagePath(path, package, member))
        return normalizeFilePath(package) + "[" + normalizeFilePath(member) + "]";
    return normalizeFilePath(path);
}

std::string normalizeFilePath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    const bool absolute = !path.empty() && path[0] == '/';
    // Ends when start passes the size, not when it reaches it; an empty last part, as after a
    // trailing slash, is dropped below.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        // Removes the name before it if there is one. Without one, a relative path keeps it
        // ("../../x" is unchanged), while an absolute path cannot climb above its root ("/../x"
        // becomes "/x").
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? "/" : "") + parts[i];
    return out;
}

// An asset path as authored in `layer`, anchored: absolute paths stay, relative ones
// join the folder of the layer, or of its member inside its package.
std::string anchorAsset(const Layer& layer, const std::string& asset)
{
    if (!asset.empty() && asset[0] == '/')
        return asset;
    if (layer.packageMember.empty())
        return directoryOf(layer.path) + asset;
    // Preset to the layer's path because a package opened by its bare name has a packageMember but
    // no brackets in its path. For "a.usdz" with the member "geo/root.usda", the asset "tex.png"
    // becomes "a.usdz[geo/tex.png]".
    std::string package = layer.path, member;
    splitPackagePath(layer.path, package, member);
    return package + "[" + directoryOf(layer.packageMember) + asset + "]";
}

std::string childPath(const std::string& parent, const std::string& name)
{
    // The root already ends in a slash, so joining it like other parents would give "//name".
    return parent == "/" ? "/" + name : parent + "/" + name;
}

// Pairs an item with the site that last placed it, which decides the layer an asset path is
// anchored to and the stack a prim path is looked up in. The pointers go into the vector given to
// composeList, so that vector must outlive the result and stay unchanged.
template <class T>
using Tagged = std::vector<std::pair<T, const Site*>>;

// The list operation composed over the sites, weakest applied first.
template <class T>
Tagged<T> composeList(const std::vector<Site>& sites, ListOp<T> PrimSpec::*member)
{
    Tagged<T> list;
    auto find = [&list](const T& item) {
        return std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == item; });
    };
    for (size_t i = sites.size(); i-- > 0;) {
        const ListOp<T>& op = sites[i].spec->*member;
        if (op.isExplicit) {
            // An explicit list replaces everything weaker sites have built up; stronger sites can
            // still edit it afterwards.
            list.clear();
            for (const T& item : op.explicitItems)
                list.emplace_back(item, &sites[i]);
            continue;
        }
        for (const T& item : op.deleted)
            if (auto it = find(item); it != list.end())
                list.erase(it);
        // Walked backwards because each item goes to the front: prepending [a, b] to [c] gives [b,
        // c], then [a, b, c]. An item already present is moved, and from then on belongs to this
        // stronger site.
        for (size_t k = op.prepended.size(); k-- > 0;) {
            if (auto it = find(op.prepended[k]); it != list.end())
                list.erase(it);
            list.insert(list.begin(), {op.prepended[k], &sites[i]});
        }
        for (const T& item : op.appended) {
            if (auto it = find(item); it != list.end())
                list.erase(it);
            list.emplace_back(item, &sites[i]);
        }
        // Unlike appended items, one already in the list keeps its place and its weaker site.
        for (const T& item : op.added)
            if (find(item) == list.end())
                list.emplace_back(item, &sites[i]);
    }
    return list;
}

bool isRemote(const std::string& asset)
{
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    return asset.rfind("http://", 0) == 0 || asset.rfind("https://", 0) == 0;
}

}  // namespace

bool readLayerFile(const std::string& path, Layer& out, std::string& error)
{
    // "a.usdz[geo/part.usda]": the member of a package.
    std::string package, member;
    const bool inPackage = splitPackagePath(path, package, member);
    const std::string& filePath = inPackage ? package : path;
    struct stat st;
    // Checked before opening, so that folders, pipes and devices are turned away; opening a pipe
    // could block.
    if (::stat(filePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "no such file";
        return false;
    }
    // Tested before the buffer below is allocated, since the whole file is read into memory.
    if (uint64_t(st.st_size) > Stage::kMaxLayerBytes) {
        error = "file too large";
        return false;
    }
    FILE* file = std::fopen(filePath.c_str(), "rb");
    if (!file) {
        error = "cannot open";
        return false;
    }
    std::string text(size_t(st.st_size), '\0');
    const size_t got = text.empty() ? 0 : std::fread(text.data(), 1, text.size(), file);
    std::fclose(file);
    // A short read leaves only the bytes that arrived, and the format checks below judge those.
    text.resize(got);
    // The full path, brackets included, because anchorAsset splits it again to find the package.
    out.path = path;
    if (inPackage) {
        if (!looksLikeUsdz(text.data(), text.size())) {
            error = package + " is not a package";
            return false;
        }
        if (member.find('[') != std::string::npos) {
            error = "packages inside packages are not read";
            return false;
        }
        std::string layer;
        if (!readUsdzMember(text, member, Stage::kMaxLayerBytes, layer, error))
            return false;
        // The member's name says nothing about its content, so nesting is also checked on the
        // bytes.
        if (looksLikeUsdz(layer.data(), layer.size())) {
            error = "package member " + member + " is itself a package";
            return false;
        }
        out.packageMember = member;
        text = std::move(layer);
    } else if (looksLikeUsdz(text.data(), text.size())) {
        std::string layer;
        if (!readUsdzRootLayer(text, Stage::kMaxLayerBytes, layer, member, error))
            return false;
        // Recorded even though the caller named only the package, so that relative assets resolve
        // inside it and not beside it.
        out.packageMember = member;
        if (looksLikeUsdz(layer.data(), layer.size())) {
            error = "package member " + member + " is itself a package";
            return false;
        }
        text = std::move(layer);
    }
    // The format is chosen from the content, not from the file extension.
    if (looksLikeUsda(text.data(), text.size()))
        return readUsda(text, out, error);
    if (looksLikeUsdc(text.data(), text.size()))
        return readUsdc(text, out, error);
    error = "not a USD layer";
    return false;
}

struct Stage::Impl {
    Stage& stage;
    // Keeping the null entries means that an unreadable file is tried and reported only once.
    std::map<std::string, std::unique_ptr<Layer>> layers;  // by normalized path; null: unreadable
    // Keyed by the stack's root layer.
    std::map<const Layer*, std::unique_ptr<LayerStack>> stacks;
    // A deque, because adding at its end leaves references to existing nodes valid; parent and
    // child pointers and Prim handles rely on that.
    std::deque<PrimNode> nodes;
    PrimNode* pseudoRoot = nullptr;
    bool cycleWarned = false;
    bool limitWarned = false;
    bool primLimitWarned = false;

    explicit Impl(Stage& s) : stage(s) {}

    void warn(const std::string& text)
    {
        // Passed as an argument, not as the format, since a path may contain percent signs.
        Log::warn("%s", text.c_str());
        stage.mWarnings.push_back(text);
    }

    void cycle(const std::string& where, const std::string& target)
    {
        // Only the first cycle on a stage is reported, as one bad arc can be met again from many
        // prims.
        if (cycleWarned)
            return;
        cycleWarned = true;
        warn("USD composition cycle: " + where + " leads back to " + target + "; the arc is ignored");
    }

    const Layer* loadLayer(const std::string& rawPath, std::string* error)
    {
        // Normalized first, so that different spellings of a path share one entry and one Layer.
        const std::string path = normalize(rawPath);
        if (auto it = layers.find(path); it != layers.end())
            return it->second.get();
        // Unreadable paths count as well, as they hold entries too.
        if (layers.size() >= kMaxLayers) {
            if (error)
                *error = "more than " + std::to_string(kMaxLayers) + " layers";
            return nullptr;
        }
        auto layer = std::make_unique<Layer>();
        std::string why;
        if (!readLayerFile(path, *layer, why)) {
            // A caller that passes `error`, as open does for the root layer, gets the reason
            // itself; for other layers it becomes a warning and composition goes on.
            if (error)
                *error = why;
            else
                warn("cannot read USD layer " + path + ": " + why);
            layer.reset();
        }
        const Layer* out = layer.get();
        layers[path] = std::move(layer);
        return out;
    }

    // The layer followed by its sublayers, depth first; a sublayer already on the
    // way down is a cycle.
    void gatherStack(const Layer* layer, std::vector<const Layer*>& out, std::vector<const Layer*>& way)
    {
        // `way` holds only the layers between the start and this one, so sharing a sublayer
        // between two branches is not a cycle.
        if (std::find(way.begin(), way.end(), layer) != way.end()) {
            cycle(way.back()->path, layer->path);
            return;
        }
        if (way.size() >= kMaxSublayerDepth) {
            warn("USD sublayers nested deeper than " + std::to_string(kMaxSublayerDepth) + " at " + layer->path);
            return;
        }
        // A shared layer keeps its first, strongest place: if A and B both include C, the order is
        // root, A, C, B.
        if (std::find(out.begin(), out.end(), layer) == out.end())
            out.push_back(layer);
        way.push_back(layer);
        for (const std::string& sub : layer->subLayers) {
            if (isRemote(sub)) {
                warn("remote USD layer " + sub + " is not loaded");
                continue;
            }
            const std::string path = anchorAsset(*layer, sub);
            if (const Layer* child = loadLayer(path, nullptr))
                gatherStack(child, out, way);
        }
        // Must undo the push above, or a later sibling that includes this layer would look like a
        // cycle.
        way.pop_back();
    }

    const LayerStack* stackOf(const Layer* layer)
    {
        if (auto it = stacks.find(layer); it != stacks.end())
            return it->second.get();
        auto stack = std::make_unique<LayerStack>();
        std::vector<const Layer*> way;
        // Puts the given layer first, so root() of a cached stack is never null.
        gatherStack(layer, stack->layers, way);
        const LayerStack* out = stack.get();
        stacks[layer] = std::move(stack);
        return out;
    }

    bool addSite(std::vector<Site>& out, Site&& site)
    {
        // A spec can be reached by several arcs. The first arrival is the strongest, so later ones
        // are dropped, and the false result tells expand not to follow their arcs again.
        for (const Site& s : out)
            if (s.spec == site.spec)
                return false;
        if (out.size() >= kMaxSitesPerPrim) {
            if (!limitWarned) {
                limitWarned = true;
                warn("USD prim " + site.mapTo + " has more than " + std::to_string(kMaxSitesPerPrim) +
                     " contributing specs; the rest are ignored");
            }
            return false;
        }
        out.push_back(std::move(site));
        return true;
    }

    // The specs at `path` in every layer of the stack, as sites reached through an
    // arc from `from`, mapped onto the node's path.
    std::vector<Site> sitesAt(const LayerStack* stack, const std::string& path, const Site& from,
                              const std::string& nodePath)
    {
        std::vector<Site> out;
        // An arc back to a spec on the way here, or to one of its ancestors (which
        // would hold the arc's own prim again), never ends.
        auto within = [&](const LayerStack* s, const std::string& at) {
            // True when `at` is the target or lies below it. From "/A/B" an arc to "/A" is a loop;
            // from "/AB" it is not, because the character after the prefix must be a slash. The
            // root contains every path.
            return s == stack && at.compare(0, path.size(), path) == 0 &&
                   (at.size() == path.size() || at[path.size()] == '/' || path == "/");
        };
        bool loop = within(from.stack, from.specPath);
        // The direct origin is checked first, then the earlier arcs, which catches cycles that run
        // through several prims or files.
        for (const ArcTarget* t = from.chain.get(); t && !loop; t = t->next.get())
            loop = within(t->stack, t->path);
        if (loop) {
            cycle(nodePath, path);
            return out;
        }
        // One link for the whole arc, shared by the sites found below.
        const auto way = std::make_shared<const ArcTarget>(ArcTarget{from.stack, from.specPath, from.chain});
        for (const Layer* layer : stack->layers) {
            // A layer without the spec adds nothing. If no layer has it the result is empty, and
            // expand then returns without effect.
            const PrimSpec* spec = layer->find(path);
            if (!spec)
                continue;
            Site s;
            s.stack = stack;
            s.layer = layer;
            s.spec = spec;
            s.specPath = path;
            s.mapFrom = path;
            // Nested arcs map straight from their own target to the stage path, so targets need
            // one replacement however deep the chain is.
            s.mapTo = nodePath;
            s.chain = way;
            out.push_back(std::move(s));
        }
        return out;
    }

    // Adds the local sites and, in strength order, what their arcs bring:
    // inherits, variants, references, payloads, specializes.
    void expand(std::vector<Site> local, std::vector<Site>& out, const std::string& nodePath, uint32_t depth)
    {
        // Each arc and each variant body goes one level down, so this bounds the recursion.
        if (depth > kMaxNesting) {
            cycle(nodePath, "itself (arcs nested too deeply)");
            return;
        }
        // Holds its own copies because `out` grows during the recursion and may move its elements,
        // while composeList returns pointers to the sites it was given.
        std::vector<Site> added;
        // All local sites go in before any arc is followed, which makes them stronger than
        // whatever the arcs bring.
        for (Site& s : local)
            if (addSite(out, Site(s)))
                added.push_back(std::move(s));
        if (added.empty())
            return;
        auto classArcs = [&](ListOp<std::string> PrimSpec::*member) {
            // The path is looked up in the stack of the site that wrote it, so a class inside a
            // referenced file is found in that file.
            for (const auto& [path, site] : composeList(added, member))
                expand(sitesAt(site->stack, path, *site, nodePath), out, nodePath, depth + 1);
        };
        // Since expand only appends, the order of the calls from here on is the strength order.
        classArcs(&PrimSpec::inherits);
        // Variants: the selection is the strongest one among the sites so far.
        for (const auto& [setName, site] : composeList(added, &PrimSpec::variantSetNames)) {
            std::string selection;
            // Searches `out`, not just `added`, so that a referencing prim decides for the asset:
            // if the stage selects "red" and the asset "blue", the stage's site comes first and
            // "red" wins. An empty selection found first also ends the search and leaves the set
            // out.
            for (const Site& s : out)
                if (auto it = s.spec->variantSelections.find(setName); it != s.spec->variantSelections.end()) {
                    selection = it->second;
                    break;
                }
            if (selection.empty())
                continue;
            std::vector<Site> bodies;
            for (const Site& s : added) {
                auto set = s.spec->variantSets.find(setName);
                if (set == s.spec->variantSets.end())
                    continue;
                auto body = set->second.find(selection);
                if (body == set->second.end())
                    continue;
                // Only the spec changes; layer, path, mapping and chain stay those of the prim, as
                // the body's opinions belong to the same place.
                Site b = s;
                b.spec = body->second.get();
                bodies.push_back(std::move(b));
            }
            // Going through expand lets the body bring arcs and nested variant sets of its own.
            expand(std::move(bodies), out, nodePath, depth + 1);
        }
        auto referenceArcs = [&](ListOp<Reference> PrimSpec::*member) {
            for (const auto& [ref, site] : composeList(added, member)) {
                // A reference without an asset path targets another prim in the same stack.
                const LayerStack* stack = site->stack;
                if (!ref.assetPath.empty()) {
                    if (isRemote(ref.assetPath)) {
                        warn("remote USD asset " + ref.assetPath + " is not loaded");
                        continue;
                    }
                    // Anchored to the layer that wrote the reference, which may be a sublayer in a
                    // different folder from the stack's root.
                    const std::string file = anchorAsset(*site->layer, ref.assetPath);
                    const Layer* layer = loadLayer(file, nullptr);
                    if (!layer)
                        continue;
                    stack = stackOf(layer);
                }
                std::string path = ref.primPath;
                if (path.empty()) {
                    // Taken from the target stack's root layer alone; "Chair" becomes "/Chair".
                    const std::string& def = stack->root()->defaultPrim;
                    if (def.empty()) {
                        warn("USD reference to " + (ref.assetPath.empty() ? site->layer->path : ref.assetPath) +
                             " names no prim and the layer has no default prim");
                        continue;
                    }
                    path = "/" + def;
                }
                expand(sitesAt(stack, path, *site, nodePath), out, nodePath, depth + 1);
            }
        };
        referenceArcs(&PrimSpec::references);
        referenceArcs(&PrimSpec::payloads);
        classArcs(&PrimSpec::specializes);
    }

    PrimNode* makeNode(PrimNode* parent, const std::string& name, std::vector<Site> local)
    {
        nodes.emplace_back();
        // This reference survives later additions to the deque.
        PrimNode& node = nodes.back();
        node.parent = parent;
        node.name = name;
        node.path = parent ? childPath(parent->path, name) : "/";
        expand(std::move(local), node.sites, node.path, 0);
        bool haveSpecifier = false, haveActive = false;
        for (const Site& s : node.sites) {
            if (node.typeName.empty() && !s.spec->typeName.empty())
                node.typeName = s.spec->typeName;
            // An over gives way to any weaker def or class: an over in the root layer on a
            // referenced def composes to a def.
            if (!haveSpecifier && s.spec->specifier != Specifier::Over) {
                node.specifier = s.spec->specifier;
                haveSpecifier = true;
            }
            // The strongest authored value wins, so an explicit true overrides a weaker false.
            if (!haveActive && s.spec->active) {
                node.active = *s.spec->active;
                haveActive = true;
            }
        }
        return &node;
    }

    void composeChildren(PrimNode* node)
    {
        if (node->childrenComposed)
            return;
        // Set before the work and not cleared, so a child list cut short by the prim limit is not
        // completed later.
        node->childrenComposed = true;
        // Names in the order the weakest spec lists them, stronger specs' new names after.
        std::vector<std::string> names;
        for (size_t i = node->sites.size(); i-- > 0;)
            for (const auto& child : node->sites[i].spec->children)
                if (std::find(names.begin(), names.end(), child->name) == names.end())
                    names.push_back(child->name);
        for (const std::string& name : names) {
            if (nodes.size() >= stage.mMaxPrims) {
                if (!primLimitWarned) {
                    primLimitWarned = true;
                    warn("USD stage composes more than " + std::to_string(stage.mMaxPrims) +
                         " prims; the rest are left out");
                }
                return;
            }
            std::vector<Site> local;
            // Keeps the parent's order, so the child's local sites are strongest first as well.
            for (const Site& s : node->sites) {
                const PrimSpec* child = s.spec->child(name);
                if (!child)
                    continue;
                // The copy carries the mapping and the arc chain down, so a child's arc back to a
                // prim above the original arc is still recognized as a cycle.
                Site c = s;
                c.spec = child;
                c.specPath = childPath(s.specPath, name);
                local.push_back(std::move(c));
            }
            node->children.push_back(makeNode(node, name, std::move(local)));
        }
    }
};

Stage::Stage() : mImpl(std::make_unique<Impl>(*this)) {}
Stage::~Stage() = default;

std::unique_ptr<Stage> Stage::open(const std::string& path, std::string& error, size_t maxPrims)
{
    std::unique_ptr<Stage> stage(new Stage());
    // Must be set before any children are composed, as composeChildren compares the node count
    // with it.
    stage->mMaxPrims = maxPrims;
    // A failure here is the only one that makes open fail.
    const Layer* root = stage->mImpl->loadLayer(path, &error);
    if (!root)
        return nullptr;
    stage->mRootStack = stage->mImpl->stackOf(root);
    std::vector<Site> local;
    for (const Layer* layer : stage->mRootStack->layers) {
        Site s;
        s.stack = stage->mRootStack;
        s.layer = layer;
        s.spec = &layer->root;
        s.specPath = "/";
        local.push_back(std::move(s));
    }
    stage->mImpl->pseudoRoot = stage->mImpl->makeNode(nullptr, "", std::move(local));
    // Set whatever the root specs say, so that the pseudo-root counts as defined.
    stage->mImpl->pseudoRoot->specifier = Specifier::Def;
    return stage;
}

Prim Stage::pseudoRoot() { return Prim(this, mImpl->pseudoRoot); }

Prim Stage::primAtPath(const std::string& path)
{
    PrimNode* at = mImpl->pseudoRoot;
    // Skips the leading slash without checking it, so "/" returns the pseudo-root.
    size_t start = 1;
    while (at && start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string name = path.substr(start, end - start);
        // Composes only the children of prims along the path. For "/A/B" those are the children of
        // the root and of A. Inactive and abstract prims are found too.
        mImpl->composeChildren(at);
        PrimNode* next = nullptr;
        for (PrimNode* c : at->children)
            if (c->name == name)
                next = c;
        at = next;
        start = end + 1;
    }
    return at ? Prim(this, at) : Prim();
}

std::string Stage::upAxis() const
{
    // Only the root layer is asked; a value in a sublayer has no effect.
    const Layer& root = rootLayer();
    return root.upAxis ? *root.upAxis : "Y";
}

double Stage::metersPerUnit() const
{
    const Layer& root = rootLayer();
    return root.metersPerUnit ? *root.metersPerUnit : 0.01;
}

// ---- Prim ----

const std::string& Prim::name() const { return mNode->name; }
// Like most queries here this reads mNode unchecked, so an invalid Prim must be tested for first;
// parent() accepts one.
const std::string& Prim::path() const { return mNode->path; }
const std::string& Prim::typeName() const { return mNode->typeName; }
bool Prim::isActive() const { return mNode->active; }
bool Prim::isDefined() const { return mNode->specifier == Specifier::Def; }
bool Prim::isAbstract() const { return mNode->specifier == Specifier::Class; }

std::vector<Prim> Prim::allChildren() const
{
    mStage->impl().composeChildren(mNode);
    std::vector<Prim> out;
    for (PrimNode* c : mNode->children)
        out.emplace_back(mStage, c);
    return out;
}

std::vector<Prim> Prim::children() const
{
    std::vector<Prim> out;
    for (const Prim& c : allChildren())
        if (c.isActive() && c.isDefined())
            out.push_back(c);
    return out;
}

bool Prim::isA(const char* schema) const { return schemaIsA(mNode->typeName, schema); }

bool Prim::hasAPI(const char* api) const
{
    if (schemaHasBuiltinAPI(mNode->typeName, api))
        return true;
    // Uses the composed list, so an API that a stronger layer deletes does not count as applied.
    for (const auto& [name, site] : composeList(mNode->sites, &PrimSpec::apiSchemas))
        if (name == api)
            return true;
    return false;
}

bool Prim::hasAttribute(const std::string& name) const
{
    for (const Site& s : mNode->sites)
        if (const PropertySpec* p = s.spec->property(name); p && !p->relationship)
            return true;
    return false;
}

const Value* Prim::attribute(const std::string& name) const
{
    // A site that declares the attribute without a default is passed over, and a weaker site may
    // still supply the value.
    for (const Site& s : mNode->sites)
        if (const PropertySpec* p = s.spec->property(name); p && !p->relationship && p->defaultValue)
            return &*p->defaultValue;
    if (const Value* fallback = schemaFallback(mNode->typeName, name))
        return fallback;
    // The schema fallback is looked up first, so that hasAPI composes its list only when there is
    // a value to return.
    for (const char* api : {"LightAPI", "ShapingAPI"})
        if (const Value* fallback = schemaApiFallback(api, name); fallback && hasAPI(api))
            return fallback;
    return nullptr;
}

std::string Prim::resolvedAsset(const std::string& name) const
{
    for (const Site& s : mNode->sites) {
        const PropertySpec* p = s.spec->property(name);
        if (!p || p->relationship || !p->defaultValue)
            continue;
        std::string asset;
        // The strongest default decides alone: if it is unusable the result is empty, and weaker
        // sites are not tried.
        if (!p->defaultValue->getAsset(asset) || asset.empty() || isRemote(asset))
            return {};
        // In "/proj/assets/chair.usda" the asset "../tex/wood.png" becomes "/proj/tex/wood.png".
        const std::string path = normalize(anchorAsset(*s.layer, asset));
        std::string package, member;
        if (splitPackagePath(path, package, member))
            return path;  // a package member: its reader fails to find it, as it should
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? path : std::string();
    }
    return {};
}

Prim Prim::parent() const
{
    return mNode && mNode->parent ? Prim(mStage, mNode->parent) : Prim();
}

std::string Prim::attributeTypeName(const std::string& name) const
{
    for (const Site& s : mNode->sites)
        if (const PropertySpec* p = s.spec->property(name); p && !p->relationship && !p->typeName.empty())
            return p->typeName;
    return {};
}

const Value* Prim::attributeMetadata(const std::string& name, const std::string& key) const
{
    for (const Site& s : mNode->sites)
        if (const PropertySpec* p = s.spec->property(name))
            if (auto it = p->metadata.find(key); it != p->metadata.end())
                return &it->second;
    return nullptr;
}

std::vector<std::string> Prim::relationshipTargets(const std::string& name) const
{
    return composedTargets(name, true);
}

std::vector<std::string> Prim::connections(const std::string& name) const
{
    return composedTargets(name, false);
}

std::vector<std::string> Prim::relationshipNames() const
{
    std::vector<std::string> out;
    for (const Site& s : mNode->sites)
        for (const PropertySpec& p : s.spec->properties)
            if (p.relationship && std::find(out.begin(), out.end(), p.name) == out.end())
                out.push_back(p.name);
    return out;
}

const Value* Prim::relationshipMetadata(const std::string& name, const std::string& key) const
{
    for (const Site& s : mNode->sites)
        if (const PropertySpec* p = s.spec->property(name); p && p->relationship)
            if (auto it = p->metadata.find(key); it != p->metadata.end())
                return &it->second;
    return nullptr;
}

std::vector<std::string> Prim::composedTargets(const std::string& name, bool relationship) const
{
    std::vector<std::string> out;
    // Runs from the weakest site to the strongest, as composeList does, but maps each path to the
    // stage's namespace before it enters or is compared with the list.
    for (size_t i = mNode->sites.size(); i-- > 0;) {
        const PropertySpec* p = mNode->sites[i].spec->property(name);
        // A property of the other kind under the same name is ignored.
        if (!p || p->relationship != relationship)
            continue;
        const Site& s = mNode->sites[i];
        auto mapped = [&](std::string target) {
            // Made absolute in the site's own namespace, which must happen before the mapping: on
            // "/Chair/Seat", "../Looks/Red" becomes "/Chair/Looks/Red".
            if (!target.empty() && target[0] != '/')
                target = normalize(s.specPath + "/" + target);
            // The slash test keeps "/Chairs/Leg" from matching "/Chair". A target outside the
            // arc's prim stays as it is.
            if (!s.mapFrom.empty() && target.compare(0, s.mapFrom.size(), s.mapFrom) == 0 &&
                (target.size() == s.mapFrom.size() || target[s.mapFrom.size()] == '/'))
                target = s.mapTo + target.substr(s.mapFrom.size());
            return target;
        };
        const ListOp<std::string>& op = p->targets;
        if (op.isExplicit) {
            out.clear();
            for (const std::string& t : op.explicitItems)
                out.push_back(mapped(t));
            continue;
        }
        // Mapped like the others, because the entries to remove may come from sites with different
        // namespaces.
        for (const std::string& t : op.deleted)
            out.erase(std::remove(out.begin(), out.end(), mapped(t)), out.end());
        // Inserted from last to first so that the authored order survives.
        for (size_t k = op.prepended.size(); k-- > 0;)
            out.insert(out.begin(), mapped(op.prepended[k]));
        for (const std::string& t : op.appended)
            out.push_back(mapped(t));
        for (const std::string& t : op.added)
            if (std::find(out.begin(), out.end(), mapped(t)) == out.end())
                out.push_back(mapped(t));
    }
    return out;
}

std::vector<std::string> Prim::attributeNames() const
{
    std::vector<std::string> out;
    for (const Site& s : mNode->sites)
        for (const PropertySpec& p : s.spec->properties)
            if (!p.relationship && std::find(out.begin(), out.end(), p.name) == out.end())
                out.push_back(p.name);
    return out;
}

}  // namespace qorv::usd
