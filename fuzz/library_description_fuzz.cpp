// Fuzzes the reading of library descriptions and indexes: whatever the text, every
// node below the root has a name that is one folder name, its previews, extension
// and dependencies stay inside their folders, and writing it and reading it back
// gives the same names.

#include "library/Library.h"
#include "library/LibraryNames.h"

#include <cjson/cJSON.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void checkDescribedNode(const qorv::Library::Node& node, bool isRoot, std::vector<std::string>& names) {
    using qorv::LibraryNames::isSafeName;
    if (!isRoot && !isSafeName(node.name))
        abort();
    if ((!node.previewSmall.empty() && !qorv::LibraryNames::isSafePreviewName(node.previewSmall)) ||
        (!node.previewLarge.empty() && !qorv::LibraryNames::isSafePreviewName(node.previewLarge)) ||
        (!node.extension.empty() && !qorv::LibraryNames::isSafeExtension(node.extension)))
        abort();
    for (const std::string& dependency : node.dependencies)
        if (!qorv::LibraryNames::isSafeDependency(dependency))
            abort();
    names.push_back(node.name);
    for (const qorv::SmartReference<qorv::Library::Node>& child : node.children) {
        if (child->parent != &node)
            abort();
        checkDescribedNode(*child, false, names);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    qorv::SmartReference<qorv::Library::Node> node = qorv::Library::nodeFromJSON(text.c_str());
    if (!node)
        return 0;
    std::vector<std::string> names;
    checkDescribedNode(*node, node->type == qorv::Library::AssetType::Folder, names);

    cJSON* value = qorv::Library::jsonFromNode(*node);
    char* printed = cJSON_PrintUnformatted(value);
    cJSON_Delete(value);
    if (!printed)
        return 0;
    qorv::SmartReference<qorv::Library::Node> again = qorv::Library::nodeFromJSON(printed);
    cJSON_free(printed);
    if (!again)
        abort();
    std::vector<std::string> namesAgain;
    checkDescribedNode(*again, again->type == qorv::Library::AssetType::Folder, namesAgain);
    if (names != namesAgain)
        abort();
    return 0;
}
