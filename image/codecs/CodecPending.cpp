// Codecs not built yet: they refuse every file.

#include "core/Log.h"
#include "image/codecs/ImageLoader.h"

namespace qorv {

// Defines a reader that touches nothing in its stream: it logs an error with the format name, made
// by stringizing NAME, and returns null. A new pending format also needs a matching writer.
#define QORV_PENDING_READ(NAME)                                   \
    SmartReference<Image> ImageLoader::readStream##NAME(Stream&) \
    {                                                             \
        Log::error(#NAME " files are not supported yet");        \
        return nullptr;                                           \
    }
QORV_PENDING_READ(PSD)

bool ImageLoader::writeStreamPSD(Image*, Stream&) { Log::error("PSD files are not supported yet"); return false; }

}  // namespace qorv
