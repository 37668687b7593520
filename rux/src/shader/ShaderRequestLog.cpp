#include "rux/src/shader/ShaderRequestLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/Log.h"

namespace qorv {

namespace {

constexpr const char kShaderFolder[] = "data/shader/";

bool endsWith(const std::string& text, const char* tail)
{
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

void appendDefine(std::string& out, const ShaderResourceDesc::Define& d)
{
    out += d.name;
    if (!d.parameters.empty())
        out += "(" + d.parameters + ")";
    if (!d.value.empty())
        out += "=" + d.value;
}

// A path under a shader folder ("data/shader/...", relative or not) relative to that
// folder; other paths as they are.
std::string shaderRelative(const std::string& path)
{
    if (path.compare(0, sizeof(kShaderFolder) - 1, kShaderFolder) == 0)
        return path.substr(sizeof(kShaderFolder) - 1);
    const size_t inside = path.rfind(std::string("/") + kShaderFolder);
    if (path.empty() || path[0] != '/' || inside == std::string::npos)
        return path;
    return path.substr(inside + sizeof(kShaderFolder));
}

} // namespace

std::string ShaderRequestLog::line(const char* const paths[rux::kShaderStageCount], const ShaderResourceDesc& desc)
{
    std::string out;
    const auto word = [&out](const std::string& w) {
        if (!out.empty())
            out += ' ';
        out += w;
    };
    std::string folder; // of the last stage, which subroutine names are relative to
    for (uint32_t s = 0; s < rux::kShaderStageCount; ++s) {
        if (!paths[s] || !*paths[s])
            continue;
        const std::string path = shaderRelative(paths[s]);
        if (s == rux::SHADER_COMPUTE && !endsWith(path, ".comp"))
            word("@compute");
        word(path);
        folder = std::filesystem::path(path).parent_path().generic_string();
    }
    if (desc.computeUsesFragmentSubroutines)
        word("@fragsubs");
    for (const ShaderResourceDesc::Subroutine& sub : desc.subroutines) {
        if (sub.name.empty())
            continue;
        // Code that names a subroutine by its absolute path (beside the program) asks
        // for the file that the path relative to the stage's folder names in the list.
        std::string name = sub.name;
        if (!name.empty() && name[0] == '/' && shaderRelative(name) != name)
            name = std::filesystem::path(shaderRelative(name)).lexically_relative(folder).generic_string();
        std::string w = "+" + name;
        char separator = ':';
        for (const ShaderResourceDesc::Define& d : sub.defines) {
            if (d.name.empty())
                continue;
            w += separator;
            separator = ',';
            appendDefine(w, d);
        }
        word(w);
    }
    for (const ShaderResourceDesc::Define& d : desc.defines) {
        if (d.name.empty())
            continue;
        std::string w;
        appendDefine(w, d);
        word(w);
    }
    return out;
}

bool ShaderRequestLog::append(const char* path, const std::string& line)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const std::string text = line + "\n";
    ssize_t written;
    do
        written = ::write(fd, text.data(), text.size());
    while (written < 0 && errno == EINTR);
    const bool closed = ::close(fd) == 0;
    // A short write cannot be completed without another process's line landing between
    // the halves; it is reported rather than patched up.
    return closed && written == static_cast<ssize_t>(text.size());
}

void ShaderRequestLog::note(const char* const paths[rux::kShaderStageCount], const ShaderResourceDesc& desc)
{
    std::string text = line(paths, desc);
    std::lock_guard<std::mutex> lock(mMutex);
    if (mFailed || !mWritten.insert(text).second)
        return;
    if (!append(mPath.c_str(), text)) {
        mFailed = true; // one message, not one per request
        Log::error("Shader request log: cannot append to %s: %s", mPath.c_str(), std::strerror(errno));
    }
}

ShaderRequestLog* ShaderRequestLog::process()
{
    static ShaderRequestLog* const sLog = [] {
        const char* path = std::getenv("LANTRIX_SHADER_REQUEST_LOG");
        return path && *path ? new ShaderRequestLog(path) : nullptr;
    }();
    return sLog;
}

} // namespace qorv
