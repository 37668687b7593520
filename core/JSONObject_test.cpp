/*
 * Exercises JSONObject through its public interface with GoogleTest, from loading damaged text to
 * bundling the files a document names. Most tests write a small JSON text into a private temporary
 * folder, load it through the file constructor, act on handles and compare the result as
 * unformatted text, so member order and duplicate names count as well as values. Failures are
 * observed twice: by the returned value or validity, and in places by the message left in Log,
 * which is shared by the whole process and so is cleared or measured before the step under test.
 * The asset tests add a project folder and a library folder reached through a path variable,
 * because those operations look at real files.
 */
#include "core/JSONObject.h"

#include "core/FileSystem.h"
#include "core/Log.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace qorv {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder and a cleared last error. The helpers place names below mDir, so
// they work only after SetUp has filled it.
class JSONObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six trailing X characters in place, so the pattern has to be a
        // writable string; afterwards it holds the name of the folder that was created.
        std::string pattern = (fs::temp_directory_path() / "lantrix-json-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mDir = pattern;
        Log::clearLastError();
    }
    void TearDown() override
    {
        // The error_code overload reports a failed removal in its argument instead of throwing out
        // of TearDown.
        std::error_code ignored;
        fs::remove_all(mDir, ignored);
    }

    std::string path(const std::string& name) const { return (mDir / name).string(); }

    // Creates the parent folders first, so a name such as "project/sub/b.obj" works on its own.
    // Binary mode and the string's own length keep every byte, NUL included. The stream is closed
    // on return, so the caller can read the complete file at once.
    std::string writeText(const std::string& name, const std::string& text) const
    {
        const std::string file = path(name);
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream out(file, std::ios::binary);
        out << text;
        return file;
    }

    static std::string readText(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Reuses the name doc.json: opening the stream truncates the old text, so a test may call this
    // in a loop and each handle is parsed from the latest text alone.
    JSONObject fromText(const std::string& text)
    {
        return JSONObject(writeText("doc.json", text).c_str());
    }

    static std::string lastError()
    {
        std::string text;
        Log::getLastError(text);
        return text;
    }

    fs::path mDir;
};

// The handle's item printed compactly, for comparing whole documents.
std::string compact(const JSONObject& object)
{
    // Parsing the printed text again and printing it without layout removes tabs and line breaks
    // but keeps member order and repeated names. An invalid handle prints as empty text, which
    // does not parse, so it yields the marker below rather than a null pointer passed to
    // std::string.
    const std::string text = object.toString();
    cJSON* tree = cJSON_Parse(text.c_str());
    if (!tree)
        return "<unparsable>";
    char* printed = cJSON_PrintUnformatted(tree);
    std::string result = printed;
    // The printed buffer belongs to cJSON's allocator, so it is released with cJSON_free, after
    // its text has been copied into result.
    cJSON_free(printed);
    cJSON_Delete(tree);
    return result;
}

// Every read-only operation, so a test can run them all over a handle of unknown shape.
void exerciseReads(const JSONObject& object)
{
    // Results are discarded on purpose: the calls only have to return normally whether "a" is
    // missing, has another type or there is no item at all. The buffer has 16 floats because
    // getMatrix may write that many; the vector and colour getters use the first four.
    int i = 0;
    float f = 0;
    bool b = false;
    std::string s;
    float v[16] = {};
    object.get("a", i);
    object.get("a", f);
    object.get("a", b);
    object.get("a", s);
    object.getVec4("a", v);
    object.getMatrix("a", v);
    object.getColor4("a", v);
    object.hasNonZero();
    object.toString();
    object.getName();
    object.duplicate().toString();
    object.findParent();
    object.collectFilenames();
    // Stepping past the last child leaves a handle that holds no item, so isValid ends the loop;
    // for a childless or invalid object the loop body does not run.
    for (JSONObject child = object.firstChild(); child.isValid(); child++)
        child.getChildCount();
}

// ---------------------------------------------------------------------------
// Loading untrusted files

TEST_F(JSONObjectTest, LoadingGivesValidHandlesOnlyForWholeDocuments)
{
    // A folder with a file's name is a separate case from a missing file: both give an invalid
    // handle, but only the folder is expected to leave a message.
    fs::create_directories(mDir / "folder.json");
    struct Case {
        const char* what;
        const char* fileName;
        const char* text;  // null: do not create the file
        bool valid;
        bool logged;
    };
    // Three rows have a null text for different reasons: the missing file must not exist, the
    // folder was made above, and nul.json needs an explicit length that a plain C string in this
    // table cannot carry.
    const Case cases[] = {
        {"missing file", "missing.json", nullptr, false, false},
        {"folder", "folder.json", nullptr, false, true},
        {"empty file", "empty.json", "", false, true},
        {"only whitespace", "ws.json", " \n\t ", false, true},
        {"object", "object.json", "{\"a\": 1}", true, false},
        {"array root", "array.json", "[1, 2]", true, false},
        {"embedded NUL", "nul.json", nullptr, false, true},
    };
    // The count of 9 covers the whole text, including the NUL as sixth byte. Without it the string
    // would end after the colon, and the case would test a truncated document instead of an
    // embedded NUL.
    writeText("nul.json", std::string("{\"a\":\0 1}", 9));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.text)
            writeText(c.fileName, c.text);
        // Clearing for every row keeps a message from the row before from satisfying the check on
        // this one.
        Log::clearLastError();
        JSONObject doc(path(c.fileName).c_str());
        EXPECT_EQ(doc.isValid(), c.valid);
        EXPECT_EQ(!lastError().empty(), c.logged) << lastError();
        if (c.logged) {
            EXPECT_NE(lastError().find(c.fileName), std::string::npos);
        }
        // Writing succeeds exactly for the rows that loaded, so an invalid handle reports false
        // instead of producing an output file as if it held a document.
        EXPECT_EQ(doc.writeFile(path("out.json").c_str()), c.valid);
    }
    EXPECT_TRUE(JSONObject(path("array.json").c_str()).isArray());
    EXPECT_FALSE(JSONObject(path("object.json").c_str()).isArray());
}

TEST_F(JSONObjectTest, EveryTruncationOfADocumentIsRejectedSafely)
{
    // The text mixes escapes, fractions, exponents, literals, nested and empty containers, so the
    // cuts fall inside many kinds of token. Its closing brace is the last character, which makes
    // every shorter prefix incomplete, the empty one at length 0 included.
    const std::string document =
        "{\"name\": \"brush \\u00e9\\n\", \"size\": 12.5, \"on\": true, \"off\": false, \"none\": null,\n"
        " \"color\": {\"r\": 255, \"g\": 128, \"b\": 0}, \"list\": [1, -2e3, [\"x\", {}], []],\n"
        " \"file\": \"a.png\"}";
    // Confirms that the full text parses; otherwise the rejections below would prove nothing about
    // truncation.
    ASSERT_TRUE(fromText(document).isValid());
    for (size_t length = 0; length < document.size(); ++length) {
        SCOPED_TRACE(length);
        Log::clearLastError();
        JSONObject doc = fromText(document.substr(0, length));
        EXPECT_FALSE(doc.isValid());
        EXPECT_NE(lastError().find("not valid JSON"), std::string::npos);
        // After a failed parse the handle holds a tree reference without a tree, a different state
        // from a default handle. Reads, writes and building must all treat it as having no item.
        EXPECT_EQ(doc.toString(), "");
        EXPECT_EQ(doc.getChildCount(), 0);
        EXPECT_FALSE(doc.writeFile(path("out.json").c_str()));
        doc.set("a", 1);
        EXPECT_FALSE(doc.createObject("o").isValid());
        exerciseReads(doc);
    }
}

TEST_F(JSONObjectTest, CorruptedBytesNeverBreakTheHandle)
{
    const std::string document = "{\"a\": [1, {\"b\": \"c.png\", \"d\": [true, null]}], \"e\": {\"f\": -0.5}}";
    const char replacements[] = {'\0', '"', '{', '[', ']', '}', ',', ':', '\\', '\xff'};
    // Tries each of the ten replacement bytes at each position. Validity is not asserted, because
    // some results are still proper JSON, for example when a quote is replaced by a quote.
    for (size_t at = 0; at < document.size(); ++at) {
        for (char replacement : replacements) {
            std::string corrupted = document;
            corrupted[at] = replacement;
            JSONObject doc = fromText(corrupted);
            exerciseReads(doc);
            if (doc.isValid())
                exerciseReads(doc.getObject("a"));
        }
    }
}

TEST_F(JSONObjectTest, DeepNestingIsRejectedOrWalkedWithoutRecursion)
{
    // Far beyond what the parser accepts: refused with a message, not a crash.
    for (const std::string& deep : {std::string(200000, '['),
                                    std::string(200000, '[') + std::string(200000, ']')}) {
        Log::clearLastError();
        // The first text is also unclosed, but the second is balanced, so only its nesting depth
        // can get it refused.
        EXPECT_FALSE(fromText(deep).isValid());
        EXPECT_FALSE(lastError().empty());
    }

    // Deep but accepted: every walk reaches the innermost item.
    const int depth = 900;
    // Builds 900 objects around one innermost object, 901 levels in all, which stays below cJSON's
    // default nesting limit of 1000.
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "{\"a\": ";
    text += "{\"leaf\": \"x.png\", \"n\": 1}";
    text += std::string(depth, '}');
    JSONObject doc = fromText(text);
    ASSERT_TRUE(doc.isValid());
    EXPECT_TRUE(doc.hasNonZero());
    JSONObject inner = doc;
    // Each step enters the only member of the current object, so after 900 steps inner is the
    // object that holds "leaf" and "n".
    for (int i = 0; i < depth; ++i)
        inner = inner.getObject("a");
    ASSERT_TRUE(inner.hasObject("leaf"));
    EXPECT_TRUE(inner.findParent().isValid());
    // The count tells the parent from inner itself: the parent has the single member "a", while
    // inner has two.
    EXPECT_EQ(inner.findParent().getChildCount(), 1);
    std::vector<JSONObject> strings;
    JOHelp::collectStrings(doc, strings);
    // Only childless string items are collected, so the wrapping objects and the number "n" do not
    // appear.
    ASSERT_EQ(strings.size(), 1u);
    EXPECT_EQ(strings[0].getName(), "leaf");
    // The change is made from the root and read through inner, which sees it because both handles
    // share one tree.
    doc.replaceString("x.png", "y.png");
    std::string leaf;
    EXPECT_TRUE(inner.get("leaf", leaf));
    EXPECT_EQ(leaf, "y.png");
    EXPECT_EQ(compact(doc.duplicate()), compact(doc));
}

// ---------------------------------------------------------------------------
// Typed getters

TEST_F(JSONObjectTest, TypedGettersConvertOrRefuse)
{
    JSONObject doc = fromText(
        "{\"f\": 2.7, \"negf\": -2.7, \"big\": 1e20, \"small\": -1e20, \"huge\": 1e300, \"Count\": 3,"
        " \"t\": true, \"no\": false, \"s\": \"text\", \"n\": null, \"o\": {}}");
    ASSERT_TRUE(doc.isValid());

    struct IntCase {
        const char* name;
        bool found;
        int value;
    };
    // Fractions are cut towards zero, so 2.7 gives 2 and -2.7 gives -2, and values beyond 32 bits
    // stop at the nearest limit. A bool, string, null or object is refused rather than converted.
    // "count" and "COUNT" both find the stored "Count".
    const IntCase ints[] = {
        {"f", true, 2},          {"negf", true, -2}, {"big", true, INT_MAX}, {"small", true, INT_MIN},
        {"count", true, 3},      {"COUNT", true, 3}, {"t", false, 0},        {"s", false, 0},
        {"n", false, 0},         {"o", false, 0},    {"missing", false, 0},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.name);
        // Starts from a value that no row expects, so a getter that writes its output and then
        // reports failure is noticed.
        int value = 77;
        EXPECT_EQ(doc.get(c.name, value), c.found);
        EXPECT_EQ(value, c.found ? c.value : 77);
    }

    float f = -1;
    EXPECT_TRUE(doc.get("f", f));
    EXPECT_FLOAT_EQ(f, 2.7f);
    // 1e300 is far above the largest float, about 3.4e38. The getter still reports success and the
    // value becomes infinity, unlike the int getter, which saturates.
    EXPECT_TRUE(doc.get("huge", f));
    EXPECT_TRUE(std::isinf(f));
    f = -1;
    EXPECT_FALSE(doc.get("s", f));
    EXPECT_EQ(f, -1);

    bool b = false;
    EXPECT_TRUE(doc.get("T", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(doc.get("no", b));
    EXPECT_FALSE(b);
    // Set to true first, so the check after both refusals shows that neither the number nor the
    // null was turned into a bool.
    b = true;
    EXPECT_FALSE(doc.get("f", b));
    EXPECT_FALSE(doc.get("n", b));
    EXPECT_TRUE(b);

    std::string s = "keep";
    EXPECT_FALSE(doc.get("f", s));
    EXPECT_EQ(s, "keep");
    EXPECT_TRUE(doc.get("S", s));
    EXPECT_EQ(s, "text");

    const JSONObject empty;
    int i = 5;
    EXPECT_FALSE(empty.get("f", i));
    // A null name is refused like a missing member, even on a valid document.
    EXPECT_FALSE(doc.get(nullptr, i));
    EXPECT_EQ(i, 5);
}

// ---------------------------------------------------------------------------
// Setters

TEST_F(JSONObjectTest, SettersUpdateInPlaceOnlyWhenKindMatches)
{
    // Each row loads before, applies change to the root handle and compares the whole document
    // with after, so an extra, lost or reordered member fails the row.
    struct Case {
        const char* what;
        const char* before;
        std::function<void(JSONObject&)> change;
        const char* after;
    };
    // In the colour row the components are scaled by 255: 0.5 gives 127.5 and is stored as 128,
    // -0.5 gives -127.5 and is stored as -128, 1.5 gives 382.5 and is stored as 383, and 2 gives
    // 510. The row with 40 characters replaces a one-character text, so the update cannot rely on
    // the old value's length.
    const Case cases[] = {
        {"number updated in place", "{\"n\":1,\"z\":0}", [](JSONObject& o) { o.set("n", 5); },
         "{\"n\":5,\"z\":0}"},
        {"float updated in place", "{\"n\":1}", [](JSONObject& o) { o.set("n", 0.25f); }, "{\"n\":0.25}"},
        {"lookup ignores case, keeps stored name", "{\"Name\":\"a\"}",
         [](JSONObject& o) { o.set("name", "b"); }, "{\"Name\":\"b\"}"},
        {"string member of a number name stays", "{\"n\":\"s\"}", [](JSONObject& o) { o.set("n", 5); },
         "{\"n\":\"s\",\"n\":5}"},
        {"bool updated in place", "{\"b\":true}", [](JSONObject& o) { o.set("b", false); },
         "{\"b\":false}"},
        {"bool beside a number", "{\"b\":0}", [](JSONObject& o) { o.set("b", true); },
         "{\"b\":0,\"b\":true}"},
        {"longer text", "{\"s\":\"a\"}", [](JSONObject& o) { o.set("s", std::string(40, 'x')); },
         "{\"s\":\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"}"},
        {"string beside null", "{\"s\":null}", [](JSONObject& o) { o.set("s", "v"); },
         "{\"s\":null,\"s\":\"v\"}"},
        {"missing members are added", "{}",
         [](JSONObject& o) {
             o.set("i", -3);
             o.setCS("b", true);
             // The string is a temporary that dies with this statement. Only the name may be kept
             // by reference; the value has to be copied for "t" to appear in the result.
             o.setCS("s", std::string("t"));
         },
         "{\"i\":-3,\"b\":true,\"s\":\"t\"}"},
        {"null name or value changes nothing", "{\"s\":\"a\"}",
         [](JSONObject& o) {
             o.set(nullptr, 1);
             // The cast names the const char* overload. That overload also matters for literals:
             // without it, a text literal would convert to bool in preference to std::string.
             o.set("s", static_cast<const char*>(nullptr));
             o.setVec2(nullptr, 1, 2);
         },
         "{\"s\":\"a\"}"},
        {"vector setters always add", "{}",
         [](JSONObject& o) {
             // Unlike set, the second call does not look for an existing "p"; both objects stay,
             // and a lookup by name would find the first.
             o.setVec2("p", 1, 2);
             o.setVec2("p", 3, 4);
         },
         "{\"p\":{\"x\":1,\"y\":2},\"p\":{\"x\":3,\"y\":4}}"},
        {"colours round half away from zero, unclamped", "{}",
         [](JSONObject& o) { o.setColor4("c", 0.5f, -0.5f, 1.5f, 2.0f); },
         "{\"c\":{\"r\":128,\"g\":-128,\"b\":383,\"a\":510}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JSONObject doc = fromText(c.before);
        ASSERT_TRUE(doc.isValid());
        c.change(doc);
        EXPECT_EQ(compact(doc), c.after);
    }

    // The first member of a name is the one read back.
    JSONObject doc = fromText("{\"n\":\"s\"}");
    // The number is added behind the string, so the int getter meets the string first and refuses,
    // although a number of that name now exists.
    doc.set("n", 5);
    int n = 0;
    EXPECT_FALSE(doc.get("n", n));

    JSONObject empty;
    // Setters do not create a tree by themselves; an empty handle stays empty until initStorage is
    // called.
    empty.set("a", 1);
    empty.setColor3("c", 1, 1, 1);
    EXPECT_FALSE(empty.isValid());
}

TEST_F(JSONObjectTest, ConstantNamesSurviveCopiesAndRelease)
{
    // The name has static storage, which setCS requires: it outlives both the source tree and its
    // copy.
    static const char kName[] = "constantName";
    JSONObject copy;
    {
        JSONObject doc;
        doc.initStorage();
        doc.setCS(kName, 1);
        JSONObject sub = doc.createObjectCS("sub");
        sub.setCS(kName, "v");
        sub.setCS(kName, "w");  // in place: a string member of that name exists
        // The block ends right after this, dropping the last handles to the source tree. Deleting
        // that tree must neither free the constant names nor take away anything the copy prints
        // below.
        copy = doc.duplicate();
    }
    EXPECT_EQ(compact(copy), "{\"constantName\":1,\"sub\":{\"constantName\":\"w\"}}");
    // The different letter case still finds the member, so it is updated in place and the read
    // under the original spelling gives 2.
    copy.set("constantname", 2);
    int value = 0;
    EXPECT_TRUE(copy.get(kName, value));
    EXPECT_EQ(value, 2);
}

TEST_F(JSONObjectTest, SetterStoresNaNThatCountsAsNonZero)
{
    JSONObject doc;
    doc.initStorage();
    doc.set("zero", 0);
    EXPECT_FALSE(doc.hasNonZero());
    // NaN compares unequal to 0, which is why it counts as non-zero. The check stays in memory
    // because cJSON prints NaN as null, so the value would not survive a file.
    doc.set("nan", std::nanf(""));
    EXPECT_TRUE(doc.hasNonZero());
    int asInt = 9;
    EXPECT_TRUE(doc.get("nan", asInt));
    // Converting NaN to an int directly is undefined in C++, so the getter has to treat it
    // separately; it reports success with 0.
    EXPECT_EQ(asInt, 0);
}

// ---------------------------------------------------------------------------
// Vectors, matrices, colours

TEST_F(JSONObjectTest, VectorsMatricesAndColoursRoundTrip)
{
    JSONObject doc;
    doc.initStorage();
    // These values, and the multiples of 0.5 in the matrix, are exact in binary, so they can be
    // compared for equality after the trip through text.
    const float v4[4] = {1.5f, -2, 3.25f, 0};
    doc.setVec4("v4", v4);
    doc.setVec3("v3", 7, 8, 9);
    float m[16];
    // Sixteen different values, so a swapped row or component cannot go unnoticed.
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<float>(i) * 0.5f;
    doc.setMatrix("m", m);
    doc.setColor4("c", 1.0f, 0.5f, 0.0f, 1.0f);
    doc.setColor3("c3", 0.2f, 0.4f, 0.6f);

    // Through a file, so the stored text is what is read back.
    ASSERT_TRUE(doc.writeFile(path("v.json").c_str()));
    JSONObject read(path("v.json").c_str());
    ASSERT_TRUE(read.isValid());

    float out[16] = {};
    ASSERT_TRUE(read.getVec4("V4", out));
    EXPECT_EQ(std::vector<float>(out, out + 4), std::vector<float>(v4, v4 + 4));
    ASSERT_TRUE(read.getVec3("v3", out));
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{7, 8, 9}));

    ASSERT_TRUE(read.getMatrix("m", out));
    EXPECT_EQ(std::vector<float>(out, out + 16), std::vector<float>(m, m + 16));
    // Line k holds floats 4k..4k+3.
    float line[4];
    ASSERT_TRUE(read.getObject("m").getVec4("line_1", line));
    EXPECT_EQ(std::vector<float>(line, line + 4), std::vector<float>(m + 4, m + 8));

    int g = 0;
    EXPECT_TRUE(read.getObject("c").get("g", g));
    EXPECT_EQ(g, 128);
    // Colours come back from whole numbers: 0.5 was stored as 128, and 128 / 255 is about
    // 0.501961, not 0.5.
    ASSERT_TRUE(read.getColor4("c", out));
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_NEAR(out[1], 0.501961f, 1e-6f);
    EXPECT_FLOAT_EQ(out[2], 0.0f);
    EXPECT_FLOAT_EQ(out[3], 1.0f);
    ASSERT_TRUE(read.getColor3("c3", out));
    // Rounding to a whole number moves a component by at most half a step, hence the tolerance of
    // 0.5 / 255.
    EXPECT_NEAR(out[0], 0.2f, 0.5f / 255);
    EXPECT_NEAR(out[2], 0.6f, 0.5f / 255);
}

TEST_F(JSONObjectTest, IncompleteVectorsAndColoursReportFailure)
{
    // Each member is incomplete in its own way: "v" lacks z, "bad" has text as y, "c" lacks b, "m"
    // lacks line_2, and "num" is not an object at all.
    JSONObject doc = fromText(
        "{\"v\": {\"x\": 1, \"y\": 2}, \"bad\": {\"x\": 1, \"y\": \"2\", \"z\": 3},"
        " \"c\": {\"r\": 255, \"g\": 0}, \"num\": 4,"
        " \"m\": {\"line_0\": {\"x\":1,\"y\":1,\"z\":1,\"w\":1}, \"line_1\": {\"x\":1,\"y\":1,\"z\":1,\"w\":1},"
        "         \"line_3\": {\"x\":1,\"y\":1,\"z\":1,\"w\":1}}}");
    ASSERT_TRUE(doc.isValid());

    // Components are written as they are read, up to the first missing one.
    float v[4] = {-1, -1, -1, -1};
    EXPECT_FALSE(doc.getVec3("v", v));
    EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{1, 2, -1, -1}));
    EXPECT_TRUE(doc.getVec2("v", v));

    float w[3] = {-1, -1, -1};
    EXPECT_FALSE(doc.getVec3("bad", w));
    // Reading stops at the text in y, so z stays -1 although the document has a usable 3 there.
    EXPECT_EQ(std::vector<float>(w, w + 3), (std::vector<float>{1, -1, -1}));
    EXPECT_FALSE(doc.getVec2("num", w));
    EXPECT_FALSE(doc.getVec2("missing", w));

    // Colours are all or nothing.
    float c[3] = {-1, -1, -1};
    // Both r and g are present, yet neither may be written, because the getter needs all three
    // before it touches the output.
    EXPECT_FALSE(doc.getColor3("c", c));
    EXPECT_EQ(std::vector<float>(c, c + 3), (std::vector<float>{-1, -1, -1}));

    float m[16] = {};
    // line_3 is complete, but the missing line_2 alone makes the matrix fail.
    EXPECT_FALSE(doc.getMatrix("m", m));
    EXPECT_FALSE(doc.getMatrix("num", m));
}

// ---------------------------------------------------------------------------
// Navigation and sharing

TEST_F(JSONObjectTest, NavigationWalksChildrenAndParents)
{
    JSONObject doc = fromText("{\"a\": 1, \"b\": [10, 20, {\"c\": true}], \"d\": {\"e\": \"x\"}}");
    ASSERT_TRUE(doc.isValid());
    EXPECT_EQ(doc.getChildCount(), 3);
    EXPECT_EQ(doc.getName(), "");
    EXPECT_EQ(doc.getObject("b").getChildCount(), 3);
    EXPECT_EQ(doc.getObject("a").getChildCount(), 0);
    EXPECT_EQ(doc[2].getName(), "d");
    EXPECT_FALSE(doc[3].isValid());
    // Converted to a signed int this index would become -1, so it has to count as out of range and
    // not as a position before the first child.
    EXPECT_FALSE(doc[UINT_MAX].isValid());
    EXPECT_EQ(doc.getObject("b")[1].getName(), "");  // array elements have no name

    std::vector<std::string> names;
    for (JSONObject child = doc.firstChild(); child.isValid(); child++)
        names.push_back(child.getName());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "d"}));

    JSONObject last = doc[2];
    // The postfix step returns the old handle, still on "d", while last moves beyond the final
    // child and holds no item.
    JSONObject previous = last++;
    EXPECT_EQ(previous.getName(), "d");
    EXPECT_FALSE(last.isValid());
    EXPECT_FALSE(doc.getObject("a").firstChild().isValid());
    EXPECT_FALSE(JSONObject().nextSibling().isValid());

    EXPECT_TRUE(doc.hasObject("D"));
    EXPECT_FALSE(doc.hasObject("z"));
    EXPECT_FALSE(doc.getObject("z").isValid());
    EXPECT_FALSE(JSONObject().hasObject("a"));

    const JSONObject element = doc.getObject("b")[2];
    EXPECT_TRUE(element.findParent().isArray());
    // JSONObject declares no comparison operator, so the two handles are compared by their printed
    // text.
    EXPECT_EQ(element.getObject("c").findParent().toString(), element.toString());
    EXPECT_EQ(doc.getObject("d").getObject("e").findParent().getName(), "d");
    EXPECT_FALSE(doc.findParent().isValid());
    EXPECT_FALSE(JSONObject().findParent().isValid());
}

TEST_F(JSONObjectTest, HandlesShareTheTreeAndKeepItAlive)
{
    // Declared outside the block, so that it is the only handle left when doc and copy are
    // destroyed.
    JSONObject member;
    {
        JSONObject doc;
        doc.initStorage();
        JSONObject copy = doc;
        // The member is created through copy and looked up through doc, which works only because
        // both refer to the same tree.
        copy.createObject("inner").set("v", 1);
        member = doc.getObject("inner");
        int v = 0;
        EXPECT_TRUE(member.get("v", v));
        EXPECT_EQ(v, 1);
    }
    // The last handle is a member; the tree must still be there.
    member.set("w", 2);
    EXPECT_EQ(compact(member), "{\"v\":1,\"w\":2}");

    JSONObject fresh = member;
    // Only this handle moves to a new tree; member keeps the old one with its contents, as the two
    // checks below show.
    fresh.initStorage();
    EXPECT_EQ(compact(fresh), "{}");
    EXPECT_EQ(compact(member), "{\"v\":1,\"w\":2}");
}

TEST_F(JSONObjectTest, HasNonZeroSearchesTheWholeItem)
{
    struct Case {
        const char* text;
        bool nonZero;
    };
    // Text never counts, not even "1", and neither does null. -1e-300 would become 0 as a float,
    // so the value must be tested as a double. The last rows have a bare value as root, so the
    // item itself is examined and not just its children.
    const Case cases[] = {
        {"{}", false},
        {"{\"a\": 0}", false},
        {"{\"a\": [0, false, null, \"1\", {\"b\": 0.0}], \"c\": {}}", false},
        {"{\"a\": [0, {\"b\": -0.5}]}", true},
        {"{\"a\": [[[[false, true]]]]}", true},
        {"[0, 0, 3]", true},
        {"0", false},
        {"-1e-300", true},
        {"true", true},
        {"\"0\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JSONObject doc = fromText(c.text);
        ASSERT_TRUE(doc.isValid());
        EXPECT_EQ(doc.hasNonZero(), c.nonZero);
    }
    EXPECT_FALSE(JSONObject().hasNonZero());
}

// ---------------------------------------------------------------------------
// Building

TEST_F(JSONObjectTest, BuildingObjectsArraysAndCopies)
{
    JSONObject doc;
    EXPECT_FALSE(doc.createObject("o").isValid());
    EXPECT_FALSE(doc.createArrayObject("a").isValid());
    doc.initStorage();
    EXPECT_FALSE(doc.addArrayMember().isValid());  // not an array

    JSONObject list = doc.createArrayObject("list");
    ASSERT_TRUE(list.isArray());
    // The returned handle is a temporary, but it shares the tree, so the member set through it
    // stays in the list.
    list.addArrayMember().set("i", 0);
    JSONObject settings = doc.createObject("settings");
    settings.set("k", 1);

    // Deep copies: later changes to the source do not reach them.
    EXPECT_TRUE(list.addArrayMemberByCopy(settings));
    EXPECT_TRUE(doc.addObjectByCopy(settings, "copy"));
    settings.set("k", 2);
    // The source was stored as "settings"; its copy is an array element and so has no name.
    EXPECT_EQ(list[1].getName(), "");
    EXPECT_FALSE(doc.addObjectByCopy(settings, nullptr));
    EXPECT_FALSE(doc.addObjectByCopy(JSONObject(), "x"));
    EXPECT_FALSE(list.addArrayMemberByCopy(JSONObject()));

    // A node copied into itself or below itself.
    EXPECT_TRUE(list.addArrayMemberByCopy(list));
    EXPECT_EQ(compact(list), "[{\"i\":0},{\"k\":1},[{\"i\":0},{\"k\":1}]]");
    // Here the source is the root that contains the list. Again the copy is a snapshot, so the
    // list grows by exactly one element to four.
    EXPECT_TRUE(list.addArrayMemberByCopy(doc));
    EXPECT_EQ(list.getChildCount(), 4);

    EXPECT_EQ(compact(doc.getObject("copy")), "{\"k\":1}");

    JSONObject dup = settings.duplicate();
    settings.set("k", 3);
    int k = 0;
    EXPECT_TRUE(dup.get("k", k));
    // The duplicate was taken while k was 2, so the later change to 3 must not reach it.
    EXPECT_EQ(k, 2);
    EXPECT_FALSE(JSONObject().duplicate().isValid());
}

TEST_F(JSONObjectTest, DetachChildMovesOnlyDirectChildren)
{
    JSONObject doc = fromText("{\"a\": 1, \"b\": {\"c\": [1, 2]}, \"d\": 3}");
    ASSERT_TRUE(doc.isValid());
    const std::string before = compact(doc);

    // "c" is in the same tree but one level too deep. Being a descendant is not enough for
    // detachChild, and the document must stay as it was.
    JSONObject grandChild = doc.getObject("b").getObject("c");
    EXPECT_FALSE(doc.detachChild(grandChild));
    JSONObject none;
    EXPECT_FALSE(doc.detachChild(none));
    EXPECT_EQ(compact(doc), before);

    JSONObject b = doc.getObject("b");
    ASSERT_TRUE(doc.detachChild(b));
    EXPECT_EQ(compact(doc), "{\"a\":1,\"d\":3}");
    EXPECT_FALSE(doc.findParent().isValid());
    EXPECT_FALSE(b.findParent().isValid());  // b is now a root
    // Drops the last handle to the old tree. The detached item must belong to a tree of its own by
    // now, or the reads below would touch deleted items.
    doc = JSONObject();
    EXPECT_EQ(compact(b), "{\"c\":[1,2]}");
    EXPECT_EQ(b.getObject("c").findParent().getChildCount(), 1);
}

// ---------------------------------------------------------------------------
// Text and files

TEST_F(JSONObjectTest, ToStringUsesTabsAndOneMemberPerLine)
{
    JSONObject doc = fromText("{\"a\":1,\"o\":{\"b\":\"t\"},\"l\":[1,2]}");
    // cJSON puts a tab after each colon and keeps an array of plain numbers on one line, so only
    // objects spread over several lines.
    EXPECT_EQ(doc.toString(), "{\n\t\"a\":\t1,\n\t\"o\":\t{\n\t\t\"b\":\t\"t\"\n\t},\n\t\"l\":\t[1, 2]\n}");
    // A nested item is printed like a document of its own: its indentation starts again at zero
    // and its name is left out.
    EXPECT_EQ(doc.getObject("o").toString(), "{\n\t\"b\":\t\"t\"\n}");
    EXPECT_EQ(JSONObject().toString(), "");
}

TEST_F(JSONObjectTest, WriteFileReplacesWholeFilesOrReportsFailure)
{
    JSONObject doc;
    doc.initStorage();
    doc.set("name", "preset");
    // The target exists with other contents, so the write has to replace it entirely and not
    // merely create a file.
    const std::string target = writeText("preset.json", "old contents");
    ASSERT_TRUE(doc.writeFile(target.c_str()));
    EXPECT_EQ(readText(target), doc.toString());
    EXPECT_EQ(compact(JSONObject(target.c_str())), "{\"name\":\"preset\"}");

    Log::clearLastError();
    EXPECT_FALSE(doc.writeFile(path("no/such/folder/x.json").c_str()));
    EXPECT_NE(lastError().find("JSONObject::writeFile"), std::string::npos);
    EXPECT_FALSE(doc.writeFile(nullptr));
    EXPECT_FALSE(JSONObject().writeFile(target.c_str()));
    // Checked after all the failed calls: the file must still hold the complete text of the one
    // successful write.
    EXPECT_EQ(readText(target), doc.toString());
}

// ---------------------------------------------------------------------------
// Whole-document operations

TEST_F(JSONObjectTest, ReplaceStringChangesNamedMembersOnly)
{
    JSONObject doc = fromText(
        "{\"a\": \"old\", \"n\": {\"b\": \"old\", \"arr\": [\"old\", {\"c\": \"old\"}], \"d\": \"older\"},"
        " \"e\": \"OLD\"}");
    ASSERT_TRUE(doc.isValid());
    JSONObject nested = doc.getObject("n");
    // Started at "n", so the root's "a" stays. Inside the array the bare "old" has no name and is
    // left, but the member "c" of the object beside it is replaced. "older" is not a whole match,
    // and values, unlike names, are compared with regard to case.
    nested.replaceString("old", "new");
    EXPECT_EQ(compact(doc),
              "{\"a\":\"old\",\"n\":{\"b\":\"new\",\"arr\":[\"old\",{\"c\":\"new\"}],\"d\":\"older\"},"
              "\"e\":\"OLD\"}");
    doc.replaceString("old", "a much longer replacement");
    std::string a;
    EXPECT_TRUE(doc.get("a", a));
    EXPECT_EQ(a, "a much longer replacement");
    // A null search text and an empty handle are both expected to do nothing.
    doc.replaceString(nullptr, "x");
    JSONObject().replaceString("old", "new");
}

class JSONAssetTest : public JSONObjectTest {
protected:
    void SetUp() override
    {
        // Must run first: path and writeText build on the folder that the base class creates.
        JSONObjectTest::SetUp();
        mProject = path("project");
        // The two files named a.png have different contents, so a name collision can be told from
        // a repeated reference. The text file, the hidden file and the file with a control
        // character in its name are there to be skipped by collecting or copying.
        writeText("project/a.png", "image a");
        writeText("project/other/a.png", "another image a");
        writeText("project/sub/b.obj", "model b");
        writeText("project/m.lqmat", "material m");
        writeText("project/notes.txt", "text");
        writeText("project/.hidden.png", "hidden");
        // The literal is split because a hexadecimal escape takes every hex digit that follows;
        // written as one piece, the "c" of "ctl" would become part of the escape.
        writeText("project/\x01" "ctl.png", "control");
        writeText("library/L.png", "library image");
        fs::create_directories(path("out"));
        // Path variables live for the whole process: reuse the slot across tests.
        if (!FileSystem::changePathVariable("ZARUDIDEDIZ", path("library").c_str())) {
            // Reached only when the variable could not be changed, as before its first use. Each
            // test has its own library folder, so the variable has to point to the new one every
            // time.
            ASSERT_TRUE(FileSystem::addPathVariable("ZARUDIDEDIZ", path("library").c_str()));
        }
    }

    std::string mProject;
};

TEST_F(JSONAssetTest, CollectFilenamesKeepsExistingAssetsInDocumentOrder)
{
    // Relative names such as "a.png" resolve against this folder while the scope object lives, so
    // it needs a name that keeps it alive to the end of the test.
    FileSystem::ProjDirectoryScope scope(mProject.c_str());
    JSONObject doc = fromText("{\"tex\": \"a.png\", \"abs\": \"" + mProject + "/sub/b.obj\","
                              " \"mat\": \"m.lqmat\", \"txt\": \"notes.txt\", \"gone\": \"missing.png\","
                              " \"empty\": \"\", \"num\": 3, \"lib1\": \"%ZARUDIDEDIZ%/L.png\","
                              " \"nested\": {\"lib2\": \"%ZARUDIDEDIZ%/L.png\", \"arr\": [\"A.PNG\", \"a.png\"]},"
                              " \"lib3\": \"%ZARUDIDEDIZ%/L.png\"}");
    ASSERT_TRUE(doc.isValid());
    std::vector<std::string> texts;
    for (const JSONObject& item : doc.collectFilenames()) {
        std::string text = item.toString();
        texts.push_back(text);
    }
    const std::string abs = "\"" + mProject + "/sub/b.obj\"";
    // notes.txt is no asset kind, missing.png does not exist, and the empty text and the number
    // name nothing. "A.PNG" drops out because file names here differ by letter case, although
    // member names do not. Array elements are collected, and repeated references stay in this
    // list.
    EXPECT_EQ(texts, (std::vector<std::string>{"\"a.png\"", abs, "\"m.lqmat\"", "\"%ZARUDIDEDIZ%/L.png\"",
                                               "\"%ZARUDIDEDIZ%/L.png\"", "\"a.png\"",
                                               "\"%ZARUDIDEDIZ%/L.png\""}));
    // The same reference occurs three times but is returned once, with the path variable still
    // unexpanded.
    EXPECT_EQ(doc.collectLibraryRefs(), std::vector<std::string>{"%ZARUDIDEDIZ%/L.png"});
    EXPECT_TRUE(JSONObject().collectFilenames().empty());
}

TEST_F(JSONAssetTest, BundleAssetsCopiesOnceAndRewritesReferences)
{
    FileSystem::ProjDirectoryScope scope(mProject.c_str());
    JSONObject doc = fromText(
        "{\"tex\": \"a.png\", \"abs\": \"" + mProject + "/sub/b.obj\", \"mat\": \"m.lqmat\","
        " \"lib\": \"%ZARUDIDEDIZ%/L.png\", \"arr\": [\"a.png\"], \"relfile\": \"" + mProject + "/a.png\","
        " \"tex2\": \"other/a.png\", \"dup\": {\"File\": 5, \"file\": \"a.png\"},"
        " \"hidden\": \".hidden.png\", \"ctl\": \"\\u0001ctl.png\"}");
    ASSERT_TRUE(doc.isValid());
    const std::string out = path("out") + "/";
    doc.bundleAssets("ABS/", "./", out.c_str());

    std::string s;
    struct Expect {
        const char* member;
        std::string value;
    };
    // The form of the old reference picks the prefix: "abs" was absolute and gets "ABS/".
    // "relfile" was absolute too, but its member name forces the relative prefix.
    const Expect expects[] = {
        {"tex", "./a.png"},
        {"abs", "ABS/b.obj"},
        {"mat", "./m.lqmat"},
        {"lib", "%ZARUDIDEDIZ%/L.png"},
        {"relfile", "./a.png"},
        {"tex2", "./a_2.png"},          // a different file of the same name
        {"hidden", ".hidden.png"},      // not copied, not rewritten
        {"ctl", "\x01" "ctl.png"},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.member);
        EXPECT_TRUE(doc.get(e.member, s));
        EXPECT_EQ(s, e.value);
    }
    EXPECT_EQ(compact(doc.getObject("arr")), "[\"a.png\"]");
    // The string member itself is rewritten, never the first member of its name.
    EXPECT_EQ(compact(doc.getObject("dup")), "{\"File\":5,\"file\":\"./a.png\"}");

    EXPECT_EQ(readText(out + "a.png"), "image a");
    EXPECT_EQ(readText(out + "a_2.png"), "another image a");
    EXPECT_EQ(readText(out + "b.obj"), "model b");
    EXPECT_EQ(readText(out + "m.lqmat"), "material m");
    // "tex", "relfile" and the string in "dup" all name the same file, yet one a.png is expected.
    // The listing also shows that the library image and the skipped names were not copied.
    // Directory order is unspecified, so the names are sorted before comparing.
    std::vector<std::string> copied;
    for (const auto& entry : fs::directory_iterator(path("out")))
        copied.push_back(entry.path().filename().string());
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, (std::vector<std::string>{"a.png", "a_2.png", "b.obj", "m.lqmat"}));
}

TEST_F(JSONAssetTest, BundleAssetsReportsCopiesThatFail)
{
    FileSystem::ProjDirectoryScope scope(mProject.c_str());
    // Occupies the destination name in advance, which makes the copy fail: an existing file there
    // is not overwritten.
    writeText("out/m.lqmat", "older material");
    JSONObject doc = fromText("{\"mat\": \"m.lqmat\"}");
    std::string before;
    // The log buffer also holds messages from before this call, so its length is noted and only
    // the text added afterwards is searched.
    Log::getBuffer(before, false);
    doc.bundleAssets("ABS/", "./", path("out").c_str());
    std::string after;
    Log::getBuffer(after, false);
    // Stops the test if the buffer shrank, since substr throws when its start lies beyond the end.
    ASSERT_GE(after.size(), before.size());
    EXPECT_NE(after.substr(before.size()).find("could not copy"), std::string::npos);
    EXPECT_EQ(readText(path("out/m.lqmat")), "older material");
}

}  // namespace
}  // namespace qorv
