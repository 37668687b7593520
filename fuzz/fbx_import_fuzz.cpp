// Fuzzes the whole FBX import short of making scene objects: tokenizing, the object graph,
// mesh conversion of every mesh node, visibility, rest transforms, camera and light
// settings, the animation import (curves, skin clusters, blend-shape targets).

#include "anim/ImportedAnimationSet.h"
#include "core/MemoryStream.h"
#include "io/fbx/FBXAnimation.h"
#include "io/fbx/FBXDeformers.h"
#include "io/fbx/FBXDocument.h"
#include "io/fbx/FBXReader.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qorv::MemoryReadStream stream(data, int64_t(size));
    qorv::FBXReader reader;
    // A span of years still samples up to the cap (about a second natively at the default);
    // the fuzzer looks for faults, not volume, so it samples less.
    reader.setMaxAnimationSamples(uint64_t(1) << 15);
    qorv::FBXImportParams params;
    params.loadFullScene = true;
    params.loadAnimation = true;
    qorv::ImportedAnimationSet set;
    if (!reader.loadFBXStream(stream, "fbx", &set, params, true, 1.0f, true))
        return 0;
    reader.isAnimated();
    for (uint32_t i = 0; i < reader.getNumObjects(); ++i) {
        qorv::AffineD m;
        reader.getDefaultTransform(i, m, params);
        reader.isVisible(i);
        qorv::FBXReader::CameraSettings camera;
        reader.cameraSettings(i, camera);
        qorv::FBXReader::LightSettings light;
        reader.lightSettings(i, params, light);
        qorv::FBXObjectWrapper* w = reader.getObject(i);
        if (!w->node || !w->skinBuffer.mesh)
            continue;
        w->skinBuffer.identifyUntransformedAndReusedVertices();
        for (const qorv::FBXObject* skin : qorv::FBXDeformers::skins(*w->node))
            for (const qorv::FBXObject* cluster : qorv::FBXDeformers::clusters(*skin)) {
                qorv::FBXSkinCluster links;
                qorv::FBXDeformers::clusterVertexLinks(*cluster, w->skinBuffer, links);
            }
        std::vector<qorv::FBXShapeTarget> targets;
        for (const qorv::FBXObject* shapes : qorv::FBXDeformers::blendShapes(*w->node))
            qorv::FBXDeformers::shapeChannels(*shapes, w->skinBuffer, targets);
    }
    return 0;
}
