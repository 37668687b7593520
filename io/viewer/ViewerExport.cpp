#include "io/viewer/ViewerExport.h"

#include "app/Progress.h"
#include "core/AtomicFile.h"
#include "core/AxisBounds.h"
#include "core/Log.h"
#include "scene/Scene.h"
#include "scene/camera/CameraSceneObject.h"

#include <cmath>

namespace qorv {

namespace {

// True when the user cancelled: the driver then stops between steps.
bool viewerExportCancelled()
{
    return Progress::isOpen() && Progress::wasCancelled();
}

void viewerExportProgress(float fraction)
{
    if (Progress::isOpen())
        Progress::setProgress(fraction);
}

}  // namespace

float ViewerExport::sceneScaleForBounds(const float minimum[3], const float maximum[3])
{
    float largest = 0.0f;
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(minimum[i]) || !std::isfinite(maximum[i]) || minimum[i] > maximum[i])
            return 1.0f;
        largest = std::max(largest, std::max(std::fabs(minimum[i]), std::fabs(maximum[i])));
    }
    const float scale = largest > 0.0f ? 10.0f / largest : 1.0f;
    // A box reaching past the float range gives scale 0, and a tiny one an infinite
    // scale: neither is a length the viewer can use.
    return std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
}

bool ViewerExport::write(Stream& stream, const Options& options)
{
    if (!options.scene) {
        Log::error("ViewerExport - no scene to export");
        return false;
    }
    if (viewerExportCancelled())
        return true;
    viewerExportProgress(0.0f);

    ExportState state(options, stream);
    state.scene = options.scene;
    SceneObject* cameraObject = options.scene->findObjectByID(options.cameraID);
    if (!cameraObject || cameraObject->getType() != CameraSceneObject::kType) {
        Log::error("ViewerExport - object id %llu names no camera", static_cast<unsigned long long>(options.cameraID));
        return false;
    }
    state.camera = static_cast<CameraSceneObject*>(cameraObject);

    AxisBounds bounds;
    options.scene->findBounds(bounds);
    const float minimum[3] = {bounds.min.x, bounds.min.y, bounds.min.z};
    const float maximum[3] = {bounds.max.x, bounds.max.y, bounds.max.z};
    state.sceneScale = sceneScaleForBounds(minimum, maximum);

    state.json.beginObject(nullptr, true);
    writeThumbnail(state);
    if (state.failed)
        return false;
    if (viewerExportCancelled())
        return true;
    viewerExportProgress(0.1f);
    writeMetaData(state);
    if (!writeCameras(state))
        return false;
    writeLights(state);
    if (viewerExportCancelled())
        return true;
    viewerExportProgress(0.2f);
    writeSky(state);
    if (state.failed)
        return false;
    if (viewerExportCancelled())
        return true;
    viewerExportProgress(0.4f);
    writeMeshes(state);
    if (state.failed)
        return false;
    if (viewerExportCancelled())
        return true;
    viewerExportProgress(0.5f);
    writeMaterials(state);
    if (state.failed)
        return false;
    if (viewerExportCancelled())
        return true;
    viewerExportProgress(0.6f);
    writeAnimations(state);
    if (state.failed)
        return false;
    if (viewerExportCancelled())
        return true;
    viewerExportProgress(0.8f);
    writeFog(state);
    writeShadowCatcher(state);
    state.json.end();
    if (state.failed)
        return false;

    const std::string document = state.json.stream.str();
    ExportFile sceneFile{"scene.json", "application/json", 0};
    if (!sceneFile.write(stream, document.data(), document.size(), false, true))
        return false;
    if (Progress::isOpen() && !Progress::wasCancelled())
        Progress::setProgress(1.0f);
    return true;
}

bool ViewerExport::write(const Options& options)
{
    Log::info("exporting viewer archive to \"%s\"", options.path.c_str());
    AtomicFileStream stream(options.path.c_str());
    if (!stream.valid()) {
        Log::error("cannot write viewer archive to \"%s\"", options.path.c_str());
        return false;
    }
    if (!write(stream, options)) {
        stream.discard();
        return false;
    }
    // A cancelled export leaves no partial archive: the older one stays as it was.
    if (viewerExportCancelled()) {
        stream.discard();
        return true;
    }
    if (!stream.commit()) {
        Log::error("cannot write viewer archive to \"%s\"", options.path.c_str());
        return false;
    }
    if (options.html)
        writeHTMLPage(options);
    return true;
}

}  // namespace qorv
