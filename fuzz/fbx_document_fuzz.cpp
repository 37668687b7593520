// Fuzzes the FBX layer above the tokenizers: the object graph (connections, templates,
// parent loops), property look-up, transform evaluation and animation curves. The input is
// read as either encoding; every model's global transform and every curve are evaluated,
// so a loop left in the hierarchy or an attribute table read out of bounds shows up.

#include "io/fbx/FBXAnimation.h"
#include "io/fbx/FBXDocument.h"
#include "io/fbx/FBXTokenizer.h"
#include "io/fbx/FBXTransform.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    qorv::FBXTree tree;
    std::string error;
    if (!qorv::FBXTokenizer::read(bytes.data(), bytes.size(), tree, error))
        return 0;
    qorv::FBXDocument document(tree);
    qorv::FBXTransform::axisConversion(document);
    qorv::FBXAnimation animation(document);
    for (uint32_t i = 0; i < animation.stackCount(); ++i)
        animation.timeSpan(i).frameCount(30.0);
    for (const qorv::FBXObject* o : document.objects()) {
        if (o->isModel()) {
            qorv::FBXTransform::global(*o);
            qorv::FBXTransform::geometric(*o);
            double t[3];
            animation.evaluate(*o, "Lcl Rotation", animation.firstLayer(0), 0.5, t);
        }
        if (o->className == "AnimationCurve")
            qorv::FBXAnimCurve(*o).evaluate(0.25);
    }
    return 0;
}
