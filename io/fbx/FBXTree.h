#pragma once

// The node tree of an FBX file, binary or ASCII 7.x, as read by the tokenizers.
//
// Both encodings give the same tree: a node has a name, a list of typed property
// values and child nodes. Property type codes follow the binary encoding:
//   scalars  'Y' i16, 'C' bool, 'I' i32, 'F' f32, 'D' f64, 'L' i64, 'S' string, 'R' raw
//   arrays   'f' f32, 'd' f64, 'l' i64, 'i' i32, 'b' bool, 'c' byte
// ASCII files have no type codes: integers read as 'L', reals as 'D', quoted strings and
// bare words as 'S', and "*N { a: ... }" arrays as 'l' (all integers) or 'd'.
//
// Object names differ between the encodings ("Name\x00\x01Class" in binary,
// "Class::Name" in ASCII); FBXTree leaves them as stored, the document layer splits them.
//
// Nothing here is thread-bound; a tree is a plain value.

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

struct FBXProperty {
    char type = 0;
    int64_t i = 0;       // 'Y', 'C', 'I', 'L'
    double d = 0.0;      // 'F', 'D'
    std::string s;       // 'S', 'R'
    std::vector<int64_t> ints;   // 'l', 'i', 'b', 'c'
    std::vector<double> reals;   // 'f', 'd'

    bool isArray() const { return type >= 'a' && type <= 'z'; }
    bool isString() const { return type == 'S' || type == 'R'; }
    bool isNumber() const { return !isArray() && !isString() && type != 0; }
    // A scalar as a number (strings give 0).
    double asDouble() const;
    int64_t asInt() const;
    size_t arraySize() const { return ints.empty() ? reals.size() : ints.size(); }
    // Array elements converted (an integer array read as reals and the other way).
    std::vector<double> arrayAsDoubles() const;
    std::vector<int64_t> arrayAsInts() const;
};

struct FBXNode {
    std::string name;
    std::vector<FBXProperty> properties;
    std::vector<FBXNode> children;

    // The first child of that name, or null.
    const FBXNode* child(const char* childName) const;
    // Property i, or null when there are fewer.
    const FBXProperty* property(size_t i) const { return i < properties.size() ? &properties[i] : nullptr; }
};

struct FBXTree {
    uint32_t version = 0;   // 7400, 7500...
    bool binary = false;
    FBXNode root;            // unnamed; the file's top-level nodes are its children
};

}  // namespace qorv
