/*
 * Carries a brush through the clipboard as one serializer stream, optionally followed by a paint
 * tool's channels and surface. The block order in copy is what paste relies on, since it accepts
 * each block only when it comes next. paste reads into local copies and assigns them afterwards.
 */
#include "paint/BrushClipboard.h"

#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Serializer.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <memory>

namespace qorv {

namespace BrushClipboard {

bool copy(const Brush& brush, const PaintToolSettings* tool)
{
    SmartReference<CopyPayload> payload(new CopyPayload(kKind));
    Serializer serializer(&payload->stream, Serializer::HintCopyPaste);
    brush.write(serializer);
    if (tool) {
        WriteBlock maps("ProjMaps", serializer);
        maps.write("actChan", int32_t(tool->channelBits.word()));
        maps.commit();
        tool->surface.write(serializer);
    }
    WindowSystem::clearClipboard();
    return WindowSystem::addPayloadToClipboard(payload);
}

bool available()
{
    return WindowSystem::getPayloadFromClipboard(kKind).get() != nullptr;
}

bool paste(Brush& brush, ToolPalette* palette)
{
    SmartReference<PastePayload> payload = WindowSystem::getPayloadFromClipboard(kKind);
    if (!payload.get())
        return false;
    // Texture names relative to the copying program's folder resolve there, when that
    // folder exists here; otherwise against this program's own.
    std::unique_ptr<FileSystem::ProjDirectoryScope> folder;
    // Held until the function returns, so it covers texture loading for the brush and the surface
    // alike.
    if (!payload->projectDir.empty() && FileSystem::folderExists(payload->projectDir.c_str()))
        folder = std::make_unique<FileSystem::ProjDirectoryScope>(payload->projectDir.c_str());

    Serializer serializer(&payload->stream, Serializer::HintCopyPaste);
    // Brush::read does not report a missing block, so it is tested here.
    if (!serializer.nextBlockIs("BRSH")) {
        Log::error("The clipboard's brush could not be read; the brush is unchanged");
        return false;
    }
    Brush pasted;
    pasted.read(serializer);
    brush = pasted;
    if (palette && serializer.nextBlockIs("ProjMaps")) {
        PaintToolSettings settings = palette->getSettings();
        {
            ReadBlock maps("ProjMaps", serializer);
            int32_t channels = int32_t(settings.channelBits.word());
            // Keeps the low 24 bits: 0xFF000003 becomes 0x000003.
            if (maps.read("actChan", &channels))
                settings.channelBits = ChannelBitmask(uint32_t(channels) & 0xFFFFFFu);
        }
        // Looked for only behind "ProjMaps", where copy writes it.
        if (serializer.nextBlockIs("MatSrf")) {
            MaterialSurface surface = settings.surface;
            surface.read(serializer, true);
            surface.load();
            settings.surface = surface;
        }
        palette->setSettings(settings);
    }
    return true;
}

}  // namespace BrushClipboard

}  // namespace qorv
