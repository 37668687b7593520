#include "lantrix/UserReport.h"

#include "core/StringFormat.h"
#include "python/PythonInstance.h"
#include "rux/src/Context.h"
#include "rux/src/Render.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace qorv {

namespace {

// The value of the first line of a /proc file that starts with key, trimmed; empty
// when there is none. Lines are read in bounded pieces.
std::string procValue(const char* path, const char* key)
{
    FILE* file = std::fopen(path, "r");
    if (!file)
        return std::string();
    char line[512];
    std::string value;
    const size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof(line), file)) {
        if (std::strncmp(line, key, keyLength) != 0)
            continue;
        const char* colon = std::strchr(line + keyLength, ':');
        if (!colon)
            continue;
        value = colon + 1;
        break;
    }
    std::fclose(file);
    const size_t first = value.find_first_not_of(" \t");
    const size_t last = value.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
}

void addLine(std::string& out, const char* name, const std::string& value)
{
    out += name;
    out += ": ";
    out += value.empty() ? "unknown" : value;
    out += "\n";
}

std::string megabytes(uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%llu MB", (unsigned long long)(bytes / (1024 * 1024)));
    return text;
}

}  // namespace

std::string UserReport::prepareReportText(const void*)
{
    std::string out = "User Report\n";
    addLine(out, "Application", "Lantrix 5.0.0");
    utsname system{};
    if (uname(&system) == 0)
        addLine(out, "System", std::string(system.sysname) + " " + system.release + " " + system.machine);
    else
        addLine(out, "System", std::string());
    const unsigned threads = std::thread::hardware_concurrency();
    addLine(out, "CPU", procValue("/proc/cpuinfo", "model name") + " (" + std::to_string(threads) + " threads)");
    // "MemTotal:  24682080 kB"
    const std::string total = procValue("/proc/meminfo", "MemTotal");
    const unsigned long long kilobytes = std::strtoull(total.c_str(), nullptr, 10);
    addLine(out, "Memory", kilobytes ? megabytes(kilobytes * 1024) : std::string());
    if (rux::Render::getInitialized()) {
        const rux::Context& context = rux::Render::getContext();
        addLine(out, "GPU", context.deviceName);
        addLine(out, "GPU Memory", megabytes(context.dedicatedMemory) + " dedicated, " +
                                       megabytes(context.sharedMemory) + " shared");
    } else {
        addLine(out, "GPU", "not started");
    }
    addLine(out, "Python", PythonInstance::PythonVersion);
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

}  // namespace qorv
