/*
 * Writes a material's text form to disk under a file name made from the material's name. The text
 * is complete before the output is opened, so building it never touches the target.
 */
#include "material/MaterialFiles.h"

#include "core/AtomicFile.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "material/Material.h"

namespace qorv {

std::string MaterialFiles::safeFileName(const std::string& name)
{
    if (name.empty() || name == ".")
        return "_";
    if (name == "..")
        return "__";
    std::string safe = name;
    // The cast keeps UTF-8 names intact: where char is signed, bytes from 0x80 up would be
    // negative and count as control characters.
    for (char& c : safe)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    return safe;
}

bool MaterialFiles::exportMaterial(const Material* material, const char* path)
{
    if (!material || !path || !*path) {
        Log::error("cannot write material file to %s", path ? path : "");
        return false;
    }
    std::string text;
    {
        // Texture paths are written relative to the material file.
        FileSystem::ProjDirectoryScope folder(FileSystem::getDirectoryOf(path).c_str());
        Log::info("exporting material file to %s", path);
        text = material->toString(Serializer::HintSceneFile);
    }
    AtomicFileStream out(path);
    // The order matters: commit, which replaces the target, is reached only after the full byte
    // count was written.
    if (!out.valid() || out.write(text.data(), int64_t(text.size())) != int64_t(text.size()) || !out.commit()) {
        Log::error("cannot write material file to %s", path);
        return false;
    }
    return true;
}

bool MaterialFiles::writeToFolder(const Material* material, const std::string& folder, const std::string& name)
{
    const std::string path = folder + safeFileName(name) + ".lqmat";
    return exportMaterial(material, path.c_str());
}

}  // namespace qorv
