#pragma once

// What a window test says when the program it drives stops answering: whether the
// program was busy or idle over the wait (its CPU seconds), what its threads were doing
// (their states and, where gdb is installed and may attach, their stacks), and which of
// its windows are mapped and which holds the keyboard.
#include "platform/linux/ProcessTestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace qorv::test {

// User and system CPU seconds the process used so far; -1 when it cannot be read.
inline double processCpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold spaces: the fields count from its closing parenthesis.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stoull(field);
        else if (i == 15)
            system = std::stoull(field);
    }
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// "name state" for each thread of the process, one a line (R running, S sleeping, D
// waiting on the disk or the device).
inline std::string threadStates(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::string out;
    if (DIR* dir = opendir(tasks.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            const std::string stat = readWholeFile(tasks + "/" + entry->d_name + "/stat");
            const size_t open = stat.find('('), close = stat.rfind(')');
            if (open != std::string::npos && close != std::string::npos && close + 2 < stat.size())
                out += "  " + stat.substr(open + 1, close - open - 1) + " " + stat[close + 2] + "\n";
        }
        closedir(dir);
    }
    return out;
}

// The stacks of the process's threads as gdb prints them (its output kept in
// scratchFile), or why there are none.
inline std::string threadStacks(pid_t pid, const std::string& scratchFile)
{
    if (!programOnPath("gdb"))
        return "  (gdb is not installed: no stacks)\n";
    const pid_t gdb = spawnProgram("gdb", {"-p", std::to_string(pid), "-batch", "-nx", "-ex", "thread apply all bt 12"},
                                   environmentWith({}), scratchFile);
    if (gdb <= 0 || waitForProcess(gdb, 120.0) == -1)
        return "  (gdb did not end within 120 s)\n";
    return readWholeFile(scratchFile);
}

// The file's last `lines` lines.
inline std::string logTail(const std::string& path, size_t lines = 40)
{
    const std::string text = readWholeFile(path);
    size_t at = text.size();
    for (size_t n = 0; n <= lines && at > 0;)
        if (text[--at] == '\n')
            ++n;
    return text.substr(at == 0 ? 0 : at + 1);
}

// The mapped top-level windows of the process with their names, and the window that
// holds the keyboard.
inline std::string windowsOfProcess(Display* display, pid_t pid)
{
    std::string out;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (pidAtom != None && XQueryTree(display, root, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            XWindowAttributes attributes{};
            const bool ours = XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                                 &format, &items, &after, &data) == Success &&
                              data && format == 32 && items == 1 &&
                              *reinterpret_cast<unsigned long*>(data) == (unsigned long)pid;
            if (data)
                XFree(data);
            if (!ours || !XGetWindowAttributes(display, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            char* name = nullptr;
            XFetchName(display, children[i], &name);
            char line[160];
            std::snprintf(line, sizeof line, "  0x%lx \"%s\" %dx%d+%d+%d\n", children[i], name ? name : "",
                          attributes.width, attributes.height, attributes.x, attributes.y);
            out += line;
            if (name)
                XFree(name);
        }
        if (children)
            XFree(children);
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    char line[64];
    std::snprintf(line, sizeof line, "  the keyboard: 0x%lx\n", focus);
    return out + line;
}

}  // namespace qorv::test
