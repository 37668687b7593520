/*
 * Makes device textures from files, decoded images, raw level data, descriptor text or JSON, and
 * keeps them registered by path so that one file is shared. Background loading goes in three
 * steps: a job is made and entered in the pending map, execute reads and prepares the image, and
 * createFromJob builds and registers the texture. Images pass through load, which turns, mips and
 * flips them before replaceTexture swaps the finished device texture in. The descriptor functions
 * write settings as "@Tex ... @EndTex" text and read them back, and the JSON reader goes through
 * that same text. Reloads keep the object, so its holders see the new pixels.
 */
#include "image/texture/TextureResource.h"

#include "core/FileSystem.h"
#include "core/JSONObject.h"
#include "core/Log.h"
#include "core/StringParse.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/ResourceLocator.h"
#include "image/texture/TextureTileUtils.h"
#include "rux/src/DeviceResident.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace qorv {

namespace {

// Textures are sampled bottom-up. BC6H and BC7 blocks held top-down are turned over as
// blocks (same memory, exact for nearly every block); where that cannot be done well (a
// BC6H block that cannot be turned exactly, levels whose rows would straddle blocks) the
// device gets the image decoded (BGRA8, RGBA_FLOAT16) instead. The image itself for one
// already bottom-up; null (logged) when it cannot be turned.
SmartReference<Image> uprightForUpload(const SmartReference<Image>& image, const char* name)
{
    // The very same object comes back here, and load relies on that: it compares pointers to learn
    // whether it is working on the caller's image or on a private copy.
    if (!image->isTopDown())
        return image;
    SmartReference<Image> upright = ImageEditor::flipBPTCBlocks(image.get());
    if (!upright)
        upright = ImageEditor::decodeBlocks(image.get());
    if (!upright)
        Log::error("cannot turn the %s image '%s' the right way up for upload", ImageFormat::name(image->getFormat()),
                   name);
    return upright;
}

// The only kind of load job: execute holds the job's own mutex, so a job that two
// callers submitted reads its file once.
class TextureLoadJobImpl final : public TextureLoadJob {
public:
    void execute() override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // A job whose path was already registered carries its resource and has nothing to read. A
        // failed read leaves image null, so a later execute tries the file again.
        if (resource || image || path.empty())
            return;
        image = ImageLoader::readFile(path.c_str(), true);
        // Turned here, on the worker: large textures take a while.
        if (image)
            image = uprightForUpload(image, path.c_str());
        // With the chain made here, load finds more than one level and does not spend the calling
        // thread's time on it. An image that already brought its levels keeps them.
        if (image && TextureFlags::MipMode(flags) == TextureFlags::MipFull && image->getMipCount() <= 1)
            ImageEditor::generateMipmaps(image.get(), desc.sRGB);
    }

private:
    std::mutex mMutex;
};

// Jobs made and not yet finished, by absolute path; main thread only.
std::map<std::string, SmartReference<TextureLoadJob>>& pendingJobs()
{
    // The map holds a reference, so a job stays alive here until createFromJob takes it out. A job
    // that entered the map therefore has to end in createFromJob, even when its read failed.
    static std::map<std::string, SmartReference<TextureLoadJob>> sPendingJobs;
    return sPendingJobs;
}

// The standard 64-bit FNV-1a start value and prime.
constexpr uint64_t kResourceFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kResourceFnvPrime = 0x100000001b3ull;

void fnv1a(uint64_t& h, const void* bytes, size_t n)
{
    const uint8_t* p = (const uint8_t*)bytes;
    for (size_t i = 0; i < n; ++i) {
        // FNV-1a mixes the byte in before multiplying; the other order is FNV-1 and gives
        // different hashes.
        h ^= p[i];
        h *= kResourceFnvPrime;
    }
}

// Feeds the low n bytes of value, lowest first, so the hash does not depend on the machine's byte
// order. An n above the type's size pads with zeros: a one-byte 1 with n = 4 feeds 01 00 00 00.
template <class T>
void fnv1aLE(uint64_t& h, T value, size_t n = sizeof(T))
{
    uint64_t v = (uint64_t)value;
    for (size_t i = 0; i < n; ++i) {
        // The size test also keeps the shift below 64 bits when n is greater than 8.
        const uint8_t b = i < sizeof(T) ? (uint8_t)(v >> (8 * i)) : 0;
        fnv1a(h, &b, 1);
    }
}

// Only regular files that open for reading count as present.
bool canOpenForReading(const char* pathText)
{
    if (!pathText || !*pathText)
        return false;
    const std::string path = FileSystem::diskPath(pathText);
    struct stat st;
    // The type is checked before opening, because opening a FIFO for reading can block until a
    // writer appears.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Accepts exactly "0" or "1". Anything else, the end of the text included, returns false and
// leaves out as it was, but the word has been consumed.
bool readBit(StringParse& parse, bool& out)
{
    std::string word;
    parse.readWord(word);
    if (word == "0" || word == "1") {
        out = word == "1";
        return true;
    }
    return false;
}

bool readInt(StringParse& parse, int& out)
{
    std::string word;
    parse.readWord(word);
    if (word.empty())
        return false;
    char* end = nullptr;
    const long v = strtol(word.c_str(), &end, 10);
    // The whole word has to be a number: "8x" stops at the x and fails. The range is symmetric, so
    // -2147483648 is refused as well. out is written only on success.
    if (*end || v < -2147483647L || v > 2147483647L)
        return false;
    out = (int)v;
    return true;
}

}  // namespace

TextureResource::~TextureResource() = default;

// Nanoseconds since the epoch, so two saves within one second can still be told apart: 5 s and 20
// ns give 5000000020. Returns -1 for an empty path or a failed stat, the same value
// reloadIfModified takes as "no time known".
int64_t TextureResource::fileModificationTime(const char* path)
{
    struct stat st;
    if (!path || !*path || ::stat(FileSystem::diskPath(path).c_str(), &st) != 0)
        return -1;
    // The cast comes first so that the multiplication is done in 64 bits whatever the width of
    // tv_sec.
    return (int64_t)st.st_mtim.tv_sec * 1000000000ll + st.st_mtim.tv_nsec;
}

size_t TextureResource::pendingJobCount()
{
    // Jobs answered by a registered texture are not counted, as checkJobPath does not enter them
    // in the map.
    return pendingJobs().size();
}

// Full mip mode counts as having mips even while desc still says one level, which is the case
// before load has filled in the real count.
bool TextureResource::hasMips(const rux::TextureDesc& desc, uint32_t flags)
{
    return TextureFlags::MipMode(flags) == TextureFlags::MipFull || desc.mipLevels > 1;
}

bool TextureResource::issRGB(const rux::TextureDesc& desc, uint32_t flags)
{
    return desc.sRGB || (flags & TextureFlags::SRGB);
}

// ---- Factories ----

SmartReference<Resource> TextureResource::create(const char* path, const rux::TextureDesc& desc, uint32_t flags,
                                                 bool reportErrors)
{
    if (!path || !*path)
        return nullptr;
    // A registered resource is returned as it stands: desc and flags are not applied to it.
    if (Resource* registered = Resource::get(path))
        return registered;
    SmartReference<Image> image = ImageLoader::readFile(path, reportErrors);
    if (!image)
        return nullptr;
    // The directory is cut off first, so digits in a folder name cannot be taken for a tile
    // number.
    const uint32_t tile = TextureTileUtils::getTileFromFilename(FileSystem::removeDirectory(path).c_str());
    releaseRegisteredWithDevice<kType>();
    SmartReference<TextureResource> texture = new TextureResource();
    if (!texture->load(desc, image, flags, tile))
        return nullptr;
    Resource::store(texture.get(), path);
    // finishLoad ran inside load, before the store below the path, so a tracked texture gets its
    // file time here.
    if ((flags & TextureFlags::TrackModification) && *texture->getName())
        texture->mModificationTime = fileModificationTime(path);
    return SmartReference<Resource>(texture.get());
}

// The result is not registered under any path; createFromJob does that itself afterwards. A null
// image is allowed and gives a texture without initial data.
SmartReference<TextureResource> TextureResource::create(const rux::TextureDesc& desc,
                                                        const SmartReference<Image>& image, uint32_t flags,
                                                        uint32_t tile)
{
    releaseRegisteredWithDevice<kType>();
    SmartReference<TextureResource> texture = new TextureResource();
    if (!texture->load(desc, image, flags, tile))
        return nullptr;
    return texture;
}

SmartReference<TextureResource> TextureResource::createFromData(const rux::TextureDesc& desc,
                                                                Slice<const rux::TextureData> data, uint32_t flags,
                                                                uint32_t tile)
{
    releaseRegisteredWithDevice<kType>();
    SmartReference<TextureResource> texture = new TextureResource();
    if (!texture->loadFromData(desc, data, flags, tile))
        return nullptr;
    return texture;
}

// Settles what the job will work on, trying the registry, then the pending jobs, then the disk.
// job is passed by reference because it may be exchanged for the pending one. On false the job is
// untouched, so its path stays empty and the caller can try another path.
bool TextureResource::checkJobPath(SmartReference<TextureLoadJob>& job, const std::string& path)
{
    if (path.empty())
        return false;
    Resource* registered = Resource::get(path.c_str());
    // The type test guards the cast below; a resource of another type under this path does not end
    // the search.
    if (registered && registered->getType() == kType) {
        job->path = path;
        job->resource = static_cast<TextureResource*>(registered);
        return true;
    }
    auto pending = pendingJobs().find(path);
    if (pending != pendingJobs().end()) {
        // The caller's new job is dropped with its desc, flags and visible setting; those of the
        // first request hold for both.
        job = pending->second;
        return true;
    }
    // Tested after the registry, so a texture already loaded is found even if its file has gone,
    // and before the map is touched, so an unreadable path leaves no entry behind.
    if (!canOpenForReading(path.c_str()))
        return false;
    job->path = path;
    pendingJobs()[path] = job;
    return true;
}

SmartReference<TextureLoadJob> TextureResource::jobFromFile(const char* path, const rux::TextureDesc& desc,
                                                            uint32_t flags, bool visible)
{
    SmartReference<TextureLoadJob> job = new TextureLoadJobImpl();
    job->desc = desc;
    job->flags = flags;
    job->visible = visible;
    if (!checkJobPath(job, path ? path : ""))
        return nullptr;
    return job;
}

// Takes either a bare path or an "@Tex ... @EndTex" block. The text is read twice: fromStringDesc
// picks up the options, then the loop here picks up the paths and visibility. desc and flags are
// copies, so the caller's own values do not change.
SmartReference<TextureLoadJob> TextureResource::jobFromDesc(const char* text, rux::TextureDesc desc, uint32_t flags,
                                                            bool samplerKeys)
{
    if (!text || !fromStringDesc(text, desc, flags, samplerKeys))
        return nullptr;
    SmartReference<TextureLoadJob> job = new TextureLoadJobImpl();
    job->desc = desc;
    job->flags = flags;
    job->visible = true;  // a bare path or a block without "visible" is shown

    StringParse parse(text);
    std::string first;
    parse.readWord(first);
    if (first != "@Tex") {
        // The whole text is the path, not just its first word, so a bare path may contain spaces.
        if (checkJobPath(job, FileSystem::makeAbsolutePath(text)))
            return job;
    }

    std::string relative, full, word;
    bool done = false;
    while (!done && parse.readWord(word)) {
        if (word == "file") {
            parse.readQuotedString(relative);
        } else if (word == "path") {
            parse.readWord(relative);
        } else if (word == "fileFull") {
            parse.readQuotedString(full);
        } else if (word == "visible") {
            bool visible = true;
            // Leaving before "@EndTex" means no path is looked up, so a malformed visible value
            // makes the whole block fail.
            if (!readBit(parse, visible))
                break;
            job->visible = visible;
        } else if (word == "@EndTex") {
            done = true;
            // Paths are tried only at the end of the block, when both are known whatever their
            // order. The relative one goes first, then the stored full path as written, and the
            // locator's search comes last. The first hit ends the loop.
            if (!relative.empty() && checkJobPath(job, FileSystem::makeAbsolutePath(relative.c_str())))
                break;
            if (!full.empty() && checkJobPath(job, full))
                break;
            if (!relative.empty()) {
                std::string located;
                if (ResourceLocator::locateRelative(relative.c_str(), located, true, true,
                                                    ResourceLocator::kImageFileTypes) == ResourceLocator::Located)
                    checkJobPath(job, located);
            }
        }
    }
    // checkJobPath sets the path only on success, and a pending job taken over already has one, so
    // an empty path means that every attempt failed.
    if (!job->path.empty())
        return job;
    Log::error("image file '%s' not found", relative.c_str());
    return nullptr;
}

// Last step of a job, and the one that takes it off the pending map. When two callers share a job,
// the first call builds the texture and the second gets the same one from job->resource.
SmartReference<TextureResource> TextureResource::createFromJob(TextureLoadJob* job)
{
    if (!job)
        return nullptr;
    auto pending = pendingJobs().find(job->path);
    // The pointer is compared too, since the entry under this path may belong to a different job.
    if (pending != pendingJobs().end() && pending->second.get() == job)
        pendingJobs().erase(pending);
    if (job->resource) {
        // A tile asked for by the job is given to an existing texture only if that has none; 0
        // stands for no tile.
        if (job->tile && !job->resource->getTile())
            job->resource->setTile(job->tile);
        return job->resource;
    }
    if (!job->image)
        return nullptr;
    const uint32_t tile =
        job->tile ? job->tile : TextureTileUtils::getTileFromFilename(FileSystem::removeDirectory(job->path.c_str()).c_str());
    job->resource = create(job->desc, job->image, job->flags, tile);
    // The job may live on with another caller, so its hold on the pixels ends here. After a failed
    // creation this also makes a later call return null instead of trying again.
    job->image = nullptr;
    if (!job->resource) {
        Resource::remove(job->path.c_str());
        return nullptr;
    }
    Resource::store(job->resource.get(), job->path.c_str());
    job->resource->mModificationTime = fileModificationTime(job->path.c_str());
    return job->resource;
}

// Runs all three job steps at once on the calling thread. visible is written once a job was found,
// even if the texture then cannot be made; without a job it keeps its value.
SmartReference<TextureResource> TextureResource::createFromDesc(const char* text, rux::TextureDesc desc,
                                                                uint32_t flags, bool* visible, bool samplerKeys)
{
    SmartReference<TextureLoadJob> job = jobFromDesc(text, desc, flags, samplerKeys);
    if (!job)
        return nullptr;
    job->execute();
    if (visible)
        *visible = job->visible;
    return createFromJob(job.get());
}

// ---- Loading ----

bool TextureResource::replaceTexture(const rux::TextureDesc& desc, const rux::TextureData* data, uint32_t count)
{
    // Built aside: a failed creation leaves the texture every holder sees as it was.
    rux::Texture fresh;
    if (!fresh.create(desc, data, count))
        return false;
    mTexture = std::move(fresh);
    return true;
}

// Runs only after the device texture was replaced, so a failed load also leaves the old flags,
// tile and file time in place.
void TextureResource::finishLoad(uint32_t flags, uint32_t tile)
{
    mFlags = flags;
    mTile = tile;
    if ((flags & TextureFlags::TrackModification) && *getName())
        mModificationTime = fileModificationTime(getName());
}

namespace {

bool oneChannel(uint8_t format)
{
    return format == ImageFormat::R8 || format == ImageFormat::R16 || format == ImageFormat::R_FLOAT16 ||
           format == ImageFormat::R_FLOAT32;
}

bool twoChannels(uint8_t format)
{
    return format == ImageFormat::RG8 || format == ImageFormat::RG16 || format == ImageFormat::RG_FLOAT16 ||
           format == ImageFormat::RG_FLOAT32;
}

}  // namespace

void TextureResource::settleGreySwizzle(rux::TextureDesc& desc, uint32_t flags)
{
    // Targets and load/store images take no swizzle (the device layer refuses one).
    if (!(flags & TextureFlags::GreyAsColour) || desc.renderTarget || desc.loadStore)
        return;
    static constexpr uint8_t kRed = 0, kGreen = 1, kOne = 5;
    if (oneChannel(desc.format)) {
        // Red is repeated and alpha fixed at one: a stored 0.5 is sampled as (0.5, 0.5, 0.5, 1).
        const uint8_t grey[4] = {kRed, kRed, kRed, kOne};
        std::memcpy(desc.swizzle, grey, 4);
    } else if (twoChannels(desc.format)) {
        // The second channel becomes alpha: stored (0.5, 0.25) is sampled as (0.5, 0.5, 0.5,
        // 0.25).
        const uint8_t greyAlpha[4] = {kRed, kRed, kRed, kGreen};
        std::memcpy(desc.swizzle, greyAlpha, 4);
    }
}

// Makes a one or two channel texture sample as grey instead of red or red-green. The swizzle is
// part of the texture's desc, so the texture has to be created again. True also when it was set up
// that way already; false for textures that cannot take the swizzle.
bool TextureResource::feedColourAsGrey()
{
    const rux::TextureDesc& desc = mTexture.getDesc();
    if (!mTexture.valid(false) || desc.renderTarget || desc.loadStore || desc.type != rux::TEXTURE_2D ||
        !(oneChannel(desc.format) || twoChannels(desc.format)))
        return false;
    if (mFlags & TextureFlags::GreyAsColour)
        return true;
    const uint32_t flags = mFlags | TextureFlags::GreyAsColour;
    if (*getName())
        return reload(desc, flags);
    // Made in memory: its own pixels, read back in the device's row order and uploaded
    // unflipped, come back the same; the mip chain is made again when it had one.
    SmartReference<Image> pixels = LayerPaintSupport::downloadTexture(mTexture, false);
    if (!pixels)
        return false;
    // Row order and sRGB flags are cleared because the pixels read back are already in their final
    // form. load stores this value as mFlags, so FlipVertical is gone from the texture afterwards.
    uint32_t upload = flags & ~(TextureFlags::FlipVertical | TextureFlags::SRGB | TextureFlags::MipMask);
    upload |= hasMips() ? TextureFlags::MipFull : TextureFlags::MipOneLevel;
    return load(desc, pixels, upload, mTile);
}

bool TextureResource::load(const rux::TextureDesc& descIn, const SmartReference<Image>& image, uint32_t flags,
                           uint32_t tile)
{
    if (!image) {
        // Without an image desc is used exactly as given: size, format and levels have to be
        // filled in by the caller, and no grey swizzle is set.
        if (!replaceTexture(descIn, nullptr, 0))
            return false;
        finishLoad(flags, tile);
        return true;
    }

    SmartReference<Image> upload = uprightForUpload(image, getName());
    if (!upload)
        return false;
    // upload can be the caller's own image here, which then gains the levels. It comes before the
    // flip so that the new levels are turned along with the first.
    if (TextureFlags::MipMode(flags) == TextureFlags::MipFull && upload->getMipCount() <= 1)
        ImageEditor::generateMipmaps(upload.get(), descIn.sRGB);
    const bool flip = (flags & TextureFlags::FlipVertical) != 0;
    // Block rows of partial height are flipped by encoding anew: never on the caller's
    // image, which would not come back unchanged.
    if (flip && upload == image && ImageFormat::isBlockCompressed(image->getFormat())) {
        upload = SmartReference<Image>(image->duplicate());
        if (!upload)
            return false;
    }
    // An uncompressed image that was already bottom-up is flipped in place, without a copy, and
    // flipped back after the upload.
    if (flip)
        ImageEditor::flipVertical(upload.get());

    rux::TextureDesc desc = descIn;
    // Size, format and level count come from the prepared image, not from descIn, since turning
    // may have decoded the blocks to another format. The swizzle is settled after this because it
    // depends on the format.
    desc.width = (uint16_t)upload->getWidth();
    desc.height = (uint16_t)upload->getHeight();
    desc.depth = (uint16_t)upload->getDepth();
    desc.mipLevels = TextureFlags::MipMode(flags) == TextureFlags::MipOneLevel ? 1 : (uint8_t)upload->getMipCount();
    desc.format = upload->getFormat();
    settleGreySwizzle(desc, flags);

    std::vector<rux::TextureData> data;
    bool ok = LayerPaintSupport::getTextureData(upload.get(), flags, desc, data, 0) &&
              replaceTexture(desc, data.data(), (uint32_t)data.size());
    // Placed before the failure return so that the caller's image is restored on both outcomes. A
    // second flip undoes the first exactly, as block-compressed images were copied above.
    if (flip && upload == image)
        ImageEditor::flipVertical(image.get());
    if (!ok)
        return false;
    finishLoad(flags, tile);
    return true;
}

bool TextureResource::loadFromData(const rux::TextureDesc& desc, Slice<const rux::TextureData> data, uint32_t flags,
                                   uint32_t tile)
{
    if (!replaceTexture(desc, data.data, (uint32_t)data.count))
        return false;
    finishLoad(flags, tile);
    return true;
}

bool TextureResource::reload()
{
    return reload(mTexture.getDesc(), mFlags);
}

bool TextureResource::reload(const rux::TextureDesc& desc, uint32_t flags)
{
    if (!*getName())
        return false;
    // Read errors are reported only while refCount is at least 2.
    SmartReference<Image> image = ImageLoader::readFile(getName(), refCount >= 2);
    if (!image)
        return false;
    return load(desc, image, flags, mTile);
}

bool TextureResource::reload(const char* path)
{
    if (!path || !*path)
        return false;
    SmartReference<Image> image = ImageLoader::readFile(path, true);
    if (!image)
        return false;
    const rux::TextureDesc desc = mTexture.getDesc();
    if (!load(desc, image, mFlags, mTile))
        return false;
    // Renamed only once the new pixels are in place; a failed load keeps both the old name and the
    // old texture.
    Resource::rename(this, path);
    return true;
}

bool TextureResource::reloadIfModified()
{
    if (!(mFlags & TextureFlags::TrackModification) || !*getName() || mModificationTime == -1)
        return false;
    const int64_t now = fileModificationTime(getName());
    // Any difference counts, not just a later time, so putting back an older file also triggers a
    // reload.
    if (now == mModificationTime)
        return false;
    Log::info("modifications detected to texture '%s'", getName());
    // Stored before the reload, so one change leads to at most one attempt even if the file cannot
    // be read.
    mModificationTime = now;
    return reload();
}

// sRGB and mip levels are fixed when the device texture is created, so a change in either needs
// the file again. Other changes are limited to a new sampler, which leaves the pixels alone.
bool TextureResource::reloadOrUpdateSampler(const rux::TextureDesc& desc, uint32_t flags)
{
    if (issRGB(desc, flags) != issRGB() || hasMips(desc, flags) != hasMips())
        return reload(desc, flags);
    return mTexture.createSampler(desc.sampler);
}

void TextureResource::updateModificationDate()
{
    if (*getName())
        mModificationTime = fileModificationTime(getName());
}

// Hashes the name, file time and settings, never the pixels; an edited file shows up through its
// modification time. The order and byte widths of the fields are part of the result, so changing
// either changes every hash.
uint64_t TextureResource::getHash() const
{
    uint64_t h = kResourceFnvOffset;
    const uint8_t zero = 0;
    fnv1a(h, &zero, 1);
    const char* name = getName();
    fnv1a(h, name, strlen(name));
    const rux::TextureDesc& d = mTexture.getDesc();
    fnv1aLE(h, mModificationTime);
    fnv1aLE(h, mFlags);
    fnv1aLE(h, (uint8_t)d.sRGB);
    fnv1aLE(h, d.width);
    fnv1aLE(h, d.height);
    fnv1aLE(h, d.sampler.minifyFilter, 4);
    fnv1aLE(h, d.sampler.magnifyFilter, 4);
    fnv1aLE(h, d.sampler.mipFilter, 4);
    fnv1aLE(h, d.sampler.maxAnisotropy, 3);
    return h;
}

// ---- Descriptor text and JSON ----

namespace {
// Innermost watch of this thread. Watches form a stack through mOuter, so they must be destroyed
// on the thread that made them, in reverse order.
thread_local TextureResource::FilelessWatch* sFilelessWatch = nullptr;
}  // namespace

TextureResource::FilelessWatch::FilelessWatch() : mOuter(sFilelessWatch) { sFilelessWatch = this; }

TextureResource::FilelessWatch::~FilelessWatch() { sFilelessWatch = mOuter; }

// Writes for example: @Tex file "maps/wood.png" srgb 1 filter 1 mip 1 aniso 4 wrap 0 visible 1
// udim 0 @EndTex. Paths are quoted without any escaping, which is why one containing a quote is
// refused. A texture without a file gives "nil" or "none", both of which fromStringDesc rejects.
std::string TextureResource::toStringDesc(bool visible) const
{
    const std::string name = getName();
    const std::string relative = name.empty() ? std::string() : FileSystem::makeRelativePath(name.c_str());
    if (relative.find('"') != std::string::npos || name.find('"') != std::string::npos) {
        Log::error("texture file paths with quotes are not allowed");
        return "nil";
    }
    if (relative.empty() || name.empty()) {
        // Every watch on the stack is told, not just the innermost, so an outer one also learns of
        // textures met inside a nested one.
        for (FilelessWatch* watch = sFilelessWatch; watch && visible && mMemoryOnly; watch = watch->mOuter)
            watch->mTextures.insert(this);
        return visible ? "nil" : "none";
    }
    const rux::TextureDesc& d = mTexture.getDesc();
    std::string out = "@Tex file \"" + relative + "\" ";
    // A relative path that climbs out of its base is easily broken by a move, so the full path
    // goes along as a second choice.
    if (relative.find("..") != std::string::npos)
        out += "fileFull \"" + name + "\" ";
    out += "srgb " + std::to_string(issRGB() ? 1 : 0) + " ";
    out += "filter " + std::to_string(d.sampler.magnifyFilter == 1 ? 1 : 0) + " ";
    out += "mip " + std::to_string(hasMips() ? 1 : 0) + " ";
    out += "aniso " + std::to_string(d.sampler.maxAnisotropy) + " ";
    out += "wrap " + std::to_string(d.sampler.wrap[0]) + " ";
    out += "visible " + std::to_string(visible ? 1 : 0) + " ";
    out += "udim " + std::to_string(mTile) + " ";
    out += "@EndTex";
    return out;
}

// Returns 1 when the option and its value were read, 0 when the word is not an option handled here
// (nothing more is consumed), and -1 when the value is malformed.
int TextureResource::readOption(const std::string& word, StringParse& parse, rux::TextureDesc& desc,
                                uint32_t& flags, bool samplerKeys)
{
    bool on = false;
    int value = 0;
    if (word == "mip") {
        if (!readBit(parse, on))
            return -1;
        flags = (flags & ~TextureFlags::MipMask) | (on ? TextureFlags::MipFull : TextureFlags::MipOneLevel);
    } else if (word == "srgb") {
        if (!readBit(parse, on))
            return -1;
        desc.sRGB = on;
    } else if (word == "filter" && samplerKeys) {
        if (!readBit(parse, on))
            return -1;
        // One bit drives all three filters, so toStringDesc can write it back from magnifyFilter
        // alone.
        desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = on ? 1 : 0;
    } else if (word == "wrap" && samplerKeys) {
        if (!readInt(parse, value))
            return -1;
        desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = (uint8_t)value;
    } else if (word == "aniso" && samplerKeys) {
        if (!readInt(parse, value))
            return -1;
        desc.sampler.maxAnisotropy = (uint8_t)value;
    } else {
        return 0;
    }
    return 1;
}

bool TextureResource::fromStringDesc(const char* text, rux::TextureDesc& desc, uint32_t& flags, bool samplerKeys)
{
    if (!text)
        return false;
    StringParse parse(text);
    std::string word;
    parse.readWord(word);
    if (word.empty() || word == "none" || word == "nil")
        return false;
    while (parse.readWord(word)) {
        // Words that are not options are stepped over one at a time: with samplerKeys off, "filter
        // 1" is skipped as two unknown words. A malformed value ends the reading, but the options
        // before it stay and the result is still true.
        if (readOption(word, parse, desc, flags, samplerKeys) < 0)
            break;
    }
    return true;
}

void TextureResource::toJSON(JSONObject* object) const
{
    if (!object)
        return;
    const std::string name = getName();
    const std::string relative = name.empty() ? std::string() : FileSystem::makeRelativePath(name.c_str());
    if (relative.find('"') != std::string::npos || name.find('"') != std::string::npos) {
        Log::error("texture file paths with quotes are not allowed");
        return;
    }
    if (relative.empty() || name.empty())
        return;
    // Storage is set up only after the checks above, so a texture without a usable file leaves the
    // object untouched.
    if (!object->isValid())
        object->initStorage();
    const rux::TextureDesc& d = mTexture.getDesc();
    // "file" holds the full path here, while in descriptor text the word file stands for the
    // relative one; createFromJSON swaps them back. Tile and visibility are not stored.
    object->set("file", name);
    object->set("relfile", relative);
    object->set("SRGB", issRGB());
    object->set("filter", d.sampler.magnifyFilter == 1);
    object->set("mipmaps", hasMips());
    object->set("anisoFiltering", (int)d.sampler.maxAnisotropy);
    object->set("wrap", (int)d.sampler.wrap[0]);
}

SmartReference<TextureResource> TextureResource::createFromJSON(const JSONObject* object, uint32_t flags)
{
    if (!object || !object->isValid())
        return nullptr;
    std::string file, relfile;
    bool srgb = false, filter = false, mipmaps = false;
    int aniso = 0, wrap = 0;
    // All six of these keys must be present; relfile, read below, is optional.
    if (!object->get("file", file) || !object->get("SRGB", srgb) || !object->get("filter", filter) ||
        !object->get("mipmaps", mipmaps) || !object->get("anisoFiltering", aniso) || !object->get("wrap", wrap))
        return nullptr;
    object->get("relfile", relfile);
    std::string text = "@Tex ";
    if (!relfile.empty())
        text += "file \"" + relfile + "\" ";
    text += "fileFull \"" + file + "\" ";
    text += "srgb " + std::to_string(srgb ? 1 : 0) + " filter " + std::to_string(filter ? 1 : 0) + " mip " +
            std::to_string(mipmaps ? 1 : 0) + " aniso " + std::to_string(aniso) + " wrap " + std::to_string(wrap) +
            " visible 1 @EndTex";
    if (mipmaps)
        flags = (flags & ~TextureFlags::MipMask) | TextureFlags::MipFull;
    return createFromDesc(text.c_str(), rux::TextureDesc(), flags, nullptr, true);
}

}  // namespace qorv
