#pragma once

// Helpers shared by the FBX tests: generated fixtures and documents from ASCII text.

#include "io/fbx/FBXDocument.h"
#include "io/fbx/FBXTokenizer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace qorv::fbxtest {

inline std::vector<uint8_t> loadFixture(const char* name) {
    std::string path = std::string(LANTRIX_FBX_FIXTURES) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A tree and the document over it, kept together (the document points into the tree).
struct Parsed {
    FBXTree tree;
    std::unique_ptr<FBXDocument> document;
    const FBXObject* model(const char* name) const {
        for (const FBXObject* o : document->objects())
            if (o->isModel() && o->name == name)
                return o;
        return nullptr;
    }
};

inline std::unique_ptr<Parsed> parseBytes(const std::vector<uint8_t>& bytes) {
    auto p = std::make_unique<Parsed>();
    std::string error;
    if (!FBXTokenizer::read(bytes.data(), bytes.size(), p->tree, error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    p->document = std::make_unique<FBXDocument>(p->tree);
    return p;
}

inline std::unique_ptr<Parsed> parseFixture(const char* name) { return parseBytes(loadFixture(name)); }

// "objects" and "connections" are the bodies of those sections; settings is the body of
// the global settings' Properties70.
inline std::unique_ptr<Parsed> parseScene(const std::string& objects, const std::string& connections,
                                          const std::string& settings = "") {
    std::string text = "; FBX 7.4.0 project file\nGlobalSettings: {\n Properties70: {\n" + settings +
                       "\n }\n}\nObjects: {\n" + objects + "\n}\nConnections: {\n" + connections + "\n}\n";
    return parseBytes(std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace qorv::fbxtest
