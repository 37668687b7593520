/*
 * Turns a request of stage paths, defines and subroutines into one queued compile job, and source
 * files into shared resources with a recursive include set and hash. A request is first looked up
 * in the registry by a name built from its contents; on a miss, reload loads each stage's source,
 * puts the defines and subroutine includes in front, derives a cache key and attaches the stage to
 * the job. Source loading recurses through create, reload, getHashContent and fetchIncludes, with
 * the loading() map stopping cycles. The job works on mProgram, so reload, finalize and the
 * destructor wait for it before they touch the program.
 */
#include "rux/src/ShaderResource.h"

#include <cstring>
#include <map>

#include "core/FileStream.h"
#include "core/FileSystem.h"
#include "core/JobQueue.h"
#include "core/Log.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/ShaderCode.h"
#include "rux/src/shader/ShaderCompileJob.h"
#include "rux/src/shader/ShaderCompilerCache.h"
#include "rux/src/shader/ShaderRequestLog.h"

namespace qorv {

namespace {

// Source files larger than this are not shader sources.
constexpr int64_t kMaxSourceSize = 16 << 20;

// Files whose loading is under way on the main thread. An #include of one of them is a
// cycle: it is recorded but not followed, so loading always terminates.
std::map<std::string, CodeResource*>& loading()
{
    // The entries are bare pointers that hold no reference; each one is valid only because reload
    // removes it before its own call returns.
    static std::map<std::string, CodeResource*> sLoading;
    return sLoading;
}

// Indexed by stage number, so the order has to match the stage order of the path arrays.
const char* const kSubroutineExtensions[rux::kShaderStageCount] = {"vert", "hull", "dom", "geom", "frag", "comp"};

// Writes one define in either of two forms. A define named MUL with value a*b and parameters a,b
// becomes "-DMUL(a,b)=a*b" when asName is set and "#define MUL(a,b) a*b" plus a newline when it is
// not. An empty value leaves out the separator as well.
void appendDefine(std::string& out, const char* prefix, const ShaderResourceDesc::Define& d, bool asName)
{
    if (d.name.empty())
        return;
    out += prefix;
    out += d.name;
    if (!d.parameters.empty())
        out += "(" + d.parameters + ")";
    if (!d.value.empty())
        out += (asName ? "=" : " ") + d.value;
    if (!asName)
        out += "\n";
}

std::string defineLines(const std::vector<ShaderResourceDesc::Define>& defines)
{
    std::string text;
    for (const ShaderResourceDesc::Define& d : defines)
        appendDefine(text, "#define ", d, false);
    return text;
}

bool readWholeFile(const char* path, std::string& out)
{
    FileStream file(path, FileStream::Read);
    if (!file.valid())
        return false;
    const int64_t length = file.length();
    if (length < 0 || length > kMaxSourceSize)
        return false;
    out.assign(static_cast<size_t>(length), '\0');
    // An empty file counts as read without a read call; a read that returns fewer bytes than the
    // length fails the whole load.
    return length == 0 || file.read(out.data(), length) == length;
}

} // namespace

// A std::string must not be built from a null pointer, so null arguments become empty strings.
ShaderResourceDesc::Define::Define(const char* n, const char* v, const char* p)
    : name(n ? n : ""), value(v ? v : ""), parameters(p ? p : "")
{
}

// ---- CodeResource ----

CodeResource::CodeResource(const char* path, bool reportMissing) : mPath(path), mReportMissing(reportMissing) {}

SmartReference<CodeResource> CodeResource::create(const char* path, bool reportMissing)
{
    if (!path || !*path)
        return nullptr;
    if (Resource* existing = Resource::get(path)) {
        if (existing->getType() == kType)
            return static_cast<CodeResource*>(existing);
    }
    SmartReference<CodeResource> code(new CodeResource(path, reportMissing));
    if (!code->reload())
        return nullptr;
    // Storing comes after a successful load, so a file that failed is tried again at the next
    // request. While it loads, the path cannot be found in the registry, which is why
    // fetchIncludes also looks in loading().
    Resource::store(code, path);
    return code;
}

bool CodeResource::reload()
{
    std::string source;
    // A failed read returns before any member changes, so a resource loaded earlier keeps its old
    // source, includes and hash.
    if (!readWholeFile(mPath.c_str(), source)) {
        if (mReportMissing)
            Log::error("cannot open code %s", mPath.c_str());
        return false;
    }
    Log::info("opening code %s", mPath.c_str());
    // The text ends at its first zero, as the compiler reads it.
    source.resize(strlen(source.c_str()));
    mSource = std::move(source);

    // The entry has to be in place before getHashContent, which loads the includes and may meet
    // this path again. Only the call that added the entry removes it. mSource must be set by now
    // too, since it is what gets scanned and what a file in the cycle reads through the entry.
    const bool outermost = loading().emplace(mPath, this).second;
    const std::string content = getHashContent();
    if (outermost)
        loading().erase(mPath);
    mContentHash = ShaderCompilerCache::computeHash(content.c_str(), mContentLength);
    return true;
}

// Scans the text without evaluating conditionals, so an include inside an inactive #if block is
// recorded too. An indented "#include" is accepted, while "//#include" is not, because of the
// slashes before it.
void CodeResource::fetchIncludes()
{
    mIncludes.clear();
    const std::string& text = mSource;
    const std::string folder = FileSystem::getDirectoryOf(mPath.c_str());
    size_t at = 0;
    while ((at = text.find("#include", at)) != std::string::npos) {
        // Only a directive: nothing but spaces and tabs before it on its line.
        size_t lineStart = at;
        while (lineStart > 0 && text[lineStart - 1] != '\n' && text[lineStart - 1] != '\r')
            --lineStart;
        bool directive = true;
        for (size_t i = lineStart; i < at; ++i)
            directive = directive && (text[i] == ' ' || text[i] == '\t');
        if (!directive) {
            // Step past this match, or find would return the same position forever.
            ++at;
            continue;
        }
        size_t end = at + strlen("#include");
        std::string name;
        for (; end < text.size() && text[end] != '\n' && text[end] != '\r'; ++end) {
            const char c = text[end];
            if (c != ' ' && c != '\t' && c != '"' && c != '<' && c != '>')
                name.push_back(c);
        }
        at = end;
        if (name.empty())
            continue;

        // The folder of the including file is tried first, then the name as written. In
        // data/shader/a/x.frag, the name c.sh is looked for as data/shader/a/c.sh and then as
        // c.sh.
        const std::string candidates[2] = {FileSystem::normalizePath(FileSystem::joinPath(folder.c_str(), name.c_str()).c_str()),
                                           FileSystem::normalizePath(name.c_str())};
        bool found = false;
        for (const std::string& candidate : candidates) {
            if (candidate == mPath)
                continue; // a file that includes itself adds nothing
            // This test must come before create: a file still loading is not in the registry, so
            // create would load it again and recurse without end.
            if (loading().count(candidate)) {
                mIncludes.insert(candidate);
                found = true;
                break;
            }
            // A miss on the first candidate is normal, so it is not reported here; one error is
            // logged below when both fail, and the load still goes on.
            SmartReference<CodeResource> included = create(candidate.c_str(), false);
            if (!included)
                continue;
            mIncludes.insert(candidate);
            // The included file's set already holds its own nested includes, so copying one level
            // is enough. If a includes b and b includes c, then b has {c} and a ends up with {b,
            // c}. The file's own path is kept out, so its source is not hashed twice.
            for (const std::string& nested : included->getIncludes())
                if (nested != mPath)
                    mIncludes.insert(nested);
            found = true;
            break;
        }
        if (!found)
            Log::error("cannot open #include file '%s'", candidates[1].c_str());
    }
}

std::string CodeResource::getHashContent()
{
    // Rebuilds mIncludes from the current source, so it has to run before the loop below.
    fetchIncludes();
    std::string content = mSource;
    // The set is sorted by path, so reordering the #include lines does not change the order in
    // which the sources are appended.
    for (const std::string& path : mIncludes) {
        // A file of an include cycle may still be loading and not yet stored.
        auto inCycle = loading().find(path);
        if (inCycle != loading().end()) {
            content += inCycle->second->getSource();
            continue;
        }
        Resource* existing = Resource::get(path.c_str());
        if (existing && existing->getType() == kType)
            content += static_cast<CodeResource*>(existing)->getSource();
    }
    return content;
}

// ---- ShaderResource ----

std::string ShaderResource::makeName(const char* const paths[rux::kShaderStageCount], const ShaderResourceDesc& desc)
{
    // Vertex a.vert and pixel a.frag with FOG defined as 1 give
    // "ShaderResource:a.vert,a.frag,-DFOG=1"; a subroutine dir/mist without defines adds
    // "|dir/mist". Defines and subroutines keep their given order, so the same ones in another
    // order make another name.
    std::string name = "ShaderResource:";
    for (uint32_t s = 0; s < rux::kShaderStageCount; ++s) {
        if (paths[s] && *paths[s]) {
            name += paths[s];
            name += ",";
        }
    }
    for (const ShaderResourceDesc::Define& d : desc.defines)
        appendDefine(name, "-D", d, true);
    for (const ShaderResourceDesc::Subroutine& sub : desc.subroutines) {
        if (sub.name.empty())
            continue;
        name += "|" + sub.name;
        for (const ShaderResourceDesc::Define& d : sub.defines)
            appendDefine(name, "-D", d, true);
    }
    return name;
}

SmartReference<ShaderResource> ShaderResource::create(const char* const paths[rux::kShaderStageCount],
                                                      const ShaderResourceDesc& desc)
{
    // Noted before the registry lookup, so requests answered by an existing resource are logged as
    // well.
    if (ShaderRequestLog* log = ShaderRequestLog::process())
        log->note(paths, desc);
    const std::string name = makeName(paths, desc);
    if (Resource* existing = Resource::get(name.c_str())) {
        if (existing->getType() == kType)
            return static_cast<ShaderResource*>(existing);
    }
    SmartReference<ShaderResource> shader(new ShaderResource());
    shader->mDefines = desc.defines;
    shader->mSubroutines = desc.subroutines;
    shader->mComputeUsesFragmentSubroutines = desc.computeUsesFragmentSubroutines;
    // A null path becomes an empty string, which reload takes as an absent stage.
    for (uint32_t s = 0; s < rux::kShaderStageCount; ++s)
        shader->mPaths[s] = paths[s] ? paths[s] : "";
    // Success here means only that the compile was queued. The resource is stored and returned
    // while the job may still be running, and finalize gives the result.
    if (!shader->reload())
        return nullptr;
    releaseRegisteredWithDevice<kType>();
    Resource::store(shader, name.c_str());
    return shader;
}

SmartReference<ShaderResource> ShaderResource::create(const char* vertex, const char* pixel,
                                                      const ShaderResourceDesc& desc)
{
    const char* paths[rux::kShaderStageCount] = {vertex, nullptr, nullptr, nullptr, pixel, nullptr};
    return create(paths, desc);
}

SmartReference<ShaderResource> ShaderResource::create(const char* compute, const ShaderResourceDesc& desc)
{
    const char* paths[rux::kShaderStageCount] = {nullptr, nullptr, nullptr, nullptr, nullptr, compute};
    return create(paths, desc);
}

SmartReference<CodeResource> ShaderResource::findSubroutineFile(const char* stagePath, uint32_t stage,
                                                                 bool computeUsesFragmentSubroutines,
                                                                 const std::string& name, std::string* filePath)
{
    if (name.empty() || !stagePath || stage >= rux::kShaderStageCount)
        return nullptr;
    const char* extension =
        stage == rux::SHADER_COMPUTE && computeUsesFragmentSubroutines ? "frag" : kSubroutineExtensions[stage];
    const std::string folder = FileSystem::getDirectoryOf(stagePath);
    const std::string base =
        FileSystem::isAbsolutePath(name.c_str()) ? name : FileSystem::joinPath(folder.c_str(), name.c_str());
    // For a pixel stage in data/shader/mesh.frag and the name fog, this tries data/shader/fog.frag
    // and then data/shader/fog.sh, so a variant for the stage wins over the common file.
    for (const char* ext : {extension, "sh"}) {
        const std::string path = FileSystem::normalizePath((base + "." + ext).c_str());
        if (SmartReference<CodeResource> file = CodeResource::create(path.c_str(), false)) {
            if (filePath)
                *filePath = path;
            return file;
        }
    }
    return nullptr;
}

ShaderResource::~ShaderResource()
{
    // The job was given the address of mProgram, so it must be finished before the members are
    // destroyed.
    waitForJob();
    mJob = nullptr;
    mProgram.setRetainParameters(false);
}

// Leaves mJob set, so that finalize can still ask the job for its result after waiting.
void ShaderResource::waitForJob()
{
    if (mJob)
        JobQueue::Main.wait(mJob.get());
}

bool ShaderResource::reload()
{
    // One program, one rebuild at a time: a job still running on it is waited for
    // before the next is made (and before its reference is let go, which belongs to
    // the thread that waited).
    waitForJob();
    mProgram.releaseRetired();
    mJob = new ShaderCompileJob(&mProgram);
    mCompiled = false;
    // The table belongs to the job because the include callback is given its address and reads it
    // during the compile. Its references also keep the included files alive until then.
    ShaderCompileJob::IncludeTable& table = mJob->includeTable();
    const std::string definesText = defineLines(mDefines);

    for (uint32_t s = 0; s < rux::kShaderStageCount; ++s) {
        mStageTexts[s].clear();
        if (mPaths[s].empty())
            continue;
        const rux::ShaderType stage = static_cast<rux::ShaderType>(s);
        SmartReference<CodeResource> code = CodeResource::create(mPaths[s].c_str(), true);
        // Dropping the job before it is submitted discards the stages already attached, so a
        // program is never compiled from only some of its stages.
        if (!code) {
            mJob = nullptr;
            return false;
        }
        for (const std::string& path : code->getIncludes())
            if (!table.count(path))
                table[path] = CodeResource::create(path.c_str(), true);

        // The text is built back to front, each piece inserted at the start. The result reads:
        // file name define, shared defines, subroutine blocks, the stage's source. Blocks end up
        // in reverse order: with subroutines A and B, B's block comes before A's.
        std::string text = code->getSource();
        uint64_t subroutineHash = ShaderCompilerCache::kStartHash;
        uint32_t subroutineLength = 0;
        if (!mSubroutines.empty()) {
            text.insert(0, "\n// Subroutine end\n");
            for (const ShaderResourceDesc::Subroutine& sub : mSubroutines) {
                if (sub.name.empty())
                    continue;
                std::string block = defineLines(sub.defines);
                std::string filePath;
                SmartReference<CodeResource> file =
                    findSubroutineFile(code->getPath().c_str(), s, mComputeUsesFragmentSubroutines, sub.name, &filePath);
                if (file) {
                    block += "#include \"" + filePath + "\"\n\n";
                    // Stored under the same path the #include line spells, so the file can be
                    // found by that name.
                    table[filePath] = file;
                    for (const std::string& path : file->getIncludes())
                        if (!table.count(path))
                            table[path] = CodeResource::create(path.c_str(), true);
                    subroutineHash = ShaderCompilerCache::mixHash(subroutineHash, file->getContentHash());
                    subroutineLength += file->getContentLength();
                }
                // The block's defines are undone after its include, so they reach neither the next
                // block nor the stage's source. #undef takes the bare name, also for a macro with
                // parameters.
                for (const ShaderResourceDesc::Define& d : sub.defines)
                    if (!d.name.empty())
                        block += "#undef " + d.name + "\n";
                text.insert(0, block);
            }
            text.insert(0, "\n// Subroutine begin\n");
        }
        text.insert(0, definesText);
        text.insert(0, "#define QORV_DEBUG_FILENAME \"" + code->getPath() + "\"\n\n");
        mStageTexts[s] = text;

        char* compiled = rux::ShaderCode::prepareSource(text.c_str(), stage);
        if (!compiled) {
            mJob = nullptr;
            return false;
        }
        uint32_t textLength = 0;
        const uint64_t textHash = ShaderCompilerCache::computeHash(compiled, textLength);
        uint64_t keyHash = ShaderCompilerCache::mixHash(subroutineHash, textHash);
        // The table is shared by all stages and grows as they are assembled, so a later stage's
        // key also covers files that only an earlier stage includes. Entries that could not be
        // loaded are null and are skipped.
        for (const auto& [path, entry] : table)
            if (entry)
                keyHash = ShaderCompilerCache::mixHash(keyHash, entry->getContentHash());
        // With 300 bytes of subroutine content and 1200 of prepared text the size is 1500; files
        // the stage's own source includes count in the hash but not in this sum.
        const uint32_t keySize = subroutineLength + textLength;

        rux::ShaderCodeDesc desc;
        desc.type = stage;
        ShaderCompilerCache::EntryRef cached = ShaderCompilerCache::get({keyHash, keySize});
        if (cached) {
            // This points into the cache entry's data, so the entry is handed to the job together
            // with the description.
            desc.assembly = cached->data.data();
            desc.assemblySize = static_cast<uint32_t>(cached->data.size());
            desc.addPreamble = true;
        } else {
            desc.source = compiled;
            desc.retainAssembly = true;
        }
        // The include callback and the name also serve a cached stage that has to be
        // compiled after all.
        desc.includeCallback = &loadInclude;
        desc.includeUserData = &table;
        mJob->attach(desc, code->getPath().c_str(), keyHash, keySize, compiled, std::move(cached));
    }

    if (mJob->getCount() == 0) {
        mJob = nullptr;
        return false;
    }
    // Submitted only once all stages are attached: from here on the job may read the table and the
    // descriptions on another thread.
    mJob->submit(JobQueue::Main);
    return true;
}

bool ShaderResource::finalize()
{
    // Without a job the last result is returned, so finalize can be called repeatedly.
    if (!mJob)
        return mCompiled;
    // Removing the resource from the registry may drop its last other reference; this one keeps
    // the object alive for the member accesses that follow.
    SmartReference<ShaderResource> keepAlive(this);
    waitForJob();
    mCompiled = mJob->succeeded();
    mJob = nullptr;
    mProgram.releaseRetired();
    // A resource that compiled once stays registered when a later reload fails, though finalize
    // then returns false.
    if (!mCompiled && !mEverCompiled)
        Resource::remove(this);
    if (mCompiled)
        mEverCompiled = true;
    return mCompiled;
}

// A finished job that finalize has not yet collected also counts as ready, so isCompiled can still
// be false when this returns true.
bool ShaderResource::ready() const { return !mJob || !mJob->pending(); }

} // namespace qorv
