#pragma once

// The render queue of the scene's render object: every enabled render camera through
// every enabled render pass to the image or video output, named by the object's
// output rules; and the single render of one camera to an image, a file or the
// clipboard. Progress shows in the progress window, which can cancel. Main thread.

#include "core/SmartReference.h"
#include "render/final/FinalRenderOptions.h"

#include <string>

namespace qorv {

class Image;
class RenderSceneObject;

class RenderQueue {
public:
    enum Destination : uint32_t { ToImage = 0, ToFile = 1, ToClipboard = 2 };

    // The camera the current 3D viewport looks through; the program sets it at start-up
    // (null, or a null answer: the scene's main camera).
    static class CameraSceneObject* (*CurrentViewportCameraHook)();

    // renderImages and renderVideos: the queue with method 0 or 1. Failures are logged;
    // a failed item does not stop the queue.
    static void renderImages(RenderSceneObject& render, bool openAfter, bool askPath);
    static void renderVideos(RenderSceneObject& render, bool openAfter, bool askPath);
    static void render(RenderSceneObject& render, bool openAfter, bool askPath, uint32_t method);

    // One render of a camera (the object with cameraId when that is a camera; with id 0
    // the current viewport's camera; else the scene's main camera) through `mode` with the image output's settings. A given
    // path is written with the format its extension names; without one the output's
    // own name is used ("_Viewport"). Null (logged) when nothing was rendered.
    static SmartReference<Image> renderImageViewport(RenderSceneObject& render, uint32_t destination, uint32_t mode,
                                                     bool openAfter, const char* path, uint64_t cameraId, bool askPath,
                                                     bool cancellable);

    // Whether the output's folder exists (or the path is empty). Otherwise logs
    // "Image output path (%s) doesn't exist." (or the video text), or with `ask` offers
    // to choose another path and takes it.
    static bool verifyOutputPath(RenderSceneObject& render, uint32_t method, bool ask);

    // The final render options of a method: the output's size, format, quality and
    // transparency (images at quality 100; other methods 1920 x 1080 JPEG), the tile
    // sizes and the watermark.
    static FinalRenderOptions finalRenderOptions(const RenderSceneObject& render, uint32_t method);
};

}  // namespace qorv
