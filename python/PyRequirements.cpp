// Installing a plug-in's requirements.txt with pip into the per-user package folder.
// pip runs as its own process with an argument vector (never a shell), once per
// plug-in and content of the file the user agreed to; headless runs install only when
// "-allow-pip" was given.
#include "python/PythonInstance.h"

#include "python/PyUtils.h"

#include "app/WindowSystem.h"
#include "core/AtomicFile.h"
#include "core/FileStream.h"
#include "core/FileSystem.h"
#include "core/Log.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <sstream>

extern char** environ;

namespace qorv {

namespace {

constexpr int64_t kMaxRequirementsBytes = 1 << 20;

// What the user decided per plug-in: the file's hash and "allowed", "denied" or
// "installed" (allowed, and pip succeeded for that content).
struct Decision {
    std::string hash;
    std::string state;
};

// Empty when the user folder can't be found. readDecisions then gives an empty map and
// writeDecisions does nothing, so no answer outlives the call.
std::string decisionsPath()
{
    std::string folder;
    if (!FileSystem::getUserDirectory(folder, FileSystem::AppDirectoryName))
        return std::string();
    return folder + "/pluginRequirements.txt";
}

// One line per plug-in: hash, state, path (the path last: it may hold spaces).
std::map<std::string, Decision> readDecisions()
{
    std::map<std::string, Decision> out;
    const std::string path = decisionsPath();
    FileStream file;
    if (path.empty() || !file.open(path.c_str(), FileStream::Read))
        return out;
    const int64_t length = file.length();
    if (length <= 0 || length > kMaxRequirementsBytes)
        return out;
    std::string text(size_t(length), '\0');
    if (file.read(text.data(), length) != length)
        return out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t a = line.find(' ');
        // Without a first space b is npos as well; searching from npos + 1 would wrap to 0 and
        // start over.
        const size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
        if (b == std::string::npos)
            continue;
        // For "ab12 allowed /x/my plug.py", a is 4 and b is 12: hash "ab12", state "allowed" (7
        // characters from index 5), path "/x/my plug.py". If a path occurs twice, the later line
        // wins.
        out[line.substr(b + 1)] = {line.substr(0, a), line.substr(a + 1, b - a - 1)};
    }
    return out;
}

void writeDecisions(const std::map<std::string, Decision>& decisions)
{
    const std::string path = decisionsPath();
    if (path.empty())
        return;
    std::string text;
    // A path with a line break would read back as two lines, so it is left out and that plug-in's
    // answer isn't kept.
    for (const auto& [plugin, decision] : decisions)
        if (plugin.find('\n') == std::string::npos)
            text += decision.hash + " " + decision.state + " " + plugin + "\n";
    AtomicFileStream file(path.c_str());
    if (!file.valid() || file.write(text.data(), int64_t(text.size())) != int64_t(text.size()) || !file.commit()) {
        file.discard();
        Log::error("PythonInstance - could not write %s", path.c_str());
    }
}

// Runs argv with standard output and error collected; the exit status, or -1 when
// the program did not start or a signal ended it.
int runProgram(const std::vector<std::string>& argv, std::string& output)
{
    int pipeEnds[2];
    // Close-on-exec keeps the raw pipe ends out of started programs. The copies dup2 makes don't
    // carry the flag, so the child still has its output.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    std::vector<char*> args;
    // These pointers lead into argv's strings, which must stay unchanged until the spawn returns.
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before the loop: while it is open, read never reports
    // end of file and the loop would hang.
    close(pipeEnds[1]);
    if (started != 0) {
        close(pipeEnds[0]);
        return -1;
    }
    char buffer[4096];
    // The output is drained before waitpid. Waiting first could deadlock, as a child that fills
    // the pipe blocks until someone reads.
    for (;;) {
        const ssize_t n = read(pipeEnds[0], buffer, sizeof(buffer));
        if (n > 0)
            output.append(buffer, size_t(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// SHA-256 of the text through the interpreter's own hashlib (the lock is held).
std::string sha256(const std::string& text)
{
    std::string out;
    PyObject* hashlib = PyImport_ImportModule("hashlib");
    // "y#" passes the length along, so zero bytes in the text are hashed too. A failed step leaves
    // the later pointers null and the result empty, and the exception is cleared at the end.
    PyObject* digest = hashlib ? PyObject_CallMethod(hashlib, "sha256", "y#", text.data(), Py_ssize_t(text.size())) : nullptr;
    PyObject* hex = digest ? PyObject_CallMethod(digest, "hexdigest", nullptr) : nullptr;
    if (hex && PyUnicode_Check(hex))
        out = PyUnicode_AsUTF8(hex);
    Py_XDECREF(hex);
    Py_XDECREF(digest);
    Py_XDECREF(hashlib);
    PyErr_Clear();
    return out;
}

}  // namespace

void PythonInstance::updateRequirements()
{
    const size_t slash = mPath.rfind('/');
    const std::string requirements = (slash == std::string::npos ? std::string() : mPath.substr(0, slash + 1)) +
                                     "requirements.txt";
    if (!FileSystem::fileExists(requirements.c_str()) || !isRunning())
        return;
    FileStream file;
    const int64_t length = file.open(requirements.c_str(), FileStream::Read) ? file.length() : -1;
    // The buffer stays empty for a bad length, so an oversized file is refused before memory is
    // taken for it. An empty file is accepted.
    std::string text(size_t(length > 0 && length <= kMaxRequirementsBytes ? length : 0), '\0');
    if (length < 0 || length > kMaxRequirementsBytes || (length > 0 && file.read(text.data(), length) != length)) {
        Log::error("PythonInstance - cannot read %s", requirements.c_str());
        return;
    }
    if (getSitePackages().empty()) {
        Log::error("PythonInstance - no per-user package folder; %s is not installed", requirements.c_str());
        return;
    }

    // The lock is held just for the hash and released before the dialog and pip, either of which
    // can take long.
    PyThreadState* previous = acquireLock(mThreadState);
    const std::string hash = sha256(text);
    releaseLock(previous);

    std::map<std::string, Decision> decisions = readDecisions();
    // Adds an empty record for a plug-in not seen before. Later assignments through this reference
    // change the map that writeDecisions saves.
    Decision& decision = decisions[mPath];
    if (decision.hash == hash && decision.state == "installed") {
        Log::info("PythonInstance - the requirements of %s are installed already", mPath.c_str());
        return;
    }
    // No dialog is possible here, so the flag alone decides, whatever answer is stored.
    if (WindowSystem::getHeadless()) {
        if (!getPipAllowed()) {
            Log::warning("PythonInstance - %s has requirements; headless runs install them only with -allow-pip",
                         mPath.c_str());
            return;
        }
    } else if (decision.hash != hash || decision.state == "denied") {
        // A refusal holds for this content; an edited file has another hash and is asked about
        // again. A stored "allowed" with the same hash skips this branch and goes straight to pip.
        if (decision.hash == hash && decision.state == "denied")
            return;
        const std::string question = "The plug-in " + mPath + " asks to install these Python packages:\n\n" + text +
                                     "\nInstall them?";
        const bool yes = WindowSystem::dialogBox(WindowSystem::DIALOG_YES_NO, question.c_str(),
                                                 "Plug-in Requirements") == WindowSystem::DIALOG_RESULT_AFFIRMATIVE;
        // Saved before pip starts, so the answer survives an interrupted install.
        decision = {hash, yes ? "allowed" : "denied"};
        writeDecisions(decisions);
        if (!yes)
            return;
    }

    // The version pin must stay at indices 8 and 9, where the loop erases it. pip accepts
    // --python-version only with restrictions such as --only-binary=:all:. Paths are separate
    // elements, so spaces in them need no quoting.
    std::vector<std::string> argv = {QORV_PYTHON_EXECUTABLE, "-m", "pip", "install", "--no-user", "--no-input",
                                     "--timeout", "15", "--python-version", "3.11", "--only-binary=:all:",
                                     "--target", getSitePackages(), "--requirement", requirements};
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string output;
        const int status = runProgram(argv, output);
        Log::info("PythonInstance - pip for %s ended with status %d:\n%s", mPath.c_str(), status, output.c_str());
        if (status == 0) {
            decision = {hash, "installed"};
            writeDecisions(decisions);
            return;
        }
        // The second try without the version pin; still wheels only.
        argv.erase(argv.begin() + 8, argv.begin() + 10);
    }
    // Both tries failed. "allowed" rather than "installed" makes a later call run pip again
    // without asking.
    decision = {hash, "allowed"};
    writeDecisions(decisions);
}

}  // namespace qorv
