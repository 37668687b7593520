// Asset descriptions: JSON values to nodes and back. Names from outside become paths
// on the user's disk, so what could not be one folder name is left out here.

#include "library/Library.h"

#include "core/AtomicFile.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "library/LibraryNames.h"

#include <cjson/cJSON.h>

#include <cstring>
#include <memory>

namespace qorv {

namespace {

// Folders nest at most this deep; the service's index is a few levels deep.
constexpr int kMaxDescriptionDepth = 64;

// One row serves both directions: readAssetDescription goes from word to type, typeWord from type
// to word.
struct AssetTypeWord {
    Library::AssetType type;
    const char* word;
};
// Folder and Unknown have no row. A folder is told by its shape, not by a word, and a type text
// that matches no row exactly, such as "folder" or "Sky", stays Unknown.
constexpr AssetTypeWord kAssetTypeWords[] = {
    {Library::AssetType::Scene, "scene"},         {Library::AssetType::Material, "material"},
    {Library::AssetType::Sky, "sky"},             {Library::AssetType::Texture, "img"},
    {Library::AssetType::SmartMaterial, "smartmat"}, {Library::AssetType::SmartMask, "smartmask"},
    {Library::AssetType::Brush, "brush"},         {Library::AssetType::Object, "object"},
};

// One reading of a document: counts the nodes made so that a hostile index cannot
// make millions of them, and logs the cut once.
struct DescriptionReading {
    // Includes the root and is shared by the whole recursion, so the bound holds for the document
    // and not for one folder.
    uint64_t nodes = 0;
    bool cutLogged = false;

    // Has to be asked before a node is made. After the first false it stays false for the rest of
    // the reading, so the folders still open stop at their next acceptable member too.
    bool takeNode() {
        if (nodes < Library::kMaxDescribedNodes) {
            ++nodes;
            return true;
        }
        if (!cutLogged)
            Log::error("library description holds more than %llu entries; the rest is left out",
                       (unsigned long long)Library::kMaxDescribedNodes);
        cutLogged = true;
        return false;
    }
};

// Gives null for an absent key, which the cJSON_Is... tests take as false, so callers need no
// check of their own.
const cJSON* exactMember(const cJSON* object, const char* key) {
    return cJSON_GetObjectItemCaseSensitive(object, key);
}

// Ignores case and returns the first match. Which keys go through here is part of the format:
// "TAGS" is read as tags, while "Type" is not read as type.
const cJSON* anyCaseMember(const cJSON* object, const char* key) {
    return cJSON_GetObjectItem(object, key);
}

// An absent or mistyped value gives the same empty string as an empty text.
std::string stringOf(const cJSON* item) {
    return cJSON_IsString(item) && item->valuestring ? std::string(item->valuestring) : std::string();
}

// Appends to out and passes over elements that are no strings: ["a",3,"b"] adds a and b. A value
// that is no array adds nothing.
void readDescriptionStrings(const cJSON* array, std::vector<std::string>& out) {
    if (!cJSON_IsArray(array))
        return;
    for (const cJSON* element = array->child; element; element = element->next) {
        if (cJSON_IsString(element) && element->valuestring)
            out.emplace_back(element->valuestring);
    }
}

// Fills an asset node from the object holding the description's keys. False when its
// name could not be a folder name.
bool readAssetDescription(const cJSON* info, Library::Node& node) {
    // A missing or non-string name becomes empty here and then faces the same check as a given
    // one.
    node.name = stringOf(exactMember(info, "name"));
    if (!LibraryNames::isSafeName(node.name)) {
        Log::error("library asset \"%s\" left out: its name cannot be a folder name", node.name.c_str());
        return false;
    }
    node.author = stringOf(exactMember(info, "author"));
    node.link = stringOf(exactMember(info, "link"));
    // JSON numbers arrive as doubles, and converting one outside the range of int32 is undefined
    // in C++, so the value is clamped: 1e300 becomes INT32_MAX.
    if (const cJSON* v = exactMember(info, "version"); cJSON_IsNumber(v))
        node.version = LibraryNames::saturatedInt32(v->valuedouble);
    if (const cJSON* v = exactMember(info, "requiredClient"); cJSON_IsNumber(v))
        node.requiredClient = LibraryNames::saturatedInt32(v->valuedouble);
    node.type = Library::AssetType::Unknown;
    if (const cJSON* v = exactMember(info, "type"); cJSON_IsString(v) && v->valuestring) {
        for (const AssetTypeWord& w : kAssetTypeWords)
            if (std::strcmp(v->valuestring, w.word) == 0)
                node.type = w.type;
    }
    // The container is found in any case, its member only as "main". A refused payload name is
    // cleared and the asset kept; only a bad asset name drops the whole node.
    if (const cJSON* contents = anyCaseMember(info, "contents"); cJSON_IsObject(contents)) {
        node.contentsMain = stringOf(exactMember(contents, "main"));
        if (!node.contentsMain.empty() && !LibraryNames::isSafeRelativePath(node.contentsMain)) {
            Log::error("library asset \"%s\": payload name \"%s\" left out", node.name.c_str(), node.contentsMain.c_str());
            node.contentsMain.clear();
        }
    }
    if (const cJSON* preview = anyCaseMember(info, "preview"); cJSON_IsObject(preview)) {
        node.previewSmall = stringOf(exactMember(preview, "small"));
        node.previewLarge = stringOf(exactMember(preview, "large"));
        for (std::string* previewName : {&node.previewSmall, &node.previewLarge}) {
            if (!previewName->empty() && !LibraryNames::isSafePreviewName(*previewName)) {
                Log::error("library asset \"%s\": preview \"%s\" left out", node.name.c_str(), previewName->c_str());
                previewName->clear();
            }
        }
    }
    readDescriptionStrings(anyCaseMember(info, "tags"), node.tags);
    // A key spelt "Filter" passes this lookup but not the exact one inside, so it leaves the
    // node's filter as it was.
    if (anyCaseMember(info, "filter")) {
        if (const cJSON* v = exactMember(info, "filter"); cJSON_IsNumber(v))
            node.filter = LibraryNames::saturatedUInt32(v->valuedouble);
    }
    node.extension = stringOf(exactMember(info, "extension"));
    if (!node.extension.empty() && !LibraryNames::isSafeExtension(node.extension)) {
        Log::error("library asset \"%s\": extension \"%s\" left out", node.name.c_str(), node.extension.c_str());
        node.extension.clear();
    }
    // Collected apart from the node first, so that only entries passing isSafeDependency reach it.
    // queueDependencies later builds folder and service paths from them.
    std::vector<std::string> dependencies;
    readDescriptionStrings(anyCaseMember(info, "dependencies"), dependencies);
    for (std::string& dependency : dependencies) {
        if (LibraryNames::isSafeDependency(dependency))
            node.dependencies.push_back(std::move(dependency));
        else
            Log::error("library asset \"%s\": dependency \"%s\" left out", node.name.c_str(), dependency.c_str());
    }
    return true;
}

// Decides between asset and folder; null means folder. An "_info" member wins, then the value
// itself if it has a member called name in any case. So {"name":"Metals","Wood":{}} is a single
// asset and Wood is never visited.
const cJSON* assetInfoOf(const cJSON* value) {
    if (!cJSON_IsObject(value))
        return nullptr;
    if (const cJSON* info = anyCaseMember(value, "_info"))
        return info;
    return anyCaseMember(value, "name") ? value : nullptr;
}

// Null when the value is an asset whose name cannot be a folder name.
SmartReference<Library::Node> nodeFromDescriptionValue(const cJSON* value, const std::string& key, int depth,
                                                       DescriptionReading& reading) {
    SmartReference<Library::Node> node(new Library::Node());
    if (const cJSON* info = assetInfoOf(value)) {
        if (!readAssetDescription(info, *node))
            return SmartReference<Library::Node>();
        return node;
    }
    // What is no asset becomes a folder named by its key, plain values included: {"A":1} gives an
    // empty folder A.
    node->type = Library::AssetType::Folder;
    node->name = key;
    if (!cJSON_IsObject(value))
        return node;
    // Bounds the recursion. The root has depth 0, so a folder at depth 64 is still made but its
    // members are not visited.
    if (depth >= kMaxDescriptionDepth) {
        Log::error("library folder \"%s\" nests too deep; its contents are left out", key.c_str());
        return node;
    }
    for (const cJSON* member = value->child; member; member = member->next) {
        const std::string memberKey = member->string ? member->string : "";
        // An asset's key is not checked, because its node is named by the description inside and
        // the key is dropped. A folder's key becomes its name and has to pass.
        if (!assetInfoOf(member) && !LibraryNames::isSafeName(memberKey)) {
            Log::error("library folder \"%s\" left out: its name cannot be a folder name", memberKey.c_str());
            continue;
        }
        // Asked after the name check, so a refused folder uses up nothing, while an asset refused
        // for its name has already used one.
        if (!reading.takeNode())
            break;
        SmartReference<Library::Node> child = nodeFromDescriptionValue(member, memberKey, depth + 1, reading);
        if (!child)
            continue;
        child->parent = node.get();
        node->children.push_back(child);
    }
    return node;
}

}  // namespace

// Raised by each fileFromNode call, including one that fails to write.
std::atomic<uint64_t> Library::changeCount{0};

const char* Library::typeWord(AssetType type) {
    for (const AssetTypeWord& w : kAssetTypeWords)
        if (w.type == type)
            return w.word;
    return "unknown";
}

uint64_t Library::getVersion() {
    return changeCount.load();
}

// The value stays the caller's to delete. The root gets the empty name without passing isSafeName,
// and a value that is no object gives an empty folder, not null.
SmartReference<Library::Node> Library::nodeFromJSON(const cJSON* value) {
    DescriptionReading reading;
    reading.takeNode();
    return nodeFromDescriptionValue(value, "", 0, reading);
}

SmartReference<Library::Node> Library::nodeFromJSON(const char* text) {
    if (!text)
        return SmartReference<Node>();
    cJSON* parsed = cJSON_Parse(text);
    if (!parsed)
        return SmartReference<Node>();
    SmartReference<Node> node = nodeFromJSON(parsed);
    // The nodes hold copies of the texts, so the parsed tree can go before they do.
    cJSON_Delete(parsed);
    return node;
}

SmartReference<Library::Node> Library::nodeFromFile(const char* path) {
    std::string text;
    if (!path || FileSystem::readUserFile(path, text, kMaxDescriptionBytes) != FileSystem::ReadStatus::Read)
        return SmartReference<Node>();
    SmartReference<Node> node = nodeFromJSON(text.c_str());
    // Marks the top node only; children of a folder description keep their default.
    if (node)
        node->isLocal = true;
    return node;
}

// The caller owns the result and frees it with cJSON_Delete. An asset is wrapped in "_info", the
// form assetInfoOf looks for first, and state such as isLocal is not written.
cJSON* Library::jsonFromNode(const Node& node) {
    cJSON* value = cJSON_CreateObject();
    if (node.type == AssetType::Folder) {
        for (const SmartReference<Node>& child : node.children)
            cJSON_AddItemToObject(value, child->name.c_str(), jsonFromNode(*child));
        return value;
    }
    cJSON* info = cJSON_AddObjectToObject(value, "_info");
    cJSON_AddStringToObject(info, "name", node.name.c_str());
    cJSON_AddStringToObject(info, "author", node.author.c_str());
    cJSON_AddStringToObject(info, "link", node.link.c_str());
    cJSON_AddNumberToObject(info, "version", node.version);
    cJSON_AddNumberToObject(info, "requiredClient", node.requiredClient);
    cJSON_AddStringToObject(cJSON_AddObjectToObject(info, "contents"), "main", node.contentsMain.c_str());
    cJSON* preview = cJSON_AddObjectToObject(info, "preview");
    cJSON_AddStringToObject(preview, "small", node.previewSmall.c_str());
    cJSON_AddStringToObject(preview, "large", node.previewLarge.c_str());
    cJSON* tags = cJSON_AddArrayToObject(info, "tags");
    for (const std::string& tag : node.tags)
        cJSON_AddItemToArray(tags, cJSON_CreateString(tag.c_str()));
    cJSON_AddStringToObject(info, "extension", node.extension.c_str());
    cJSON_AddStringToObject(info, "type", typeWord(node.type));
    cJSON_AddNumberToObject(info, "filter", node.filter);
    cJSON* dependencies = cJSON_AddArrayToObject(info, "dependencies");
    for (const std::string& dependency : node.dependencies)
        cJSON_AddItemToArray(dependencies, cJSON_CreateString(dependency.c_str()));
    return value;
}

bool Library::fileFromNode(const Node& node, const char* path) {
    cJSON* value = jsonFromNode(node);
    // Counted before the outcome is known, so a rise tells of an attempt and not of a changed
    // file.
    ++changeCount;
    // cJSON_Print returns its own allocation, which cJSON_free has to release. The tree is no
    // longer needed once the text exists.
    std::unique_ptr<char, void (*)(void*)> text(cJSON_Print(value), cJSON_free);
    cJSON_Delete(value);
    if (!text || !path)
        return false;
    AtomicFileStream file(path);
    if (!file.valid())
        return false;
    const int64_t length = (int64_t)std::strlen(text.get());
    // The commit is reached only after a full write; a short one fails without it.
    return file.write(text.get(), length) == length && file.commit();
}

}  // namespace qorv
