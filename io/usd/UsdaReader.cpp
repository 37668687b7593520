/*
 * Parses USDA text into a Layer by recursive descent. The Lexer cuts the text into tokens with one
 * token of lookahead, and the Parser asks it for them while it walks layer metadata, prims,
 * variant sets and properties. Values are first read as untyped Raw trees and turned into Value
 * once the declared type is known; large numeric arrays skip the tree. An error throws ParseError,
 * which readUsda catches. The layer is filled while parsing goes on, so after a failure it can
 * hold the part already read.
 */
#include "io/usd/UsdaReader.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <memory>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace qorv::usd {

namespace {

// Parse errors unwind to readUsda, which turns them into its false result.
struct ParseError {
    // Ready to show, with the line number in front where the lexer raised it.
    std::string message;
};

// Words such as true, None and inf are Ident; their meaning is settled by the parser.
enum class Tok { End, Ident, Number, String, Asset, Path, Punct };

// `text` is the content without quotes, @ signs or angle brackets. `punct` is set for Punct alone,
// and `line` is the line the token starts on.
struct Token {
    Tok kind = Tok::End;
    std::string text;
    char punct = 0;
    uint32_t line = 1;
};

// The untyped form of a value as written; typed once the declared type is known.
struct Raw {
    enum Kind { Number, String, Asset, Path, Ident, Tuple, List, Dict, TimeSamples } kind = Ident;
    std::string text;   // numbers keep their text so integers stay exact
    std::string path;   // the prim path after an asset (references, payloads)
    std::string key;    // of a dictionary entry; the time code's text of a time sample
    std::string type;   // of a dictionary entry ("dictionary" for a nested one)
    std::vector<Raw> items;  // tuple, list and time-sample values; dictionary entries
};

// Produces tokens on demand. It keeps a reference to the text, which must outlive it.
class Lexer {
public:
    explicit Lexer(const std::string& text) : mText(text) {}

    // The reference points at the single lookahead slot, whose content changes with the next token
    // read. Copy the text before taking more tokens.
    const Token& peek()
    {
        if (!mHasPeek) {
            mPeek = lex();
            mHasPeek = true;
        }
        return mPeek;
    }
    // Returns a copy, so the token stays usable while later ones are read. This is also where the
    // error line moves on, since a peeked token doesn't count as taken.
    Token next()
    {
        peek();
        mHasPeek = false;
        mLastLine = mPeek.line;
        return mPeek;
    }
    [[noreturn]] void fail(const std::string& what)
    {
        throw ParseError{"line " + std::to_string(mLastLine) + ": " + what};
    }
    bool isPunct(char c) { return peek().kind == Tok::Punct && peek().punct == c; }
    bool isIdent(const char* word) { return peek().kind == Tok::Ident && peek().text == word; }
    void expect(char c)
    {
        if (!isPunct(c))
            fail(std::string("expected '") + c + "'");
        next();
    }
    // Takes the token only on a match, so callers can try one character after another.
    bool accept(char c)
    {
        if (!isPunct(c))
            return false;
        next();
        return true;
    }

private:
    static bool identStart(char c) { return std::isalpha((unsigned char)c) || c == '_'; }
    // ':' and '.' belong to a word, so "inputs:roughness.connect" arrives as one token, and
    // parseProperty splits it at the dot.
    static bool identChar(char c) { return std::isalnum((unsigned char)c) || c == '_' || c == ':' || c == '.'; }

    void skipSpace()
    {
        while (mPos < mText.size()) {
            const char c = mText[mPos];
            if (c == '\n') {
                ++mLine;
                ++mPos;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++mPos;
            } else if (c == '#') {
                // Stops before the line break so that the next turn counts it. The "#usda 1.0"
                // header is skipped here too, as a comment.
                while (mPos < mText.size() && mText[mPos] != '\n')
                    ++mPos;
            } else {
                break;
            }
        }
    }

    Token lex()
    {
        skipSpace();
        Token t;
        // Taken after the blanks, so it is the line of the token itself, also for a string that
        // runs over several lines.
        t.line = mLine;
        if (mPos >= mText.size())
            return t;
        const char c = mText[mPos];
        if (c == '"' || c == '\'')
            return lexString(t, c);
        if (c == '@')
            return lexAsset(t);
        if (c == '<') {
            // A path runs to the next '>' with no escapes; "<>" gives an empty text.
            const size_t end = mText.find('>', mPos + 1);
            if (end == std::string::npos)
                throwAt("unterminated path");
            t.kind = Tok::Path;
            t.text = mText.substr(mPos + 1, end - mPos - 1);
            mPos = end + 1;
            return t;
        }
        // A sign or dot starts a number only with a fitting character after it: "-5", "+.5" and
        // "-inf" are numbers. A bare "inf" or "nan" starts with a letter and becomes an Ident,
        // which the number code accepts as well.
        if (std::isdigit((unsigned char)c) || ((c == '-' || c == '+' || c == '.') && mPos + 1 < mText.size() &&
                                               (std::isdigit((unsigned char)mText[mPos + 1]) || mText[mPos + 1] == '.' ||
                                                mText[mPos + 1] == 'i' || mText[mPos + 1] == 'n'))) {
            size_t end = mPos + 1;
            // A sign continues the number just after an exponent letter, so "1e-5" is one token.
            // Letters are taken too: "12abc" stays in one piece and is refused when it is
            // converted, instead of splitting into a number and a word.
            while (end < mText.size() && (std::isalnum((unsigned char)mText[end]) || mText[end] == '.' ||
                                          ((mText[end] == '-' || mText[end] == '+') &&
                                           (mText[end - 1] == 'e' || mText[end - 1] == 'E'))))
                ++end;
            t.kind = Tok::Number;
            t.text = mText.substr(mPos, end - mPos);
            mPos = end;
            return t;
        }
        if (identStart(c)) {
            // Brackets join the word only when they follow at once and are empty, so "float3[]" is
            // one token, while '[' in front of a list stays punctuation.
            size_t end = mPos + 1;
            while (end < mText.size() && identChar(mText[end]))
                ++end;
            // An array type keeps its brackets: "float3[]".
            if (mText.compare(end, 2, "[]") == 0)
                end += 2;
            t.kind = Tok::Ident;
            t.text = mText.substr(mPos, end - mPos);
            mPos = end;
            return t;
        }
        if (std::strchr("()[]{}=,;:", c)) {
            t.kind = Tok::Punct;
            t.punct = c;
            ++mPos;
            return t;
        }
        throwAt(std::string("unexpected character '") + c + "'");
    }

    // For errors inside the token being read: it uses the current line, while fail uses the line
    // of the last token taken.
    [[noreturn]] void throwAt(const std::string& what)
    {
        throw ParseError{"line " + std::to_string(mLine) + ": " + what};
    }

    Token& lexString(Token& t, char quote)
    {
        t.kind = Tok::String;
        // Three quotes of the same kind open a long string. An empty string has just two, so it
        // takes the short form and closes at once.
        const bool triple = mText.compare(mPos, 3, std::string(3, quote)) == 0;
        mPos += triple ? 3 : 1;
        while (true) {
            if (mPos >= mText.size())
                throwAt("unterminated string");
            const char c = mText[mPos];
            // The closing mark has to match the opening one: in a triple-quoted string a single
            // quote character is plain text.
            if (triple ? mText.compare(mPos, 3, std::string(3, quote)) == 0 : c == quote) {
                mPos += triple ? 3 : 1;
                return t;
            }
            if (c == '\n') {
                if (!triple)
                    throwAt("line break in a string");
                // Keeps the line numbers of later tokens right after a long string.
                ++mLine;
            }
            // Both characters are taken together, so an escaped quote can't end the string: a\"b
            // gives a"b. Apart from n and t, the character after the backslash stands for itself,
            // which covers quotes and the backslash.
            if (c == '\\' && mPos + 1 < mText.size()) {
                const char e = mText[++mPos];
                t.text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                ++mPos;
                continue;
            }
            t.text += c;
            ++mPos;
        }
    }

    Token& lexAsset(Token& t)
    {
        t.kind = Tok::Asset;
        const bool triple = mText.compare(mPos, 3, "@@@") == 0;
        const size_t start = mPos + (triple ? 3 : 1);
        const size_t end = mText.find(triple ? "@@@" : "@", start);
        if (end == std::string::npos)
            throwAt("unterminated asset path");
        t.text = mText.substr(start, end - start);
        mPos = end + (triple ? 3 : 1);
        return t;
    }

    const std::string& mText;
    size_t mPos = 0;
    uint32_t mLine = 1;
    Token mPeek;
    bool mHasPeek = false;
    uint32_t mLastLine = 1;  // of the last token taken: errors point at it
};

// "reorder" is recognised so that such statements parse, but fillListOp has no list for it and
// leaves the list op unchanged.
bool isListOpWord(const std::string& w)
{
    return w == "prepend" || w == "append" || w == "delete" || w == "add" || w == "reorder";
}

// Walks the grammar, with about one method per construct. Each method starts with its first token
// still to be taken unless noted, and returns with the last one taken.
class Parser {
public:
    Parser(const std::string& text, Layer& layer) : mLex(text), mLayer(layer) {}

    void parseLayer(const std::string& text)
    {
        // These tests work on the raw text because the lexer treats the header as a comment and
        // would not notice that it is absent. `text` must be the string given to the constructor.
        if (!looksLikeUsda(text.data(), text.size()))
            throw ParseError{"not a USDA layer (no \"#usda\" header)"};
        const size_t eol = text.find('\n');
        const std::string header = text.substr(0, eol);
        // Compares nine characters, so anything may follow the version on that line.
        if (header.compare(0, 9, "#usda 1.0") != 0)
            throw ParseError{"unsupported USDA version: " + header};
        if (mLex.isPunct('('))
            parseMetadata([this](const std::string& op, const std::string& key, Raw& v) { layerMeta(op, key, v); });
        // Prims at the top level become children of the layer's root, at depth 1.
        while (mLex.peek().kind != Tok::End)
            parsePrim(mLayer.root, 1);
    }

private:
    void enter(uint32_t depth)
    {
        // Prims, variants and values recurse, so this bound keeps deeply nested input from using
        // up the stack. A property's value goes on from the depth of its prim, while metadata
        // values start again at 1.
        if (depth > kMaxNesting)
            mLex.fail("nesting deeper than " + std::to_string(kMaxNesting) + " levels");
    }

    // '(' entries ')': each "[listop] key = value" or a lone doc string.
    template <class F>
    void parseMetadata(F&& onEntry)
    {
        mLex.expect('(');
        while (!mLex.accept(')')) {
            // Separators between entries are optional and may repeat.
            if (mLex.accept(';') || mLex.accept(','))
                continue;
            // A lone string is read and dropped.
            if (mLex.peek().kind == Tok::String) {
                mLex.next();
                continue;
            }
            if (mLex.peek().kind != Tok::Ident)
                mLex.fail("expected a metadata name");
            std::string op;
            std::string key = mLex.next().text;
            // The word is an operation only if another name follows. In "prepend references = ..."
            // it is one; in "add = 1" it is the key itself.
            if (isListOpWord(key) && mLex.peek().kind == Tok::Ident) {
                op = key;
                key = mLex.next().text;
            }
            mLex.expect('=');
            Raw value = parseRaw(1);
            // The value is passed as non-const, so the callback may move it away.
            onEntry(op, key, value);
        }
    }

    Raw parseRaw(uint32_t depth)
    {
        enter(depth);
        Raw r;
        // Copied, since the nested calls below overwrite the lookahead.
        const Token t = mLex.next();
        switch (t.kind) {
        case Tok::End: mLex.fail("value expected at end of file");
        case Tok::Number: r.kind = Raw::Number; r.text = t.text; return r;
        case Tok::String: r.kind = Raw::String; r.text = t.text; return r;
        case Tok::Path: r.kind = Raw::Path; r.text = t.text; skipOffset(); return r;
        case Tok::Ident: r.kind = Raw::Ident; r.text = t.text; return r;
        case Tok::Asset:
            r.kind = Raw::Asset;
            r.text = t.text;
            // In "@a.usda@</Model>" the path belongs to the asset, so it is taken before a
            // possible offset in parentheses.
            if (mLex.peek().kind == Tok::Path)
                r.path = mLex.next().text;
            skipOffset();
            return r;
        case Tok::Punct: break;
        }
        if (t.punct == '(' || t.punct == '[') {
            r.kind = t.punct == '(' ? Raw::Tuple : Raw::List;
            const char close = t.punct == '(' ? ')' : ']';
            while (!mLex.accept(close)) {
                r.items.push_back(parseRaw(depth + 1));
                // After a comma the loop looks for the closing character first, so "[1, 2,]" has
                // two items. "[1 2]" fails here.
                if (!mLex.accept(',') && !mLex.isPunct(close))
                    mLex.fail(std::string("expected ',' or '") + close + "'");
            }
            return r;
        }
        if (t.punct == '{')
            return parseBraced(depth);
        mLex.fail(std::string("unexpected '") + t.punct + "'");
    }

    // A dictionary ("{ string key = value }") or time samples ("{ 0: value, }").
    Raw parseBraced(uint32_t depth)
    {
        // The opening '{' has already been taken by parseRaw.
        Raw r;
        // The first token decides. An empty "{}" therefore counts as a dictionary, which is why
        // parseProperty accepts an empty one as time samples.
        r.kind = mLex.peek().kind == Tok::Number ? Raw::TimeSamples : Raw::Dict;
        while (!mLex.accept('}')) {
            if (mLex.accept(',') || mLex.accept(';'))
                continue;
            if (r.kind == Raw::TimeSamples) {
                if (mLex.peek().kind != Tok::Number)
                    mLex.fail("expected a time code");
                const std::string time = mLex.next().text;
                mLex.expect(':');
                r.items.push_back(parseRaw(depth + 1));
                // The key is attached after the value is parsed. It stays text here; parseProperty
                // converts it to a number.
                r.items.back().key = time;
                continue;
            }
            // "type key = value"; the key may be quoted.
            if (mLex.peek().kind != Tok::Ident)
                mLex.fail("expected a dictionary entry type");
            std::string type = mLex.next().text;
            const Token key = mLex.next();
            if (key.kind != Tok::Ident && key.kind != Tok::String)
                mLex.fail("expected a dictionary key");
            mLex.expect('=');
            r.items.push_back(parseRaw(depth + 1));
            r.items.back().key = key.text;
            r.items.back().type = std::move(type);
        }
        return r;
    }

    // A layer offset after an asset or path: "(offset = 10; scale = 2)", not kept. After
    // a relationship's last target the same parentheses hold the property's metadata,
    // so other entries wait there for the property to take them.
    void skipOffset()
    {
        if (mLex.isPunct('('))
            parseMetadata([this](const std::string&, const std::string& key, Raw& v) {
                // In "rel material:binding = </M> (bindMaterialAs = ...)" the parentheses are
                // reached right after the path. That entry is moved aside here, and
                // readPropertyMetadata collects it.
                if (key != "offset" && key != "scale")
                    mTrailingMetadata.emplace_back(key, std::move(v));
            });
    }

    // Applies one statement to a list op. `convert` turns each Raw into an item, and a single
    // value counts as a list of one. The word None gives no items, so "references = None" makes an
    // explicit, empty list.
    template <class T, class F>
    void fillListOp(ListOp<T>& op, const std::string& how, const Raw& value, F&& convert)
    {
        std::vector<T> items;
        if (value.kind == Raw::List) {
            for (const Raw& item : value.items)
                items.push_back(convert(item));
        } else if (!(value.kind == Raw::Ident && value.text == "None")) {
            items.push_back(convert(value));
        }
        if (how.empty()) {
            // A statement without an operation replaces everything set before. The named
            // operations below each replace their own list and leave the others as they are.
            op = ListOp<T>();
            op.isExplicit = true;
            op.explicitItems = std::move(items);
        } else if (how == "prepend") {
            op.prepended = std::move(items);
        } else if (how == "append") {
            op.appended = std::move(items);
        } else if (how == "add") {
            op.added = std::move(items);
        } else if (how == "delete") {
            op.deleted = std::move(items);
        }
    }

    std::string textOf(const Raw& r, const char* what)
    {
        // Numbers, tuples, lists and dictionaries are refused; `what` completes the error message.
        if (r.kind != Raw::String && r.kind != Raw::Path && r.kind != Raw::Asset && r.kind != Raw::Ident)
            mLex.fail(std::string("expected ") + what);
        return r.text;
    }

    Reference referenceOf(const Raw& r)
    {
        if (r.kind == Raw::Asset)
            return {r.text, r.path};
        // A path on its own points into the same layer, so the asset part stays empty.
        if (r.kind == Raw::Path)
            return {"", r.text};
        mLex.fail("expected a reference");
    }

    bool boolOf(const Raw& r)
    {
        if (r.kind == Raw::Ident && (r.text == "true" || r.text == "false"))
            return r.text == "true";
        // Compared as text, so 0 and 1 pass but "1.0" does not.
        if (r.kind == Raw::Number && (r.text == "0" || r.text == "1"))
            return r.text == "1";
        mLex.fail("expected true or false");
    }

    // The list operation is not used for layer fields. Keys without a branch here have been parsed
    // already and are ignored.
    void layerMeta(const std::string&, const std::string& key, Raw& v)
    {
        if (key == "defaultPrim") {
            mLayer.defaultPrim = textOf(v, "a prim name");
        } else if (key == "doc") {
            mLayer.documentation = textOf(v, "a text");
        } else if (key == "upAxis") {
            mLayer.upAxis = textOf(v, "an axis");
        } else if (key == "metersPerUnit") {
            if (v.kind != Raw::Number)
                mLex.fail("metersPerUnit is not a number");
            mLayer.metersPerUnit = std::strtod(v.text.c_str(), nullptr);
        } else if (key == "subLayers") {
            if (v.kind != Raw::List)
                mLex.fail("subLayers is not a list");
            // Offsets after a layer path were dropped by skipOffset while the list was read.
            for (const Raw& item : v.items)
                mLayer.subLayers.push_back(textOf(item, "a layer path"));
        }
    }

    // Serves prims and the bodies of variants alike. Keys without a branch are ignored, so unknown
    // metadata does not stop the read.
    void primMeta(PrimSpec& prim, const std::string& op, const std::string& key, Raw& v)
    {
        auto text = [this](const Raw& r) { return textOf(r, "a name or path"); };
        auto ref = [this](const Raw& r) { return referenceOf(r); };
        if (key == "active")
            prim.active = boolOf(v);
        else if (key == "instanceable")
            prim.instanceable = boolOf(v);
        else if (key == "apiSchemas")
            fillListOp(prim.apiSchemas, op, v, text);
        else if (key == "references")
            fillListOp(prim.references, op, v, ref);
        else if (key == "payload")
            fillListOp(prim.payloads, op, v, ref);
        else if (key == "inherits")
            fillListOp(prim.inherits, op, v, text);
        else if (key == "specializes")
            fillListOp(prim.specializes, op, v, text);
        else if (key == "variantSets")
            fillListOp(prim.variantSetNames, op, v, text);
        else if (key == "customData")
            dictionaryInto(v, "", prim.customData);
        else if (key == "variants") {
            if (v.kind != Raw::Dict)
                mLex.fail("variants is not a dictionary");
            // Each entry is written as `string shape = "round"`: the key names the variant set and
            // the text names the chosen variant.
            for (const Raw& selection : v.items)
                prim.variantSelections[selection.key] = textOf(selection, "a variant name");
        }
    }

    // A dictionary's typed entries; nested dictionaries give "outer:inner" keys. Entries
    // of a type this layer does not know are skipped, as a reader of the layer would.
    void dictionaryInto(const Raw& dict, const std::string& prefix, std::map<std::string, Value>& out)
    {
        if (dict.kind != Raw::Dict)
            mLex.fail("expected a dictionary");
        for (const Raw& entry : dict.items) {
            if (entry.type == "dictionary") {
                // The prefix grows with each level: an int "c" inside "b" inside "a" is stored as
                // "a:b:c".
                dictionaryInto(entry, prefix + entry.key + ":", out);
                continue;
            }
            // Used only to ask whether the type is known. A value that doesn't fit a known type
            // still fails the whole read, in typed.
            Value v;
            if (Value::storageType(entry.type, v.type, v.array, v.components))
                out[prefix + entry.key] = typed(entry.type, entry);
        }
    }

    void parsePrim(PrimSpec& parent, uint32_t depth)
    {
        enter(depth);
        const Token spec = mLex.next();
        // The prim is built on its own and joins its parent at the end, when its name and content
        // are known.
        auto prim = std::make_unique<PrimSpec>();
        if (spec.kind != Tok::Ident)
            mLex.fail("expected def, over or class");
        if (spec.text == "def")
            prim->specifier = Specifier::Def;
        else if (spec.text == "over")
            prim->specifier = Specifier::Over;
        else if (spec.text == "class")
            prim->specifier = Specifier::Class;
        else
            mLex.fail("expected def, over or class, not \"" + spec.text + "\"");
        // The type is optional: in `def "World"` the name follows at once and typeName stays
        // empty.
        if (mLex.peek().kind == Tok::Ident)
            prim->typeName = mLex.next().text;
        if (mLex.peek().kind != Tok::String)
            mLex.fail("expected the prim's name");
        prim->name = mLex.next().text;
        // Keeps characters with a meaning in paths, such as '/', '.' and ':', out of prim names.
        if (!validName(prim->name))
            mLex.fail("invalid prim name \"" + prim->name + "\"");
        if (mLex.isPunct('('))
            parseMetadata([&](const std::string& op, const std::string& key, Raw& v) { primMeta(*prim, op, key, v); });
        parseBody(*prim, depth);
        // A second spec of the same name in one layer adds to the first.
        if (PrimSpec* existing = parent.child(prim->name)) {
            for (auto& c : prim->children)
                existing->children.push_back(std::move(c));
            for (auto& p : prim->properties)
                existing->properties.push_back(std::move(p));
            return;
        }
        // Appended at the end, so children keep the order of the text.
        parent.children.push_back(std::move(prim));
    }

    static bool validName(const std::string& n)
    {
        // A digit may follow but not lead: "_2nd" passes, "2nd" does not.
        if (n.empty() || !(std::isalpha((unsigned char)n[0]) || n[0] == '_'))
            return false;
        for (char c : n)
            if (!(std::isalnum((unsigned char)c) || c == '_'))
                return false;
        return true;
    }

    // Reads the braces of a prim or of a variant; what it finds goes into `prim`.
    void parseBody(PrimSpec& prim, uint32_t depth)
    {
        mLex.expect('{');
        while (!mLex.accept('}')) {
            if (mLex.accept(';'))
                continue;
            if (mLex.peek().kind != Tok::Ident)
                mLex.fail("expected a prim, property or variant set");
            // Only peeked at, since the methods called below take this word themselves.
            const std::string word = mLex.peek().text;
            if (word == "def" || word == "over" || word == "class") {
                parsePrim(prim, depth + 1);
            } else if (word == "variantSet") {
                parseVariantSet(prim, depth);
            } else if (word == "reorder") {
                // A statement such as "reorder nameChildren = [...]" is read to its end and
                // dropped. It has to be caught before parseProperty, which would look for a type
                // after the word.
                mLex.next();
                mLex.next();
                mLex.expect('=');
                parseRaw(depth + 1);
            } else {
                parseProperty(prim, depth);
            }
        }
    }

    void parseVariantSet(PrimSpec& prim, uint32_t depth)
    {
        mLex.next();
        if (mLex.peek().kind != Tok::String)
            mLex.fail("expected the variant set's name");
        const std::string setName = mLex.next().text;
        mLex.expect('=');
        mLex.expect('{');
        // Creates the entry at once, so a set without variants still shows up by name.
        auto& set = prim.variantSets[setName];
        while (!mLex.accept('}')) {
            if (mLex.peek().kind != Tok::String)
                mLex.fail("expected a variant name");
            const std::string variantName = mLex.next().text;
            // Variants nest without passing through parsePrim, so they count their level here.
            enter(depth + 1);
            auto body = std::make_unique<PrimSpec>();
            // The body stands for the same prim with other content, so it carries the prim's name.
            body->name = prim.name;
            if (mLex.isPunct('('))
                parseMetadata([&](const std::string& op, const std::string& key, Raw& v) { primMeta(*body, op, key, v); });
            parseBody(*body, depth + 1);
            // If a set names a variant twice, the later body replaces the earlier one.
            set[variantName] = std::move(body);
        }
    }

    // Reads one statement into a fresh spec: optional operation, "custom" and variability word,
    // then type, name and value, then metadata. mergeProperty joins it with earlier statements
    // about the same name.
    void parseProperty(PrimSpec& prim, uint32_t depth)
    {
        mTrailingMetadata.clear();  // what a prim's arcs left belongs to no property
        std::string op;
        if (isListOpWord(mLex.peek().text)) {
            op = mLex.next().text;
        }
        PropertySpec prop;
        if (mLex.isIdent("custom")) {
            mLex.next();
            prop.custom = true;
        }
        // Skipped and not kept in the spec.
        if (mLex.isIdent("uniform") || mLex.isIdent("varying") || mLex.isIdent("config"))
            mLex.next();
        if (mLex.peek().kind != Tok::Ident)
            mLex.fail("expected a property type");
        const std::string type = mLex.next().text;
        if (mLex.peek().kind != Tok::Ident)
            mLex.fail("expected a property name after \"" + type + "\"");
        std::string name = mLex.next().text;
        std::string suffix;
        // "inputs:roughness.connect" becomes the name "inputs:roughness" and the suffix "connect".
        // The suffix is copied before the name is cut.
        if (const size_t dot = name.find('.'); dot != std::string::npos) {
            suffix = name.substr(dot + 1);
            name.resize(dot);
        }
        prop.name = name;
        if (type == "rel") {
            prop.relationship = true;
        } else {
            prop.typeName = type;
            std::string storage;
            bool array = false;
            uint32_t components = 1;
            // Checked even when no value follows. Unlike a dictionary entry, a property of unknown
            // type ends the read with an error.
            if (!Value::storageType(type, storage, array, components))
                mLex.fail("unknown value type \"" + type + "\"");
        }
        // Without '=' the statement just declares the property, as in "token outputs:surface".
        if (mLex.accept('=')) {
            if (!prop.relationship && suffix.empty()) {
                Value v;
                Value::storageType(prop.typeName, v.type, v.array, v.components);
                // If numericArray declines, it has taken no token, so parseRaw can begin at the
                // same place. If it accepts, `v` holds the finished array, and metadata and
                // merging follow as on the normal path.
                if (numericArray(v)) {
                    prop.defaultValue = std::move(v);
                    readPropertyMetadata(prop);
                    mergeProperty(prim, std::move(prop));
                    return;
                }
            }
            Raw value = parseRaw(depth + 1);
            // Connections and relationship targets share one field; `relationship` tells them
            // apart.
            if (prop.relationship || suffix == "connect") {
                fillListOp(prop.targets, op, value, [this](const Raw& r) { return textOf(r, "a path"); });
            } else if (suffix.empty()) {
                // None leaves the default unset, so the attribute reads as having no value.
                if (!(value.kind == Raw::Ident && value.text == "None"))
                    prop.defaultValue = typed(prop.typeName, value);
            } else if (suffix == "timeSamples" && !prop.relationship) {
                if (value.kind != Raw::TimeSamples && !(value.kind == Raw::Dict && value.items.empty()))
                    mLex.fail("expected time samples");
                for (const Raw& sample : value.items) {
                    if (sample.kind == Raw::Ident && sample.text == "None")
                        continue;  // a blocked sample
                    char* end = nullptr;
                    const double time = std::strtod(sample.key.c_str(), &end);
                    // The whole key must be a number; strtod stops early at a stray character, and
                    // `end` shows it.
                    if (end == sample.key.c_str() || *end)
                        mLex.fail("bad time code " + sample.key);
                    // Samples take the attribute's declared type and stay in the order of the
                    // text.
                    prop.timeSamples.emplace_back(time, typed(prop.typeName, sample));
                }
            } else if (suffix != "timeSamples" && suffix != "spline") {
                // A spline passes the test above: its value has been parsed and is then dropped.
                mLex.fail("unknown property field \"" + suffix + "\"");
            }
        }
        // Metadata goes first because the merge moves the spec away.
        readPropertyMetadata(prop);
        mergeProperty(prim, std::move(prop));
    }

    // The property's metadata in parentheses: interpolation, element size and a
    // binding's strength are kept.
    void readPropertyMetadata(PropertySpec& prop)
    {
        auto keep = [&](const std::string&, const std::string& key, Raw& v) {
            if ((key == "interpolation" || key == "bindMaterialAs") && v.kind == Raw::String)
                prop.metadata[key] = textValue("token", v.text);
            else if (key == "elementSize" && v.kind == Raw::Number)
                prop.metadata[key] = typed("int", v);
        };
        std::vector<std::pair<std::string, Raw>> trailing;
        // The swap empties the member, so these entries can't reach the next property.
        trailing.swap(mTrailingMetadata);
        for (auto& [key, v] : trailing)
            keep(std::string(), key, v);
        // The parentheses are still unread when the value did not end in a path or asset, for
        // example after a number or a list.
        if (mLex.isPunct('('))
            parseMetadata(keep);
    }

    // Fields of a property authored in several statements ("uniform token[] xformOpOrder"
    // then ".connect") meet in one spec.
    static void mergeProperty(PrimSpec& prim, PropertySpec&& prop)
    {
        // Just the fields the new statement sets are moved over. "inputs:roughness = 0.5" followed
        // by "inputs:roughness.connect = </M/Tex.outputs:r>" gives one spec with both default and
        // target; the second statement has no default and so leaves 0.5 alone.
        for (PropertySpec& existing : prim.properties)
            if (existing.name == prop.name) {
                if (prop.defaultValue)
                    existing.defaultValue = std::move(prop.defaultValue);
                if (!prop.targets.empty())
                    existing.targets = std::move(prop.targets);
                if (existing.typeName.empty())
                    existing.typeName = prop.typeName;
                // Once custom, a property stays custom.
                existing.custom = existing.custom || prop.custom;
                for (auto& [k, v] : prop.metadata)
                    existing.metadata[k] = std::move(v);
                if (!prop.timeSamples.empty())
                    existing.timeSamples = std::move(prop.timeSamples);
                return;
            }
        // A new name goes to the end, which keeps the order of first mention.
        prim.properties.push_back(std::move(prop));
    }

    static Value textValue(const char* type, const std::string& text)
    {
        Value v;
        v.type = type;
        v.texts.push_back(text);
        return v;
    }

    // Gives an untyped tree its declared type. The type name fixes vector, component count and
    // whether a list is needed; each element is then appended by element().
    Value typed(const std::string& typeName, const Raw& raw)
    {
        Value v;
        if (!Value::storageType(typeName, v.type, v.array, v.components))
            mLex.fail("unknown value type \"" + typeName + "\"");
        if (v.array) {
            if (raw.kind != Raw::List)
                mLex.fail("\"" + typeName + "\" needs a list");
            for (const Raw& item : raw.items)
                element(v, item);
        } else {
            element(v, raw);
        }
        return v;
    }

    // Appends a single element, so an array grows by one call per item and a plain value takes one
    // call.
    void element(Value& v, const Raw& raw)
    {
        if (v.isText()) {
            if (raw.kind != Raw::String && raw.kind != Raw::Asset && raw.kind != Raw::Ident)
                mLex.fail("expected a string, token or asset of type " + v.type);
            v.texts.push_back(raw.text);
            return;
        }
        // These point into `raw`, which lives until this call ends.
        std::vector<const Raw*> scalars;
        flatten(raw, scalars, 0);
        // Counts the numbers after nesting is removed: ((1, 0), (0, 1)) gives 4, as matrix2d
        // needs, and a color3f with two numbers is refused.
        if (scalars.size() != v.components)
            mLex.fail("expected " + std::to_string(v.components) + " components for " + v.type);
        for (const Raw* s : scalars)
            scalar(v, *s);
    }

    void flatten(const Raw& raw, std::vector<const Raw*>& out, uint32_t depth)
    {
        // A matrix puts its outer tuple at depth 0, its rows at 1 and its numbers at 2. A tuple
        // inside a row would send its items to depth 3 and fails.
        if (depth > 2)
            mLex.fail("tuple nested too deeply");
        if (raw.kind == Raw::Tuple) {
            for (const Raw& item : raw.items)
                flatten(item, out, depth + 1);
            return;
        }
        out.push_back(&raw);
    }

    void scalar(Value& v, const Raw& raw)
    {
        // Handled apart because bools may be the words true and false, which the number code would
        // refuse.
        if (v.type == "bool") {
            v.integers.push_back(boolOf(raw) ? 1 : 0);
            return;
        }
        number(v, v.isInteger(), raw.text, raw.kind == Raw::Number || raw.kind == Raw::Ident);
    }

    // One number of a value; `integer` tells the value's kind, `numeric` whether the
    // token may be a number at all ("inf" and "nan" come as words).
    void number(Value& v, bool integer, const std::string& token, bool numeric)
    {
        if (!numeric)
            mLex.fail("expected a number for " + v.type);
        const char* text = token.c_str();
        char* end = nullptr;
        if (integer) {
            // strtoll and strtoull set errno on overflow but don't clear it on success, so an old
            // value would look like an error here.
            errno = 0;
            // uint64 needs its own call for numbers above the signed maximum. They are kept as the
            // same 64 bits, so 18446744073709551615 is stored as -1.
            const long long n = v.type == "uint64" ? (long long)std::strtoull(text, &end, 10) : std::strtoll(text, &end, 10);
            // Refuses text without digits, leftover characters as in "1.5", and numbers beyond 64
            // bits.
            if (end == text || *end || errno)
                mLex.fail("expected an integer for " + v.type + ", not " + token);
            // Readers narrow to the declared width: a value that does not fit is refused
            // here rather than read as another number.
            const bool fits = v.type == "int"     ? n >= INT32_MIN && n <= INT32_MAX
                              : v.type == "uint"  ? n >= 0 && n <= int64_t(UINT32_MAX)
                              : v.type == "uchar" ? n >= 0 && n <= 255
                                                  : true;
            // 4294967295 passes as uint but not as int, and 256 does not pass as uchar.
            if (!fits)
                mLex.fail(token + " does not fit " + v.type);
            v.integers.push_back(n);
            return;
        }
        const double d = std::strtod(text, &end);
        // strtod also takes "inf" and "nan"; a token it can't use to the end is refused.
        if (end == text || *end)
            mLex.fail("bad number " + token);
        v.reals.push_back(d);
    }

    // Numeric arrays ("point3f[] points = [(0, 1, 2), ...]"), the bulk of large layers,
    // read straight into the value without the untyped tree.
    bool numericArray(Value& v)
    {
        // Text, bools and matrices with their nested rows go through the Raw tree, and so does a
        // value that is not a list, such as None. False means that nothing was taken and `v` has
        // no data yet.
        if (!v.array || v.isText() || v.type == "bool" || v.type.rfind("matrix", 0) == 0 || !mLex.isPunct('['))
            return false;
        const bool integer = v.isInteger();
        mLex.next();
        while (!mLex.accept(']')) {
            // Elements of one component stand bare, as in [4, 4, 3]; larger ones need parentheses,
            // as in [(0, 1, 2)].
            if (v.components > 1)
                mLex.expect('(');
            for (uint32_t c = 0; c < v.components; ++c) {
                const Token t = mLex.next();
                // Uses the same conversion and range checks as the tree path, so both accept the
                // same numbers.
                number(v, integer, t.text, t.kind == Tok::Number || t.kind == Tok::Ident);
                if (c + 1 < v.components)
                    mLex.expect(',');
            }
            if (v.components > 1)
                mLex.expect(')');
            // A comma after the last element is allowed, as in parseRaw.
            if (!mLex.accept(',') && !mLex.isPunct(']'))
                mLex.fail("expected ',' or ']'");
        }
        return true;
    }

    Lexer mLex;
    // Owned by the caller and written to directly during the parse.
    Layer& mLayer;
    std::vector<std::pair<std::string, Raw>> mTrailingMetadata;  // see skipOffset
};

}  // namespace

bool looksLikeUsda(const char* data, size_t size)
{
    // The size test comes first so that memcmp can't read past short data. `data` needs no
    // terminating null.
    return size >= 6 && std::memcmp(data, "#usda ", 6) == 0;
}

bool readUsda(const std::string& text, Layer& out, std::string& error)
{
    try {
        // The parser keeps references to `text` and `out` but ends with this statement, so nothing
        // outlives the call.
        Parser(text, out).parseLayer(text);
        return true;
    } catch (const ParseError& e) {
        // Only ParseError becomes a false result; other exceptions, such as a failed allocation,
        // pass on to the caller. On success `error` is left as it was.
        error = e.message;
        return false;
    }
}

}  // namespace qorv::usd
