/*
 * Turns a Layer into USDA text and stores it through an atomic file stream. The helpers append to
 * one string passed down by reference, so nothing is returned or joined on the way. writeUsdaText
 * emits the header and layer metadata, then usdaPrim walks the prim tree depth first, handing
 * properties to usdaProperty and their values to usdaValue and usdaElement. Depth is passed along
 * only to set the indentation.
 */
#include "io/usd/UsdaWriter.h"

#include "core/AtomicFile.h"
#include "core/Log.h"

#include <charconv>
#include <cmath>

namespace qorv::usd {

namespace {

// Quotes and backslashes gain a backslash, while newlines and tabs become two-character escapes,
// so the literal stays on one line. For example, a"b is written as "a\"b".
void usdaQuoted(std::string& out, const std::string& text)
{
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '\t') {
            out += "\\t";
            continue;
        }
        out += c;
    }
    out += '"';
}

void usdaAsset(std::string& out, const std::string& path)
{
    // "@" inside the path needs the triple form; "@@@" inside cannot be written.
    const bool triple = path.find('@') != std::string::npos;
    out += triple ? "@@@" : "@";
    out += path;
    out += triple ? "@@@" : "@";
}

// Without a precision argument, to_chars gives the shortest text that reads back to the same
// value, and it ignores the locale, so the decimal mark is always a point. Precision matters for
// that: 0.1f widened to double prints as 0.1 in single precision but as 0.10000000149011612 in
// double. Infinities and NaN are written as 0.
void usdaReal(std::string& out, double d, bool singlePrecision)
{
    if (!std::isfinite(d))
        d = 0.0;
    char buffer[64];
    std::to_chars_result r = singlePrecision ? std::to_chars(buffer, buffer + sizeof buffer, float(d))
                                             : std::to_chars(buffer, buffer + sizeof buffer, d);
    // to_chars adds no terminating zero, so the end pointer it returns sets the length.
    out.append(buffer, r.ptr);
}

// These are prefix tests, so "float" also covers float2, float3 and float4.
bool usdaSinglePrecision(const std::string& type)
{
    return type.rfind("float", 0) == 0 || type.rfind("half", 0) == 0 || type.rfind("quatf", 0) == 0 ||
           type.rfind("quath", 0) == 0;
}

// Element e of the value: a scalar, a tuple "(a, b, c)" or a matrix of row tuples.
void usdaElement(std::string& out, const Value& v, size_t e)
{
    // Text values use one entry of texts per element, so e indexes them directly. Numbers are
    // stored flat, with components entries per element.
    if (v.isText()) {
        if (v.type == "asset")
            usdaAsset(out, v.texts[e]);
        else
            usdaQuoted(out, v.texts[e]);
        return;
    }
    const bool single = usdaSinglePrecision(v.type);
    auto number = [&](size_t i) {
        if (v.isReal())
            usdaReal(out, v.reals[i], single);
        else if (v.type == "bool")
            out += v.integers[i] ? "true" : "false";
        else
            out += std::to_string(v.integers[i]);
    };
    const size_t n = v.components;
    if (n == 1) {
        number(e);
        return;
    }
    const bool matrix = v.type.rfind("matrix", 0) == 0;
    // A plain tuple counts as a single row of n, so the loop below runs once and adds no inner
    // parentheses. Matrices of 16, 9 or 4 components get rows of 4, 3 or 2.
    const size_t rowLength = !matrix ? n : n == 16 ? 4 : n == 9 ? 3 : 2;
    out += '(';
    for (size_t row = 0; row < n / rowLength; ++row) {
        if (row)
            out += ", ";
        if (matrix)
            out += '(';
        for (size_t c = 0; c < rowLength; ++c) {
            if (c)
                out += ", ";
            // Skips the earlier elements, then the earlier rows. For element 1 of a 3x3 matrix
            // array, row 2, column 1 is 1 * 9 + 2 * 3 + 1 = 16.
            number(e * n + row * rowLength + c);
        }
        if (matrix)
            out += ')';
    }
    out += ')';
}

void usdaValue(std::string& out, const Value& v)
{
    if (!v.array) {
        // An empty scalar has no element 0 to read, so it is written as None. An empty array takes
        // the other branch and becomes [].
        if (v.elementCount() == 0)
            out += "None";
        else
            usdaElement(out, v, 0);
        return;
    }
    out += '[';
    const size_t count = v.elementCount();
    for (size_t e = 0; e < count; ++e) {
        if (e)
            out += ", ";
        usdaElement(out, v, e);
    }
    out += ']';
}

void usdaIndent(std::string& out, int depth)
{
    out.append(size_t(depth) * 4, ' ');
}

void usdaPathList(std::string& out, const std::vector<std::string>& items)
{
    // A single path is written bare and several go in brackets. Callers check for an empty list
    // first, so "[]" does not appear after their equals sign.
    if (items.size() == 1) {
        out += '<' + items[0] + '>';
        return;
    }
    out += '[';
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? ", <" : "<") + items[i] + '>';
    out += ']';
}

// Writes nothing when there is no metadata. Otherwise it leaves the line open after the closing
// parenthesis, and the caller adds the newline.
void usdaPropertyMetadata(std::string& out, const PropertySpec& p, int depth)
{
    if (p.metadata.empty())
        return;
    out += " (\n";
    for (const auto& [key, value] : p.metadata) {
        usdaIndent(out, depth + 1);
        out += key + " = ";
        usdaValue(out, value);
        out += '\n';
    }
    usdaIndent(out, depth);
    out += ')';
}

// An attribute can take up to three statements: declaration, connection and time samples. Each
// repeats the qualifiers and the type, since each is a full statement of its own. The metadata
// goes out once, on the declaration if there is a default, else on the time samples, else on the
// connection.
void usdaProperty(std::string& out, const PropertySpec& p, int depth)
{
    std::string head;
    if (p.custom)
        head += "custom ";
    if (p.uniform)
        head += "uniform ";
    if (p.relationship) {
        usdaIndent(out, depth);
        out += head + "rel " + p.name;
        if (!p.targets.explicitItems.empty()) {
            out += " = ";
            usdaPathList(out, p.targets.explicitItems);
        }
        out += '\n';
        return;
    }
    const bool connected = !p.targets.explicitItems.empty();
    const bool sampled = !p.timeSamples.empty();
    // The declaration carries the default (or nothing when the attribute only
    // connects or is sampled) and the metadata.
    if (p.defaultValue || (!connected && !sampled)) {
        usdaIndent(out, depth);
        out += head + p.typeName + ' ' + p.name;
        if (p.defaultValue) {
            out += " = ";
            usdaValue(out, *p.defaultValue);
        }
        usdaPropertyMetadata(out, p, depth);
        out += '\n';
    }
    if (connected) {
        usdaIndent(out, depth);
        out += head + p.typeName + ' ' + p.name + ".connect = ";
        usdaPathList(out, p.targets.explicitItems);
        // With samples present, their block carries the metadata instead, so it is not repeated
        // here.
        if (!p.defaultValue && !sampled)
            usdaPropertyMetadata(out, p, depth);
        out += '\n';
    }
    if (sampled) {
        usdaIndent(out, depth);
        out += head + p.typeName + ' ' + p.name + ".timeSamples = {\n";
        for (const auto& [time, value] : p.timeSamples) {
            usdaIndent(out, depth + 1);
            // Sample times are written in double precision whatever the attribute's own type is.
            usdaReal(out, time, false);
            out += ": ";
            usdaValue(out, value);
            out += ",\n";
        }
        usdaIndent(out, depth);
        out += '}';
        if (!p.defaultValue)
            usdaPropertyMetadata(out, p, depth);
        out += '\n';
    }
}

void usdaPrim(std::string& out, const PrimSpec& prim, int depth)
{
    usdaIndent(out, depth);
    out += prim.specifier == Specifier::Def ? "def " : prim.specifier == Specifier::Over ? "over " : "class ";
    if (!prim.typeName.empty())
        out += prim.typeName + ' ';
    usdaQuoted(out, prim.name);
    // Collected first because the parentheses may only be opened if at least one entry exists.
    std::vector<std::string> metadata;
    if (!prim.apiSchemas.prepended.empty()) {
        std::string line = "prepend apiSchemas = [";
        for (size_t i = 0; i < prim.apiSchemas.prepended.size(); ++i) {
            if (i)
                line += ", ";
            usdaQuoted(line, prim.apiSchemas.prepended[i]);
        }
        metadata.push_back(line + ']');
    }
    // These flags are optional: unset writes nothing, while an explicit false is written out and
    // so stays distinct from unset.
    if (prim.active)
        metadata.push_back(std::string("active = ") + (*prim.active ? "true" : "false"));
    if (prim.instanceable)
        metadata.push_back(std::string("instanceable = ") + (*prim.instanceable ? "true" : "false"));
    if (!metadata.empty()) {
        out += " (\n";
        for (const std::string& line : metadata) {
            usdaIndent(out, depth + 1);
            out += line + '\n';
        }
        usdaIndent(out, depth);
        out += ')';
    }
    out += '\n';
    usdaIndent(out, depth);
    out += "{\n";
    for (const PropertySpec& p : prim.properties)
        usdaProperty(out, p, depth + 1);
    for (size_t i = 0; i < prim.children.size(); ++i) {
        // Puts a blank line between siblings and between properties and the first child, but not
        // straight after the opening brace.
        if (i || !prim.properties.empty())
            out += '\n';
        usdaPrim(out, *prim.children[i], depth + 1);
    }
    usdaIndent(out, depth);
    out += "}\n";
}

}  // namespace

std::string writeUsdaText(const Layer& layer)
{
    std::string out = "#usda 1.0\n";
    // Built separately so that a layer without metadata gets no empty parentheses.
    std::string header;
    if (!layer.defaultPrim.empty()) {
        header += "    defaultPrim = ";
        usdaQuoted(header, layer.defaultPrim);
        header += '\n';
    }
    if (!layer.documentation.empty()) {
        header += "    doc = ";
        usdaQuoted(header, layer.documentation);
        header += '\n';
    }
    if (layer.metersPerUnit) {
        header += "    metersPerUnit = ";
        usdaReal(header, *layer.metersPerUnit, false);
        header += '\n';
    }
    if (!layer.subLayers.empty()) {
        header += "    subLayers = [";
        for (size_t i = 0; i < layer.subLayers.size(); ++i) {
            if (i)
                header += ", ";
            usdaAsset(header, layer.subLayers[i]);
        }
        header += "]\n";
    }
    if (layer.upAxis) {
        header += "    upAxis = ";
        usdaQuoted(header, *layer.upAxis);
        header += '\n';
    }
    if (!header.empty())
        out += "(\n" + header + ")\n";
    // The root is only a container: its children are written at depth 0 and it gets no prim of its
    // own.
    for (const auto& prim : layer.root.children) {
        out += '\n';
        usdaPrim(out, *prim, 0);
    }
    return out;
}

bool writeUsdaFile(const Layer& layer, const std::string& path)
{
    const std::string text = writeUsdaText(layer);
    AtomicFileStream file(path.c_str());
    if (!file.valid()) {
        Log::error("Unable to write USD file \"%s\"", path.c_str());
        return false;
    }
    // The order of the test matters: commit is called only once the full length has been written,
    // so a short write returns false without committing.
    if (file.write(text.data(), (int64_t)text.size()) != (int64_t)text.size() || !file.commit()) {
        Log::error("Unable to write USD file \"%s\"", path.c_str());
        return false;
    }
    return true;
}

}  // namespace qorv::usd
