#pragma once
// An offscreen sRGB target on the device with the GUI's orthographic view over it, for
// benchmarks that draw windows as a frame would. `ready` is false without a device or
// a target (the benchmark then skips).

#include "core/FileSystem.h"
#include "gui/GUIDraw.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Rect.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Texture.h"

#include <string>

namespace qorv::bench {

// The installed data beside the benchmark program (fonts, shaders).
inline bool useProgramFolder()
{
    static const bool ok = [] {
        std::string folder;
        return FileSystem::getExecutableDirectory(folder) &&
               FileSystem::setAppDirectory((folder + "/../share/lantrix").c_str());
    }();
    return ok;
}

struct OffscreenGui {
    OffscreenGui(uint32_t width, uint32_t height)
    {
        useProgramFolder();
        if (!RenderDevice::isBooted() && !RenderDevice::boot(false, false))
            return;
        rux::TextureDesc d;
        d.width = uint16_t(width);
        d.height = uint16_t(height);
        d.format = rux::PIXEL_FORMAT_BGRA8;
        d.sRGB = true;
        d.renderTarget = true;
        d.global = false;
        if (!target.create(d) || !output.create(&target, nullptr))
            return;
        rux::Render::setOutput(&output);
        const rux::Rect whole{0, 0, width, height};
        rux::Render::setViewRect(whole);
        rux::Render::setScissorRect(whole);
        rux::Mat::setMode(rux::Mat::PROJECTION);
        rux::Mat::loadOrtho(0, float(width), 0, float(height), -1, 1, 0);
        rux::Mat::setMode(rux::Mat::MODEL);
        rux::Mat::loadIdentity();
        GUIDraw::destroy();
        GUIDraw::init(1.0f);
        ready = true;
    }
    ~OffscreenGui()
    {
        if (!ready)
            return;
        rux::Render::setOutput(nullptr);
        GUIDraw::destroy();
    }
    OffscreenGui(const OffscreenGui&) = delete;
    OffscreenGui& operator=(const OffscreenGui&) = delete;

    rux::Texture target;
    rux::Output output;
    bool ready = false;
};

}  // namespace qorv::bench
