/*
 * Builds the support report in two stages: gatherSources reads the machine into a Sources value,
 * and prepareReportText formats such a value without touching the system, so made-up input works
 * as well. A source that can't be read keeps its default, which the formatter shows as "Unknown"
 * or as an empty value rather than failing. emailReport takes finished text and wraps it in a
 * mailto link through emailLink. No state is kept here between calls.
 */
#include "app/UserReport.h"

#include "app/Preferences.h"
#include "core/FileSystem.h"
#include "core/StringEncoding.h"
#include "rux/src/Context.h"
#include "rux/src/Render.h"

#include <SDL2/SDL.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

namespace qorv {

namespace {

std::string trimReportValue(const std::string& text)
{
    // Empty or all-blank text gives npos for the start and must return early, since substr would
    // throw on that position.
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The model name and the count of distinct (physical id, core id) pairs of the
// processors in /proc/cpuinfo; 0 cores when the file names none.
void readCpuInfo(const std::string& text, std::string& model, int& cores)
{
    // Hyper-threads repeat a pair, which the set folds into one. Core ids can repeat across
    // sockets, so the physical id is part of the key: two sockets with cores 0 to 3 give 8 pairs,
    // not 4.
    std::set<std::pair<std::string, std::string>> seen;
    std::string physical;
    std::string core;
    std::istringstream lines(text);
    // A block without a core id adds nothing. Clearing both ids keeps one processor's values from
    // carrying over into the next.
    auto endProcessor = [&] {
        if (!core.empty())
            seen.insert({physical, core});
        physical.clear();
        core.clear();
    };
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            if (trimReportValue(line).empty())
                endProcessor();
            continue;
        }
        const std::string key = trimReportValue(line.substr(0, colon));
        const std::string value = trimReportValue(line.substr(colon + 1));
        if (key == "model name" && model.empty())
            model = value;
        else if (key == "physical id")
            physical = value;
        else if (key == "core id")
            core = value;
    }
    // The text may end without a blank line, leaving the last processor pending; after a blank
    // line core is empty and this call adds nothing.
    endProcessor();
    cores = int(seen.size());
}

}  // namespace

std::string UserReport::getOS()
{
    utsname system{};
    if (uname(&system) != 0)
        return "Linux ";
    return std::string("Linux ") + system.release;
}

UserReport::Sources UserReport::gatherSources()
{
    Sources sources;
    utsname system{};
    if (uname(&system) == 0)
        sources.osRelease = system.release;
    {
        // Files under /proc report a size of zero, so the stream is copied to its end. If the open
        // fails, cpuInfo stays empty and the CPU line reads "Unknown".
        std::ifstream in("/proc/cpuinfo");
        std::ostringstream text;
        text << in.rdbuf();
        sources.cpuInfo = text.str();
    }
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf returns -1 on failure, which would turn into a huge number once cast to unsigned.
    // Widening both factors first keeps the product from overflowing a 32-bit long.
    if (pages > 0 && pageSize > 0)
        sources.memoryBytes = uint64_t(pages) * uint64_t(pageSize);
    // Without an initialized renderer the graphics fields keep their defaults, and both the GPU
    // and VRAM lines read "Unknown".
    if (rux::Render::getInitialized()) {
        const rux::Context& context = rux::Render::getContext();
        sources.gpuName = context.deviceName;
        sources.unifiedMemory = context.unifiedMemory;
        sources.sharedMemory = context.sharedMemory;
        sources.dedicatedMemory = context.dedicatedMemory;
    }
    // Headless runs have no video subsystem and so no displays.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        const int count = SDL_GetNumVideoDisplays();
        for (int i = 0; i < count && i < 32; ++i) {
            SDL_DisplayMode mode;
            if (SDL_GetDesktopDisplayMode(i, &mode) == 0)
                sources.displays.push_back({mode.w, mode.h});
        }
    }
    return sources;
}

std::string UserReport::prepareReportText() { return prepareReportText(gatherSources()); }

std::string UserReport::prepareReportText(const Sources& sources)
{
    std::string out;
    auto line = [&out](const std::string& name, const std::string& value) { out += name + value + "\r\n"; };
    line("Lantrix Build: ", std::to_string(BuildNumber));
    line("OS: ", "Linux " + sources.osRelease);
    std::string model;
    int cores = 0;
    readCpuInfo(sources.cpuInfo, model, cores);
    std::string cpu = model.empty() ? "Unknown" : model;
    if (cores != 0)
        cpu += " " + std::to_string(cores) + "-Core";
    line("CPU: ", cpu);
    line("RAM: ", sources.memoryBytes ? std::to_string(sources.memoryBytes >> 30) + " GB" : "Unknown");
    line("GPU: ", sources.gpuName.empty() ? "Unknown" : sources.gpuName);
    std::string vram = "Unknown";
    // A unified device that reports no shared memory falls through to its dedicated figure. The
    // shift rounds down to whole mebibytes.
    if (sources.unifiedMemory && sources.sharedMemory)
        vram = std::to_string(sources.sharedMemory >> 20) + " MB (shared)";
    else if (sources.dedicatedMemory)
        vram = std::to_string(sources.dedicatedMemory >> 20) + " MB";
    line("VRAM: ", vram);
    std::string displays;
    for (size_t i = 0; i < sources.displays.size(); ++i) {
        if (i)
            displays += ", ";
        displays += "Monitor " + std::to_string(i) + ": " + std::to_string(sources.displays[i].first) + " x " +
                    std::to_string(sources.displays[i].second);
    }
    line("Display(s): ", displays);
    return out;
}

std::string UserReport::emailLink(const std::string& address, const std::string& reportText)
{
    const std::string body = "\r\n\r\n=====================\r\n" + reportText;
    // The address is a setting: one that could add fields of its own ("?", "&") or
    // another recipient is left out, and the user fills in the address.
    const bool plainAddress = address.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                        "0123456789@._+-") == std::string::npos;
    // The body has to be encoded because its line breaks, spaces and "=" signs can't stand raw in
    // a link. An empty address passes the check and gives "mailto:?body=...", a message with no
    // recipient.
    return "mailto:" + (plainAddress ? address : std::string()) + "?body=" + StringEncoding::urlEncode(body);
}

bool UserReport::emailReport(const std::string& reportText)
{
    return FileSystem::launchURL(emailLink(Preferences::Global.supportAddress, reportText).c_str());
}

}  // namespace qorv
