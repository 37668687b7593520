// The open, save and folder panels. The desktop's panel runs as a separate program
// (zenity) that prints the chosen paths; a headless run or a replaced panel function
// answers without it.

#include "core/FileSystem.h"

#include <atomic>
#include <cctype>

#include "core/ChildProcess.h"
#include "core/FileType.h"
#include "core/Log.h"

namespace qorv {

namespace {

// Both settings are process-wide and read afresh for each panel, so a change counts from the next
// panel on. A null function means that the panel program is run.
std::atomic<bool> sHeadless{false};
std::atomic<FileSystem::PanelFunction> sPanelFunction{nullptr};

// Panel program and its exit status for a cancelled panel.
constexpr const char* kPanelProgram = "zenity";
constexpr int kPanelCancelled = 1;

// The order matters, because the save panel offers its filters in it: the custom extension, then
// each type's main extension followed by its alternate. With custom "lqx" and the types tif and
// png the result is lqx, tif, tiff, png.
std::vector<std::string> offeredExtensions(const FileType::TypeList& types) {
    std::vector<std::string> extensions;
    if (types.customExtension && types.customExtension[0])
        extensions.emplace_back(types.customExtension);
    // Keeps the loop within the list's capacity even if count is larger.
    const int count = types.count < FileType::TypeList::kCapacity ? types.count : FileType::TypeList::kCapacity;
    for (int i = 0; i < count; ++i) {
        const FileType::Record* record = FileType::getRecord(types.types[i]);
        extensions.emplace_back(record->extension);
        if (record->alternate[0])
            extensions.emplace_back(record->alternate);
    }
    return extensions;
}

// "*.png" that also matches "*.PNG": the panel compares patterns case-sensitively, while
// names from other systems often carry upper-case extensions.
std::string anyCasePattern(const std::string& extension) {
    // For example, "tif" gives "*.[tT][iI][fF]" and "7z" gives "*.7[zZ]".
    std::string pattern = "*.";
    for (char c : extension) {
        // std::isalpha is undefined for negative values, which a plain char can hold for bytes
        // above 127.
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(u));
            pattern += static_cast<char>(std::toupper(u));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[') {
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

// The panel reads "NAME | PATTERN PATTERN ..."; "|" and " " are its separators.
bool usableInFilter(const std::string& extension) {
    // An extension such as "a b" would be read as two patterns, so filterArgument leaves it out
    // and keeps the others.
    return !extension.empty() && extension.find_first_of("| ") == std::string::npos;
}

// For {"tif", "png"} this gives "--file-filter=tif, png | *.[tT][iI][fF] *.[pP][nN][gG]". The
// result is empty when no extension is usable, and panelArguments then adds no filter, since one
// without patterns would be meaningless.
std::string filterArgument(const std::vector<std::string>& extensions) {
    std::string name;
    std::string patterns;
    for (const std::string& extension : extensions) {
        if (!usableInFilter(extension))
            continue;
        name += name.empty() ? "" : ", ";
        name += extension;
        // Each pattern brings its own leading space, which also separates the first one from the
        // bar.
        patterns += ' ';
        patterns += anyCasePattern(extension);
    }
    if (patterns.empty())
        return std::string();
    return "--file-filter=" + name + " |" + patterns;
}

std::vector<std::string> panelArguments(const FileSystem::PanelRequest& request) {
    using Kind = FileSystem::PanelRequest::Kind;
    std::vector<std::string> argv = {kPanelProgram, "--file-selection"};
    switch (request.kind) {
    case Kind::Open:
        if (request.allowMultiple) {
            argv.emplace_back("--multiple");
            // Replaces zenity's default separator "|", which may occur in a file name.
            // runPanelProgram splits the output at the same character, so the two must change
            // together.
            argv.emplace_back("--separator=\n");
        }
        // The open panel accepts every offered extension at once.
        if (std::string filter = filterArgument(request.extensions); !filter.empty())
            argv.push_back(filter);
        break;
    case Kind::Save:
        argv.emplace_back("--save");
        argv.emplace_back("--confirm-overwrite");
        if (!request.suggestedName.empty())
            argv.push_back("--filename=" + request.suggestedName);
        // One filter per extension: the user picks the type the file is saved as.
        for (const std::string& extension : request.extensions)
            if (std::string filter = filterArgument({extension}); !filter.empty())
                argv.push_back(filter);
        break;
    case Kind::Folder:
        argv.emplace_back("--directory");
        break;
    }
    return argv;
}

// True means only that the program ended with status 0; chosen may still be empty, which showPanel
// turns into a cancel.
bool runPanelProgram(const FileSystem::PanelRequest& request, std::vector<std::string>& chosen) {
    std::string output;
    int status = -1;
    if (!ChildProcess::run(panelArguments(request), output, status)) {
        Log::warning("FileSystem::showPanel - cannot run %s", kPanelProgram);
        return false;
    }
    // Cancelling is an ordinary answer, so unlike the failures around it, it is not logged.
    if (status == kPanelCancelled)
        return false;
    if (status != 0) {
        Log::warning("FileSystem::showPanel - %s ended with status %d", kPanelProgram, status);
        return false;
    }
    // Removes only the line end that the program prints after its answer.
    if (!output.empty() && output.back() == '\n')
        output.pop_back();
    // A single answer is taken whole and not split, so a path that contains a line break stays in
    // one piece.
    if (!request.allowMultiple) {
        if (!output.empty())
            chosen.push_back(output);
        return true;
    }
    size_t start = 0;
    // With "/a\n/b" the first pass takes "/a" and sets start to 3, the second finds no separator,
    // takes "/b" up to the end at 5 and sets start to 6, which ends the loop. Empty output passes
    // once and adds nothing.
    while (start <= output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        if (end > start)
            chosen.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

// When this returns true, chosen holds at least one path and none is empty; the callers' front()
// and resize(1) rely on that. After false, chosen may still hold paths, so callers pass a local
// vector and drop it. Headless mode is tested first and thus also silences a replaced panel
// function.
bool showPanel(const FileSystem::PanelRequest& request, std::vector<std::string>& chosen) {
    if (sHeadless.load())
        return false;
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // replaces the function in between.
    FileSystem::PanelFunction function = sPanelFunction.load();
    const bool confirmed = function ? function(request, chosen) : runPanelProgram(request, chosen);
    // An empty answer is no answer: callers take the first path of a confirmed panel.
    std::erase_if(chosen, [](const std::string& path) { return path.empty(); });
    return confirmed && !chosen.empty();
}

}  // namespace

// Appends to out and keeps what is already there; when the panel is cancelled, out is left
// untouched.
bool FileSystem::fileOpen(std::vector<std::string>& out, const FileType::TypeList& types,
                          bool allowMultiple) {
    PanelRequest request;
    request.kind = PanelRequest::Kind::Open;
    request.allowMultiple = allowMultiple;
    request.extensions = offeredExtensions(types);
    std::vector<std::string> chosen;
    if (!showPanel(request, chosen))
        return false;
    // A replaced panel function may return several paths although one was asked for; only the
    // first is kept.
    if (!allowMultiple)
        chosen.resize(1);
    out.insert(out.end(), chosen.begin(), chosen.end());
    return true;
}

bool FileSystem::fileSave(std::string& path, const FileType::TypeList& types,
                          const char* suggestedName, const char* /*unused*/) {
    PanelRequest request;
    request.kind = PanelRequest::Kind::Save;
    request.extensions = offeredExtensions(types);
    if (suggestedName)
        request.suggestedName = suggestedName;
    std::vector<std::string> chosen;
    if (!showPanel(request, chosen))
        return false;
    // Taken exactly as the panel returned it: no extension is added if the user typed a name
    // without one.
    path = chosen.front();
    return true;
}

bool FileSystem::folderOpen(std::string& path, const char* /*unused1*/, const char* /*unused2*/) {
    PanelRequest request;
    request.kind = PanelRequest::Kind::Folder;
    std::vector<std::string> chosen;
    if (!showPanel(request, chosen))
        return false;
    path = chosen.front();
    return true;
}

// Null restores the desktop's panel program.
void FileSystem::setPanelFunction(PanelFunction function) { sPanelFunction.store(function); }

void FileSystem::setHeadless(bool headless) { sHeadless.store(headless); }

bool FileSystem::isHeadless() { return sHeadless.load(); }

}  // namespace qorv
