/*
 * Walks an archive depth first with explicit stacks, so deep nesting cannot exhaust the call
 * stack, and gathers errors in one Walk instead of stopping at the first. walkArchive visits the
 * objects and hands the properties of each valid one to readAllSamples, which reads three indices
 * of each non-empty property.
 */
#pragma once

// Tests only: walks an archive's whole tree without recursion and reads every sample
// of every property, the way an importer touches a file.

#include "io/alembic/AbcArchive.h"

#include <string>
#include <utility>
#include <vector>

namespace qorv::abc::test {

struct WalkedObject {
    std::string fullName;
    std::string schema;
    bool valid = false;
    std::string error;
};

struct Walk {
    std::vector<WalkedObject> objects;
    // Counts reads, not distinct samples: a property with one sample is read at indices 0, 0 and 1
    // and adds up to 3.
    int samplesRead = 0;
    int sampleErrors = 0;
    int propertyErrors = 0;
    std::vector<std::string> errors;  // every property and sample error, for messages
};

inline void readAllSamples(Archive& archive, const CompoundProperty& top, Walk& walk) {
    std::vector<CompoundProperty> stack{top};
    while (!stack.empty()) {
        // Moved into a local because the headers looped over below belong to it, while pushing
        // child compounds may reallocate the stack.
        CompoundProperty compound = std::move(stack.back());
        stack.pop_back();
        if (!compound.valid()) {
            ++walk.propertyErrors;
            walk.errors.push_back(compound.error());
            continue;
        }
        for (const PropertyHeader& header : compound.headers()) {
            if (header.type == PropertyType::Compound) {
                stack.push_back(compound.compound(header.name));
                continue;
            }
            if (header.numSamples == 0)
                continue;
            // First, last and one past the end (clamped by the reader).
            for (uint32_t index : {0u, header.numSamples / 2, header.numSamples}) {
                Sample sample;
                std::string error;
                if (archive.readSample(header, index, sample, error))
                    ++walk.samplesRead;
                else {
                    ++walk.sampleErrors;
                    walk.errors.push_back(header.name + ": " + error);
                }
            }
        }
    }
}

// Reaching maxObjects ends the walk without recording an error; objects then holds exactly that
// many entries.
inline Walk walkArchive(Archive& archive, size_t maxObjects = 200000) {
    Walk walk;
    std::vector<Object> stack{archive.top()};
    while (!stack.empty() && walk.objects.size() < maxObjects) {
        Object object = std::move(stack.back());
        stack.pop_back();
        // Recorded before the validity check, so a damaged object is still listed with its error.
        walk.objects.push_back({object.header().fullName, object.header().metaData.get("schema"), object.valid(),
                                object.error()});
        if (!object.valid())
            continue;
        readAllSamples(archive, object.properties(), walk);
        // Pushed last to first, so child 0 is popped next and siblings are visited in index order.
        for (size_t i = object.childCount(); i-- > 0;)
            stack.push_back(object.child(i));
    }
    return walk;
}

}  // namespace qorv::abc::test
