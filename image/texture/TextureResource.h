#pragma once

// A GPU texture that came from an image file (or from an image or ready texture data
// in memory), shared by path through the resource registry, and the background job
// that reads and prepares the file before the main thread uploads it.
//
// Threads: everything here belongs to the main thread (the registry, the pending-job
// map and every device call), except TextureLoadJob::execute, which runs on a job
// queue worker and touches only its own job.

#include "core/Job.h"
#include "core/Resource.h"
#include "core/Slice.h"
#include "core/SmartReference.h"
#include "rux/src/Texture.h"

#include <cstdint>
#include <set>
#include <string>

namespace qorv {

class Image;
class JSONObject;
class StringParse;
class TextureLoadJob;

// Load flags, passed around as plain 32-bit numbers. Bits 5 and up are kept unchanged
// for other users (32 and 64: textures of a texture project or made automatically;
// 256: counted at half size by the export-size suggestion).
namespace TextureFlags {
inline constexpr uint32_t MipMask = 3;
inline constexpr uint32_t MipFull = 1;      // make a full chain (on the CPU when the image has one level)
inline constexpr uint32_t MipOneLevel = 2;  // upload level 0 only
inline constexpr uint32_t TrackModification = 4;  // enables reloadIfModified
inline constexpr uint32_t FlipVertical = 8;  // flip for the upload; the caller's image is flipped back
// On input: treat the pixels as sRGB. After a load: set exactly when the device had no
// sRGB form of the format, so the pixels were made linear on the CPU.
inline constexpr uint32_t SRGB = 16;
// The texture feeds a colour: a one-channel image samples as grey (r, r, r, 1) and a
// two-channel one as grey and alpha (r, r, r, g) in every read. Only sample-only
// textures take it (targets and load/store images cannot have a swizzle).
inline constexpr uint32_t GreyAsColour = 512;
inline constexpr uint32_t MipMode(uint32_t flags) { return flags & MipMask; }
}  // namespace TextureFlags

class TextureResource : public Resource {
public:
    static constexpr uint32_t kType = 0x54455852;  // 'TEXR'

    TextureResource() = default;
    ~TextureResource() override;

    uint32_t getType() const override { return kType; }
    // Reloads from the file with the texture's own description and flags.
    bool reload() override;

    // ---- Factories (null on failure, logged) ----

    // The resource registered under the path, whatever its type; else reads the file now,
    // uploads it and registers the texture under the path.
    static SmartReference<Resource> create(const char* path, const rux::TextureDesc& desc, uint32_t flags,
                                           bool reportErrors);
    // A new unregistered texture. A null image creates the device texture empty from the
    // description (render targets, load/store images).
    static SmartReference<TextureResource> create(const rux::TextureDesc& desc, const SmartReference<Image>& image,
                                                  uint32_t flags, uint32_t tile);
    // A new unregistered texture from ready per-slice level data.
    static SmartReference<TextureResource> createFromData(const rux::TextureDesc& desc,
                                                          Slice<const rux::TextureData> data, uint32_t flags,
                                                          uint32_t tile);
    // jobFromDesc, run at once on this thread, then createFromJob. `visible` (may be
    // null) receives the descriptor's visible flag.
    static SmartReference<TextureResource> createFromDesc(const char* text, rux::TextureDesc desc, uint32_t flags,
                                                          bool* visible, bool samplerKeys);
    // A job for a descriptor or a bare path; null for "none", "nil", an empty text, or
    // when no file is found ("image file '%s' not found").
    static SmartReference<TextureLoadJob> jobFromDesc(const char* text, rux::TextureDesc desc, uint32_t flags,
                                                      bool samplerKeys);
    // The registered texture (carried by a finished job), the pending job of the same
    // path, or a new job; null when the path cannot be opened.
    static SmartReference<TextureLoadJob> jobFromFile(const char* path, const rux::TextureDesc& desc, uint32_t flags,
                                                      bool visible);
    // Finishes a job after it has run (wait for it first): uploads, registers and
    // returns the texture. May be called more than once for one job.
    static SmartReference<TextureResource> createFromJob(TextureLoadJob* job);

    // ---- Descriptor text and JSON ----

    // "@Tex file "..." ... @EndTex" on one line; "nil" (visible) or "none" (hidden) for a
    // texture without a file, "nil" for a path holding a double quote (logged).
    std::string toStringDesc(bool visible) const;
    // A texture whose pixels exist only in memory and that nothing remakes after a load (a
    // script's Image.createTexture): a save that writes it as "nil" loses it. Textures a
    // texture project composites have no file either, but the project makes them again.
    void markMemoryOnly() { mMemoryOnly = true; }
    bool isMemoryOnly() const { return mMemoryOnly; }
    // While one lives, collects the memory-only textures this thread writes as "nil", so a
    // save can tell the user what it could not keep. Watches may nest; each sees every
    // texture written in its time.
    class FilelessWatch {
    public:
        FilelessWatch();
        ~FilelessWatch();
        FilelessWatch(const FilelessWatch&) = delete;
        FilelessWatch& operator=(const FilelessWatch&) = delete;
        size_t count() const { return mTextures.size(); }

    private:
        friend class TextureResource;
        std::set<const TextureResource*> mTextures;
        FilelessWatch* mOuter;
    };
    // Applies the options of a descriptor to the description and flags. False (nothing
    // changed) for an empty text, "none" or "nil". Filter, wrap and anisotropy are read
    // only with samplerKeys.
    static bool fromStringDesc(const char* text, rux::TextureDesc& desc, uint32_t& flags, bool samplerKeys);
    // One option key ("mip", "srgb", and with samplerKeys "filter", "wrap", "aniso") whose
    // value follows in `parse`: 1 applied, 0 not an option key, -1 unreadable value.
    static int readOption(const std::string& word, StringParse& parse, rux::TextureDesc& desc, uint32_t& flags,
                          bool samplerKeys);
    void toJSON(JSONObject* object) const;
    static SmartReference<TextureResource> createFromJSON(const JSONObject* object, uint32_t flags);

    // ---- Loading and reloading ----

    // Uploads the image (its format and size replace the description's), with the grey
    // swizzle of TextureFlags::GreyAsColour for one- and two-channel images.
    // A top-down image
    // (BC6H or BC7, see Image::isTopDown) is turned the right way up on a copy first: as
    // blocks (ImageEditor::flipBPTCBlocks), else decoded to BGRA8 or RGBA_FLOAT16.
    bool load(const rux::TextureDesc& desc, const SmartReference<Image>& image, uint32_t flags, uint32_t tile);
    bool loadFromData(const rux::TextureDesc& desc, Slice<const rux::TextureData> data, uint32_t flags,
                      uint32_t tile);
    bool reload(const rux::TextureDesc& desc, uint32_t flags);
    // Loads another file into this texture and moves its registry entry to the new path.
    bool reload(const char* path);
    // Makes a one- or two-channel sample-only texture feed colour as grey (and alpha), in
    // place: read again from its file with TextureFlags::GreyAsColour, or from its own
    // pixels when it has no file. True when the texture now reads so (also when it
    // already did); false for other formats, targets, or when it cannot be remade.
    bool feedColourAsGrey();
    // Reloads when modification tracking is on and the file's time changed.
    bool reloadIfModified();
    // Reloads when the sRGB or mip choice changes, else only replaces the sampler.
    bool reloadOrUpdateSampler(const rux::TextureDesc& desc, uint32_t flags);
    void updateModificationDate();
    // Stops reloadIfModified until the next update or load (while we write the file).
    void suspendModificationDate() { mModificationTime = -1; }

    // ---- Queries ----

    bool hasMips() const { return hasMips(mTexture.getDesc(), mFlags); }
    static bool hasMips(const rux::TextureDesc& desc, uint32_t flags);
    bool issRGB() const { return issRGB(mTexture.getDesc(), mFlags); }
    static bool issRGB(const rux::TextureDesc& desc, uint32_t flags);
    // FNV-1a over the name, modification time, flags, sRGB, size and sampler; changes
    // when the file is reloaded from a newer file or the sampler changes. Never stored.
    uint64_t getHash() const;
    uint32_t getTileIndex() const { return mTile == 0 ? 0 : mTile - 1001; }
    uint32_t getTile() const { return mTile; }
    void setTile(uint32_t tile) { mTile = tile; }
    uint32_t getFlags() const { return mFlags; }
    int64_t getModificationTime() const { return mModificationTime; }
    const char* getName() const { return getKey() ? getKey() : ""; }
    void setDebugName(const char*) {}

    rux::Texture& getTexture() { return mTexture; }
    const rux::Texture& getTexture() const { return mTexture; }
    const rux::TextureDesc& getDesc() const { return mTexture.getDesc(); }

    // The file's modification time in nanoseconds (st_mtim), -1 when unreadable: the one
    // unit of every stored modification time.
    static int64_t fileModificationTime(const char* path);

    // The number of jobs made and not yet finished by createFromJob (for tests).
    static size_t pendingJobCount();

private:
    // The grey swizzle of TextureFlags::GreyAsColour, on the description of an upload.
    static void settleGreySwizzle(rux::TextureDesc& desc, uint32_t flags);
    bool replaceTexture(const rux::TextureDesc& desc, const rux::TextureData* data, uint32_t count);
    // Keeps the flags and tile of a successful load and the file's time when tracked.
    void finishLoad(uint32_t flags, uint32_t tile);
    static bool checkJobPath(SmartReference<TextureLoadJob>& job, const std::string& path);

    rux::Texture mTexture;
    uint32_t mFlags = 0;
    int64_t mModificationTime = 0;
    uint32_t mTile = 1001;
    bool mMemoryOnly = false;
};

// One texture load. Made by TextureResource::jobFromFile / jobFromDesc; the caller
// submits jobs without a resource to the job queue, waits, then calls createFromJob.
class TextureLoadJob : public Job {
public:
    std::string path;  // absolute; empty until resolved
    rux::TextureDesc desc;
    uint32_t flags = 0;
    SmartReference<Image> image;  // read by execute; dropped once the texture exists
    SmartReference<TextureResource> resource;  // the finished or already registered texture
    bool visible = true;
    // The tile a set's pattern gave the file (its four digits where the pattern has
    // "****"); 0: the tile comes from the name alone.
    uint32_t tile = 0;
};

}  // namespace qorv
