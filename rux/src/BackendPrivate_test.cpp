// The backend stays private to the device layer. The front end's headers (rux/src/*.h,
// rux/src/shader/*.h) include no backend header and name no graphics API type, so the
// libraries above see neither. Outside the device layer only test programs and benches
// reach the backend, and only through vulkan/VulkanForTests.h.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace rux {
namespace {

namespace fs = std::filesystem;

// The one backend header that tests and benches may include; both rules below compare against this
// exact path.
const char* const kTestBackendHeader = "rux/src/vulkan/VulkanForTests.h";

// The text with comments and string and character literals blanked, lines kept, so
// names in prose ("a VkImage") are not taken for code.
std::string codeOnly(const std::string& text)
{
    // Characters are read from text and blanked in out, so blanking never affects what the scan
    // sees next. Both keep the same length, which keeps line numbers and columns equal to those of
    // the file.
    std::string out = text;
    enum { kCode, kLine, kBlock, kString, kChar } state = kCode;
    for (size_t i = 0; i < out.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (state) {
        case kCode:
            if (c == '/' && next == '/')
                state = kLine;
            else if (c == '/' && next == '*')
                state = kBlock;
            else if (c == '"')
                state = kString;
            else if (c == '\'')
                state = kChar;
            else
                continue;
            // Only an opening character gets here, since plain code took the continue above. For a
            // line comment the second slash is blanked on the next round, already in the new
            // state.
            out[i] = ' ';
            break;
        case kLine:
            if (c == '\n')
                state = kCode;
            else
                out[i] = ' ';
            break;
        case kBlock:
            if (c == '*' && next == '/') {
                // Writing at i + 1 stays in range: next is a slash only when that character
                // exists. Both characters are consumed together so the slash cannot open something
                // new.
                out[i] = out[i + 1] = ' ';
                ++i;
                state = kCode;
            } else if (c != '\n') {
                out[i] = ' ';
            }
            break;
        case kString:
        case kChar:
            // An escape is consumed as a pair, so an escaped quote does not end the literal and an
            // escaped backslash does not hide the closing quote. A newline after the backslash is
            // kept, or the later line numbers would slip.
            if (c == '\\' && next != '\0') {
                out[i] = ' ';
                if (next != '\n')
                    out[i + 1] = ' ';
                ++i;
            } else if (c == (state == kString ? '"' : '\'')) {
                out[i] = ' ';
                state = kCode;
            } else if (c != '\n') {
                out[i] = ' ';
            }
            break;
        }
    }
    return out;
}

// One include directive: its line counted from 1, the path without its delimiters, and whether it
// was written with angle brackets.
struct Include {
    int line;
    std::string path;
    bool angled;
};

// Works on the raw text rather than on the output of codeOnly, which would blank a quoted path
// along with the other string literals.
std::vector<Include> includesOf(const std::string& text)
{
    // Group 1 is the opening delimiter and group 2 the path. Spaces are allowed around the hash,
    // so "#  include <vulkan/vulkan.h>" is found too. Being static, the pattern is compiled once
    // for all the files scanned.
    static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> found;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::smatch m;
        // The pattern is slow unoptimised and most lines hold no include at all.
        if (line.find("include") != std::string::npos && std::regex_search(line, m, kInclude))
            found.push_back({number, m[2].str(), m[1].str() == "<"});
    }
    return found;
}

bool isBackendInclude(const Include& include)
{
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The prefix depends on the delimiters: angle brackets mean the API's own headers, quotes mean
    // the device layer's backend folder.
    return include.path.rfind(include.angled ? "vulkan/" : "rux/src/vulkan/", 0) == 0;
}

// A file of a test program or a bench rather than of a library.
bool isTestOrBench(const std::string& relative)
{
    // The bench folder is matched at the start of the relative path, but the test markers only in
    // the file name, so a folder with such a name does not exempt what lies in it.
    const std::string name = fs::path(relative).filename().string();
    return relative.rfind("bench/", 0) == 0 || name.find("_test.") != std::string::npos ||
           name.find("TestSupport") != std::string::npos;
}

// What keeps a front-end header from hiding the backend, one line per problem.
std::vector<std::string> frontEndHeaderProblems(const std::string& relative, const std::string& text)
{
    // Two passes fill this list: the first judges include directives, the second looks for API
    // names in the remaining code.
    std::vector<std::string> problems;
    for (const Include& include : includesOf(text)) {
        if (!isBackendInclude(include))
            continue;
        // A test-support header may bring the test programs' view of the backend.
        if (isTestOrBench(relative) && !include.angled && include.path == kTestBackendHeader)
            continue;
        problems.push_back(relative + ":" + std::to_string(include.line) + " includes " + include.path);
    }
    // The capital after the prefix and the word boundaries keep the front end's own names out:
    // VulkanBuffer does not match. PFN_vkVoidFunction gives one match and not two, because the
    // underscore before vk is a word character and so there is no boundary there.
    static const std::regex kApiName(R"(\b(Vk[A-Z]\w*|vk[A-Z]\w*|VK_\w+|PFN_vk\w+)\b)");
    static const std::regex kIncludeLine(R"(^\s*#\s*include)");
    std::istringstream lines(codeOnly(text));
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // The first pass has judged these lines. codeOnly leaves a path in angle brackets in
        // place, so without this skip a name inside it could be reported as well.
        if (std::regex_search(line, kIncludeLine))
            continue;
        // Each occurrence is a problem of its own: "vkCmdDraw(VK_NULL_HANDLE)" on one line adds
        // two.
        for (auto it = std::sregex_iterator(line.begin(), line.end(), kApiName); it != std::sregex_iterator(); ++it)
            problems.push_back(relative + ":" + std::to_string(number) + " names " + it->str());
    }
    return problems;
}

// What a file outside the device layer does wrong in reaching the backend.
std::vector<std::string> outsideProblems(const std::string& relative, const std::string& text)
{
    std::vector<std::string> problems;
    // Every backend include names a path with "vulkan/" in it: the thousands of files
    // without it need no closer look.
    if (text.find("vulkan/") == std::string::npos)
        return problems;
    for (const Include& include : includesOf(text)) {
        if (!isBackendInclude(include))
            continue;
        // Library code may not include any backend header, not even the one for tests. A test or
        // bench may include that one, and only in quotes.
        if (!isTestOrBench(relative))
            problems.push_back(relative + ":" + std::to_string(include.line) + " is library code and includes " +
                               include.path);
        else if (include.angled || include.path != kTestBackendHeader)
            problems.push_back(relative + ":" + std::to_string(include.line) + " includes " + include.path +
                               " instead of " + kTestBackendHeader);
    }
    return problems;
}

std::string readFile(const fs::path& path)
{
    // Binary mode reads the bytes as they are, with no newline translation. A file that cannot be
    // opened comes back as an empty string, in which the scans find nothing.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

bool isSource(const fs::path& path)
{
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".inl";
}

// The root comes from the environment, so the scan does not depend on the directory the test is
// run from. An unset variable gives an empty path, which both scanning tests assert against before
// they walk anything.
fs::path sourceRoot()
{
    const char* root = std::getenv("LANTRIX_SOURCE_DIR");
    return root ? fs::path(root) : fs::path();
}

// Tries the two rules on small made-up files, so that a scan of the real tree that finds nothing
// means something. Each text goes through both rules, and the expected counts can differ: an API
// type named in rux/src/Foo.h is one problem for a front-end header but none for outsideProblems,
// which looks at includes alone.
TEST(BackendPrivate, TheScanFindsEveryWayIn)
{
    struct Case {
        const char* what;
        const char* file;
        const char* text;
        size_t frontEndProblems;
        size_t outsideProblems;
    };
    const Case cases[] = {
        {"a backend header", "rux/src/Foo.h", "#include \"rux/src/vulkan/VulkanBuffer.h\"\n", 1, 1},
        {"the API's own header", "rux/src/Foo.h", "#  include <vulkan/vulkan.h>\n", 1, 1},
        {"an API handle type", "rux/src/Foo.h", "struct Foo { VkImage image; };\n", 1, 0},
        {"an API function and constant", "rux/src/Foo.h", "inline void f() { vkCmdDraw(VK_NULL_HANDLE); }\n", 2, 0},
        {"a function pointer type", "rux/src/Foo.h", "PFN_vkVoidFunction f;\n", 1, 0},
        {"names in comments and strings", "rux/src/Foo.h",
         "// holds a VkImage\n/* VkBuffer\n vkCmdDraw */ const char* s = \"VkFormat \\\" VK_X\";\n", 0, 0},
        {"a forward-declared backend half", "rux/src/Foo.h", "class VulkanBuffer;\nBackend<VulkanBuffer> mHalf;\n", 0,
         0},
        {"a front-end header", "rux/src/Foo.h", "#include \"rux/src/Backend.h\"\n#include <vector>\n", 0, 0},
        {"a test through the test header", "render/Foo_test.cpp", "#include \"rux/src/vulkan/VulkanForTests.h\"\n",
         0, 0},
        {"a test past the test header", "render/Foo_test.cpp", "#include \"rux/src/vulkan/VulkanShader.h\"\n", 1,
         1},
        {"a bench through the test header", "bench/foo_bench.cpp", "#include \"rux/src/vulkan/VulkanForTests.h\"\n",
         0, 0},
        {"library code through the test header", "render/Foo.cpp", "#include \"rux/src/vulkan/VulkanForTests.h\"\n",
         1, 1},
        {"a test-support header", "rux/src/GpuTestSupport.h", "#include \"rux/src/vulkan/VulkanForTests.h\"\n", 0,
         0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frontEndHeaderProblems(c.file, c.text).size(), c.frontEndProblems)
            << c.what << ":\n" << joined(frontEndHeaderProblems(c.file, c.text));
        EXPECT_EQ(outsideProblems(c.file, c.text).size(), c.outsideProblems)
            << c.what << ":\n" << joined(outsideProblems(c.file, c.text));
    }
}

TEST(BackendPrivate, FrontEndHeadersHideTheBackend)
{
    const fs::path root = sourceRoot();
    ASSERT_FALSE(root.empty()) << "LANTRIX_SOURCE_DIR is not set";
    std::vector<std::string> problems;
    // Counted so that an empty or misplaced source tree fails the test instead of passing for lack
    // of files.
    int headers = 0;
    // The iteration below does not descend, so the backend's own folder under rux/src is not held
    // to this rule. A new folder of front-end headers has to be added to this list.
    for (const char* folder : {"rux/src", "rux/src/shader"}) {
        ASSERT_TRUE(fs::is_directory(root / folder)) << (root / folder).string();
        for (const fs::directory_entry& entry : fs::directory_iterator(root / folder)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".h")
                continue;
            ++headers;
            // Paths are made relative with forward slashes, because isTestOrBench matches "bench/"
            // at the very start.
            const std::string relative = fs::relative(entry.path(), root).generic_string();
            for (const std::string& p : frontEndHeaderProblems(relative, readFile(entry.path())))
                problems.push_back(p);
        }
    }
    EXPECT_GT(headers, 20) << "the front end's headers were not found under " << root.string();
    EXPECT_TRUE(problems.empty()) << joined(problems);
}

TEST(BackendPrivate, OutsideTheDeviceLayerOnlyTestsReachTheBackend)
{
    const fs::path root = sourceRoot();
    ASSERT_FALSE(root.empty()) << "LANTRIX_SOURCE_DIR is not set";
    std::vector<std::string> problems;
    int files = 0;
    fs::recursive_directory_iterator it(root), end;
    for (; it != end; ++it) {
        const std::string name = it->path().filename().string();
        // Folders named build* and rux are skipped only at the top level; one with such a name
        // deeper down is still scanned. Skipping rux leaves out the whole device layer, which may
        // include its own backend.
        if (it->is_directory()) {
            // Build folders, version control and installed packages are not sources.
            const bool skip = name.empty() || name[0] == '.' || name == "node_modules" ||
                              (it.depth() == 0 && (name.rfind("build", 0) == 0 || name == "rux"));
            if (skip)
                it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !isSource(it->path()))
            continue;
        ++files;
        const std::string relative = fs::relative(it->path(), root).generic_string();
        for (const std::string& p : outsideProblems(relative, readFile(it->path())))
            problems.push_back(p);
    }
    // The floor only has to be high enough to show that the walk reached the real tree; problems
    // in the files are judged by the next line.
    EXPECT_GT(files, 500) << "the sources were not found under " << root.string();
    EXPECT_TRUE(problems.empty()) << joined(problems);
}

} // namespace
} // namespace rux
