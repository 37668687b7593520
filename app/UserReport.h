#pragma once

// The support report: build, system, processor, memory, graphics device and displays as
// a few "Name: value" lines, each ending in CR LF. Boot writes it to the log; the Help
// menu's feedback command copies it and offers to mail it. Main thread only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qorv {

class UserReport {
public:
    static constexpr int BuildNumber = 5022;

    // What the report is made of; gathered from the machine, or given by tests.
    struct Sources {
        std::string osRelease;  // the kernel's release, empty when unknown
        std::string cpuInfo;    // the text of /proc/cpuinfo
        uint64_t memoryBytes = 0;  // 0 when unknown
        std::string gpuName;
        bool unifiedMemory = false;
        uint64_t sharedMemory = 0;
        uint64_t dedicatedMemory = 0;
        std::vector<std::pair<int, int>> displays;  // width and height in pixels
    };
    static Sources gatherSources();

    // "Linux " and the kernel's release ("Linux " alone when unknown).
    static std::string getOS();
    static std::string prepareReportText();
    static std::string prepareReportText(const Sources& sources);
    // Opens a new e-mail to the support address (preference supportAddress) with the
    // report as its body; the result of handing the mailto link to the desktop.
    static bool emailReport(const std::string& reportText);
    // The mailto link emailReport opens.
    static std::string emailLink(const std::string& address, const std::string& reportText);
};

}  // namespace qorv
