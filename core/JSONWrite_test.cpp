/*
 * Checks the JSON writer in two ways: small documents are compared with their exact expected text,
 * and others are parsed with cJSON to show that they are valid and decode to what was written.
 * Tests share no state; each builds its own writers and reads the result from the stream. Fixed
 * tables cover number formats and escaping, and the last test generates random nested documents
 * from a constant seed.
 */
#include "core/JSONWrite.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace qorv {
namespace {

// Lets a unique_ptr free a whole cJSON tree. Items looked up inside the tree belong to it, so they
// are valid only while the root pointer lives.
struct JSONDeleter {
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using JSONPtr = std::unique_ptr<cJSON, JSONDeleter>;

// Gives a null pointer when cJSON rejects the text, so callers assert on the result before looking
// inside.
JSONPtr parse(const std::string& text) {
    return JSONPtr(cJSON_ParseWithLength(text.c_str(), text.size()));
}

TEST(JSONWrite, NewWriterIsEmpty) {
    JSONWrite w;
    EXPECT_EQ(w.stream.str(), "");
    EXPECT_TRUE(w.stack.empty());
    EXPECT_TRUE(w.replaceNonASCII);
    EXPECT_EQ(w.stream.precision(), 19);
}

// The outer object breaks the line after its brace, after each comma and before its closing brace,
// while the array inside it uses bare commas: line breaks follow the innermost enclosure, not the
// outermost.
TEST(JSONWrite, SeparatorsAndLineBreaks) {
    JSONWrite w;
    w.beginObject(nullptr, true);
    w.value("a", 1);
    w.beginArray("b", false);
    w.value(2);
    w.value(3);
    w.end();
    w.end();
    EXPECT_EQ(w.stream.str(), "{\n\"a\":1,\n\"b\":[2,3]\n}");
    EXPECT_TRUE(w.stack.empty());
}

TEST(JSONWrite, EnclosuresCountWhatTheyHold) {
    JSONWrite w;
    w.beginArray(nullptr, true);
    ASSERT_EQ(w.stack.size(), 1u);
    EXPECT_STREQ(w.stack.back().closing, "\n]");
    EXPECT_EQ(w.stack.back().multiLine, 1);
    w.beginObject();
    EXPECT_STREQ(w.stack.back().closing, "}");
    EXPECT_EQ(w.stack.back().multiLine, 0);
    EXPECT_EQ(w.stack[0].count, 0);  // counted when it closes
    w.end();
    EXPECT_EQ(w.stack[0].count, 1);
    w.beginObject();
    w.value("x", true);
    w.value("y", false);
    EXPECT_EQ(w.stack.back().count, 2);
    w.end();
    // An empty array still counts as a member: it is the third one, and the comma before it comes
    // from the outer count of 2.
    w.beginArray();
    w.end();
    w.end();
    EXPECT_EQ(w.stream.str(), "[\n{},\n{\"x\":true,\"y\":false},\n[]\n]");
    // An extra end does nothing.
    w.end();
    EXPECT_EQ(w.stream.str(), "[\n{},\n{\"x\":true,\"y\":false},\n[]\n]");
}

// With no enclosure there is no count to consult, so no comma is written and the two values run
// together.
TEST(JSONWrite, ValuesOutsideAnyEnclosure) {
    JSONWrite w;
    w.value(1);
    w.value("n", 2);
    EXPECT_EQ(w.stream.str(), "1\"n\":2");
    EXPECT_TRUE(w.stack.empty());
}

TEST(JSONWrite, Numbers) {
    struct Case {
        const char* name;
        void (*write)(JSONWrite&);
        const char* expected;
    };
    // Each lambda captures nothing, so it converts to a plain function pointer, and the type of
    // its argument selects the overload under test. The float rows show the widened value's
    // digits. 1e20 gets an exponent because its power of ten, 20, is not below the precision of
    // 19. The uint8 row expects digits: the value is widened to uint64_t first, whereas a uint8_t
    // sent straight to a stream would print as a character.
    const Case cases[] = {
        {"float 0.1", [](JSONWrite& w) { w.value(0.1f); }, "0.1000000014901161194"},
        {"float 0.07", [](JSONWrite& w) { w.value(0.07f); }, "0.07000000029802322388"},
        {"float 10", [](JSONWrite& w) { w.value(10.0f); }, "10"},
        {"float -0.25", [](JSONWrite& w) { w.value(-0.25f); }, "-0.25"},
        {"double 0.5", [](JSONWrite& w) { w.value(0.5); }, "0.5"},
        {"double 0.1", [](JSONWrite& w) { w.value(0.1); }, "0.1000000000000000056"},
        {"double 1e20", [](JSONWrite& w) { w.value(1e20); }, "1e+20"},
        {"double 1e-7", [](JSONWrite& w) { w.value(1e-7); }, "9.999999999999999547e-08"},
        {"nan", [](JSONWrite& w) { w.value(std::nanf("")); }, "null"},
        {"inf", [](JSONWrite& w) { w.value(-std::numeric_limits<double>::infinity()); }, "null"},
        {"int32 min", [](JSONWrite& w) { w.value(std::numeric_limits<int32_t>::min()); },
         "-2147483648"},
        {"uint32 max", [](JSONWrite& w) { w.value(std::numeric_limits<uint32_t>::max()); },
         "4294967295"},
        {"int64 min", [](JSONWrite& w) { w.value(std::numeric_limits<int64_t>::min()); },
         "-9223372036854775808"},
        {"uint64 max", [](JSONWrite& w) { w.value(std::numeric_limits<uint64_t>::max()); },
         "18446744073709551615"},
        {"long long", [](JSONWrite& w) { w.value(-5LL); }, "-5"},
        {"uint8", [](JSONWrite& w) { w.value(static_cast<uint8_t>(200)); }, "200"},
        {"true", [](JSONWrite& w) { w.value(true); }, "true"},
        {"false", [](JSONWrite& w) { w.value(false); }, "false"},
    };
    for (const Case& c : cases) {
        JSONWrite w;
        c.write(w);
        EXPECT_EQ(w.stream.str(), c.expected) << c.name;
    }
}

TEST(JSONWrite, NonFiniteNumbersKeepTheDocumentReadable) {
    JSONWrite w;
    w.beginObject();
    w.value("a", std::numeric_limits<float>::infinity());
    w.value("b", 1.5);
    w.end();
    JSONPtr root = parse(w.stream.str());
    ASSERT_NE(root, nullptr) << w.stream.str();
    // cJSON_IsNull is false for a null pointer, so this fails for a missing member as well as for
    // one of another type.
    EXPECT_TRUE(cJSON_IsNull(cJSON_GetObjectItem(root.get(), "a")));
    EXPECT_EQ(cJSON_GetObjectItem(root.get(), "b")->valuedouble, 1.5);
}

TEST(JSONWrite, Escaping) {
    struct Case {
        const char* input;
        bool replaceNonASCII;
        const char* expected;
    };
    // Expected texts are C++ literals, so "a\\nb" stands for four characters: a, backslash, n, b.
    // Byte 0x7f is kept, as it is neither below 32 nor 128 or above.
    const Case cases[] = {
        {"plain", true, "plain"},
        {"a\nb", true, "a\\nb"},
        {"say \"hi\"", true, "say \\\"hi\\\""},
        {"back\\n", true, "back\\\\n"},  // a backslash and n, not a line break
        {"C:\\dir\\", true, "C:\\\\dir\\\\"},
        {"tab\tcr\r", true, "tab_cr_"},
        {"\x01\x1f\x7f", true, "__\x7f"},
        {"caf\xc3\xa9", true, "caf__"},  // one "_" per byte of the letter
        {"caf\xc3\xa9", false, "caf\xc3\xa9"},
        {"\xff", true, "_"},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        JSONWrite w;
        w.replaceNonASCII = c.replaceNonASCII;
        std::string text = c.input;
        w.escape(text);
        EXPECT_EQ(text, c.expected) << '"' << c.input << '"';

        // The same row through printValue(), which must give the escaped text with one pair of
        // quotes around it.
        JSONWrite v;
        v.replaceNonASCII = c.replaceNonASCII;
        v.printValue(c.input);
        EXPECT_EQ(v.stream.str(), std::string("\"") + c.expected + "\"");
    }
}

// A literal and a char buffer both decay to const char*, so the 16-byte buffer is written only up
// to its terminator. The null text still takes its place as an element.
TEST(JSONWrite, TextValueKinds) {
    JSONWrite w;
    char buffer[16] = "array";
    const std::string s = "string";
    w.beginArray();
    w.value("literal");
    w.value(buffer);
    w.value(s);
    w.value(static_cast<const char*>(nullptr));
    w.end();
    EXPECT_EQ(w.stream.str(), "[\"literal\",\"array\",\"string\",\"\"]");
}

// Every byte value a C string can hold ends up in a string that a JSON parser accepts,
// and decodes to the text the escaping rules promise.
TEST(JSONWrite, AnyTextGivesValidJSON) {
    std::string all;
    // Starts at 1 because a zero byte would end the text; this gives 255 bytes.
    for (int c = 1; c < 256; ++c) {
        all += static_cast<char>(c);
    }
    // In the second pass bytes of 128 and above go out unchanged. They do not form valid UTF-8
    // here, but cJSON copies them as they are, so they can be compared.
    for (bool replace : {true, false}) {
        SCOPED_TRACE(replace);
        JSONWrite w;
        w.replaceNonASCII = replace;
        w.beginObject(nullptr, true);
        w.value("text", all);
        w.end();
        JSONPtr root = parse(w.stream.str());
        ASSERT_NE(root, nullptr);
        const cJSON* text = cJSON_GetObjectItem(root.get(), "text");
        ASSERT_TRUE(cJSON_IsString(text));
        const std::string decoded = text->valuestring;
        // Each input byte decodes to exactly one byte, since two-character escapes such as \"
        // shrink back. That lets the loop below compare by index.
        ASSERT_EQ(decoded.size(), all.size());
        for (size_t i = 0; i < all.size(); ++i) {
            const unsigned char in = static_cast<unsigned char>(all[i]);
            char expected = all[i];
            // With replace set, 158 of the 255 bytes change: 30 control characters, the line break
            // being escaped instead, and the 128 high ones.
            if (in != '\n' && (in < 32 || (in >= 128 && replace))) {
                expected = '_';
            }
            EXPECT_EQ(decoded[i], expected) << "byte " << static_cast<int>(in);
        }
    }
}

TEST(JSONWrite, ArraysOfValues) {
    const float floats[] = {1.0f, 0.5f, -2.0f};
    const double doubles[] = {0.25, 3.0};
    const uint32_t uints[] = {0u, 7u, 4294967295u};
    JSONWrite w;
    w.beginObject(nullptr, true);
    w.arrayWithValues("f", floats, 3);
    w.arrayWithValues("d", doubles, 2);
    w.arrayWithValues("u", uints, 3);
    // The cast picks one of the three pointer overloads; a bare nullptr would be ambiguous. A
    // count of 0 gives an empty array quietly, while the count of 4 below also logs an error.
    w.arrayWithValues("e", static_cast<const float*>(nullptr), 0);
    w.arrayWithValues("n", static_cast<const float*>(nullptr), 4);
    w.end();
    EXPECT_EQ(w.stream.str(),
              "{\n\"f\":[1,0.5,-2],\n\"d\":[0.25,3],\n\"u\":[0,7,4294967295],\n\"e\":[],\n"
              "\"n\":[]\n}");
    EXPECT_NE(parse(w.stream.str()), nullptr);
}

TEST(JSONWrite, TextureTransformDocument) {
    JSONWrite w;
    w.beginObject(nullptr, true);
    w.beginObject("extensions", false);
    w.beginObject("KHR_texture_transform", false);
    const float offset[] = {0.5f, 0.25f};
    const float scale[] = {2.0f, 2.0f};
    w.arrayWithValues("offset", offset, 2);
    w.arrayWithValues("scale", scale, 2);
    w.value("rotation", 0.0f);
    w.end();
    w.end();
    // The second end() above raised the outer count to 1, so this member gets a comma and a line
    // break although its neighbour is a single-line object.
    w.value("texCoord", 0);
    w.end();
    EXPECT_EQ(w.stream.str(),
              "{\n\"extensions\":{\"KHR_texture_transform\":{\"offset\":[0.5,0.25],"
              "\"scale\":[2,2],\"rotation\":0}},\n\"texCoord\":0\n}");
    JSONPtr root = parse(w.stream.str());
    ASSERT_NE(root, nullptr);
    const cJSON* transform = cJSON_GetObjectItem(
        cJSON_GetObjectItem(root.get(), "extensions"), "KHR_texture_transform");
    // cJSON_GetObjectItem returns null when given a null object, so a missing "extensions" also
    // ends up at this assertion.
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(transform, "scale")), 2);
}

// Random documents, every enclosure closed, must parse and hold what was written.
TEST(JSONWrite, RandomDocumentsParse) {
    // A constant seed makes every run produce the same documents, so a failing document number can
    // be reproduced.
    std::mt19937 rng(12345);
    for (int doc = 0; doc < 200; ++doc) {
        JSONWrite w;
        w.replaceNonASCII = (doc % 2) == 0;
        w.beginObject(nullptr, rng() % 2);
        // Mirrors w.stack, one entry per open enclosure, true for an object. It tells whether the
        // next member needs a name, as the writer itself does not check this.
        std::vector<bool> isObject{true};
        for (int step = 0; step < 60; ++step) {
            const char* name = isObject.back() ? "k" : nullptr;
            switch (rng() % 6) {
            case 0:
                w.beginObject(name, rng() % 2);
                isObject.push_back(true);
                break;
            case 1:
                w.beginArray(name, rng() % 2);
                isObject.push_back(false);
                break;
            case 2:
                // The root stays open until the loop ends; closing it early would put later values
                // outside the document.
                if (isObject.size() > 1) {
                    w.end();
                    isObject.pop_back();
                }
                break;
            case 3: {
                std::string text;
                const int length = static_cast<int>(rng() % 12);
                for (int i = 0; i < length; ++i) {
                    text += static_cast<char>(1 + rng() % 127);  // no invalid UTF-8
                }
                w.value(name, text);
                break;
            }
            case 4:
                w.value(name, static_cast<float>(rng()) / 7.0f);
                break;
            default:
                // Shifts the generator's range of 0 to 4294967295 to -2147483648 to 2147483647, so
                // both signs occur.
                w.value(name, static_cast<int64_t>(rng()) - 2147483648LL);
                break;
            }
        }
        // Up to 60 enclosures may still be open besides the root, and the text parses only once
        // all are closed.
        while (!w.stack.empty()) {
            w.end();
        }
        const std::string text = w.stream.str();
        JSONPtr root = parse(text);
        ASSERT_NE(root, nullptr) << "document " << doc << ":\n" << text;
        EXPECT_TRUE(cJSON_IsObject(root.get()));
    }
}

}  // namespace
}  // namespace qorv
