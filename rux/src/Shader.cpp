/*
 * Builds shaders from source text or ready code objects and turns their reflection data into a
 * list of named parameters. The create and rebuild calls lead to createFromCodes(), which releases
 * the old state, collects a binary per stage, lets an optional delegate finalize the shader and
 * then reflects it. A constant's slot holds an address inside a zeroed CPU copy owned by the
 * shader, while texture and buffer slots hold packed register numbers. release() does the
 * teardown; for a rebuild it leaves Render's bindings alone and parks the old delegate until
 * releaseRetired().
 */
#include "rux/src/Shader.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "rux/src/Callback.h"
#include "rux/src/ParamSlots.h"
#include "rux/src/Render.h"

namespace rux {

namespace {

// Shared by all shaders and read at creation, so a new factory does not touch delegates that
// already exist. While it is null, shaders get no delegate and the finalize step is skipped.
ShaderDelegateFactory sDelegateFactory = nullptr;

// The record getParameterInfo returns when there is none to return.
const ShaderParam& defaultRecord()
{
    static const ShaderParam sDefault;
    return sDefault;
}

// Samplers declared for a texture are named <texture>__samp; their record is the
// texture's, so one name binds both.
std::string samplerParameterName(const std::string& name)
{
    constexpr size_t kBufferLength = 512;
    // Only the first 511 characters are searched, and a name without the suffix comes back whole.
    // For "albedo__samp" the suffix is found at 6, which gives "albedo".
    const std::string cut = name.substr(0, kBufferLength - 1);
    const size_t at = cut.rfind("__samp");
    if (at == std::string::npos)
        return name;
    return cut.substr(0, at);
}

} // namespace

// ---- ShaderConstantBuffer ----

ShaderConstantBuffer::ShaderConstantBuffer(ShaderConstantBuffer&& other) noexcept : size(other.size), bytes(other.bytes)
{
    // The block changes owner but not address, so parameter slots that point into it stay correct
    // after a move. The source must let go of it, or both objects would free it.
    other.size = 0;
    other.bytes = nullptr;
}

ShaderConstantBuffer& ShaderConstantBuffer::operator=(ShaderConstantBuffer&& other) noexcept
{
    if (this == &other)
        return *this;
    clear();
    size = other.size;
    bytes = other.bytes;
    other.size = 0;
    other.bytes = nullptr;
    return *this;
}

// Gives a zero-filled block, so constants read as 0 until they are set. Size 0 succeeds with a
// null pointer; after a failed allocation size is 0 too, so the two fields always agree.
bool ShaderConstantBuffer::alloc(uint32_t newSize)
{
    clear();
    if (newSize == 0)
        return true;
    bytes = static_cast<uint8_t*>(calloc(newSize, 1));
    if (!bytes)
        return false;
    size = newSize;
    return true;
}

void ShaderConstantBuffer::clear()
{
    free(bytes);
    bytes = nullptr;
    size = 0;
}

// ---- ShaderDelegate ----

ShaderDelegate::~ShaderDelegate() = default;
void ShaderDelegate::setDebugName(const char*) {}

// ---- Reflection into the parameter list ----

void fillShaderParameters(const ShaderBinary& binary, ShaderConstantBuffer& constants, ShaderParamList& list)
{
    const ShaderReflection& r = binary.reflection;
    const uint32_t stage = binary.stage;

    if (r.constantBufferIndex >= 0) {
        if (!constants.alloc(r.constantBufferSize)) {
            RUX_ERROR("cannot allocate the constant buffer copy");
        } else {
            for (const ShaderConstant& c : r.constants) {
                // A constant has to end inside the copy. With a copy of 64 bytes, offset 60 and
                // size 4 fits, while offset 60 and size 8 is skipped.
                if (c.type == PARAM_NONE || c.offset + c.size > constants.size)
                    continue;
                uint64_t* slot = list.setParameter(c.name.c_str(), stage, c.type, c.size);
                if (slot)
                    *slot = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(constants.bytes + c.offset));
            }
        }
    } else {
        constants.clear();
    }

    for (const ShaderBinding& b : r.bindings) {
        if (b.arraySize == 0)
            continue; // unbounded arrays are reached through the global table
        ShaderParamType kind = PARAM_NONE;
        bool sampler = false;
        switch (b.descriptor) {
        case ShaderDescriptor::SampledImage: kind = PARAM_TEXTURE; break;
        case ShaderDescriptor::TexelBuffer: kind = PARAM_BUFFER; break;
        // A writable storage buffer keeps PARAM_NONE and so gets no parameter; a read-only one is
        // treated like any other input buffer.
        case ShaderDescriptor::StorageBuffer:
            if (!b.writable)
                kind = PARAM_BUFFER;
            break;
        case ShaderDescriptor::Sampler:
            kind = PARAM_TEXTURE;
            sampler = true;
            break;
        default: break; // constant buffers, load/store resources, acceleration structures
        }
        if (kind == PARAM_NONE)
            continue;
        const std::string name = sampler ? samplerParameterName(b.name) : b.name;
        uint64_t* slot = list.setParameter(name.c_str(), stage, kind, 0);
        if (!slot)
            continue;
        // The slot is read, changed and written back because a texture and its sampler share a
        // record: each fills in its own field and must keep what the other stored.
        ParamSlots fields = ParamSlots::fromStorage(*slot);
        fields.stage = static_cast<uint16_t>(stage);
        if (sampler) {
            // Registers are stored plus one, so register 0 becomes 1 and differs from a field that
            // is still 0.
            fields.sampler = static_cast<uint16_t>(b.reg + 1);
        } else {
            fields.resource = static_cast<uint16_t>(b.reg + 1);
            fields.inputKind = b.inputKind;
        }
        *slot = fields.toStorage();
    }
}

// ---- Shader ----

Shader::~Shader()
{
    // Without this, destroy() would retain the parameters of an object that is going away.
    mRetainParameters = false;
    destroy();
}

Shader::Shader(Shader&& other) noexcept
    : mParameters(std::move(other.mParameters)), mDelegate(other.mDelegate), mRetainParameters(other.mRetainParameters),
      mCreated(other.mCreated)
{
    // Render knows the shader by its address, so the source is unbound before its contents leave.
    // The new object is not bound in its place.
    if (other.mCreated)
        Render::detach(&other);
    for (uint32_t s = 0; s < kShaderStageCount; ++s) {
        mStages[s] = std::move(other.mStages[s]);
        mConstants[s] = std::move(other.mConstants[s]);
    }
    mRetired = std::move(other.mRetired);
    other.mRetired.clear();
    other.mDelegate = nullptr;
    other.mRetainParameters = false;
    other.mCreated = false;
}

Shader& Shader::operator=(Shader&& other) noexcept
{
    if (this == &other)
        return *this;
    const bool retain = mRetainParameters;
    // Retention is off during destroy() so that the old list is really cleared before the other
    // shader's list replaces it.
    mRetainParameters = false;
    destroy();
    mRetainParameters = retain;
    if (other.mCreated)
        Render::detach(&other);
    mParameters = std::move(other.mParameters);
    mDelegate = other.mDelegate;
    mRetainParameters = other.mRetainParameters;
    mCreated = other.mCreated;
    for (uint32_t s = 0; s < kShaderStageCount; ++s) {
        mStages[s] = std::move(other.mStages[s]);
        mConstants[s] = std::move(other.mConstants[s]);
    }
    mRetired = std::move(other.mRetired);
    other.mRetired.clear();
    other.mDelegate = nullptr;
    other.mRetainParameters = false;
    other.mCreated = false;
    return *this;
}

void Shader::setDelegateFactory(ShaderDelegateFactory factory) { sDelegateFactory = factory; }
ShaderDelegateFactory Shader::getDelegateFactory() { return sDelegateFactory; }

bool Shader::create(const char* vertex, const char* pixel) { return create(vertex, nullptr, nullptr, nullptr, pixel); }

// Compiles the sources that are not null and packs them without gaps. With only vertex and pixel
// given, pointers[0] is the vertex code and pointers[1] the pixel code, and count is 2.
bool Shader::create(const char* vertex, const char* hull, const char* domain, const char* geometry, const char* pixel)
{
    destroy();
    const char* sources[] = {vertex, hull, domain, geometry, pixel};
    ShaderCode codes[5];
    const ShaderCode* pointers[5] = {};
    uint32_t count = 0;
    for (uint32_t s = 0; s < 5; ++s) {
        if (!sources[s])
            continue;
        // The array index doubles as the ShaderType, so the order of sources must match the enum.
        if (!codes[count].create(sources[s], static_cast<ShaderType>(s)))
            return false;
        pointers[count] = &codes[count];
        ++count;
    }
    return createFromCodes(pointers, count, true);
}

bool Shader::create(const char* compute)
{
    destroy();
    // A null source takes the common path with no codes, which reports the failure there; the null
    // array is never read because count is 0.
    if (!compute)
        return createFromCodes(nullptr, 0, true);
    ShaderCode code;
    if (!code.create(compute, SHADER_COMPUTE))
        return false;
    const ShaderCode* pointer = &code;
    return createFromCodes(&pointer, 1, true);
}

bool Shader::create(const ShaderCode* codes, uint32_t count)
{
    if (count > kMaxCodes) {
        RUX_ERRORF("too many ShaderCode objects, maximum is %i", static_cast<int>(kMaxCodes));
        // Too many codes drop the previous shader as well, just like the failures in
        // createFromCodes().
        destroy();
        return false;
    }
    const ShaderCode* pointers[kMaxCodes];
    for (uint32_t i = 0; i < count; ++i)
        pointers[i] = codes + i;
    return createFromCodes(pointers, count, true);
}

bool Shader::create(const ShaderCode* const* codes, uint32_t count) { return createFromCodes(codes, count, true); }

// Replaces the code while the shader may stay bound: Render is not told to detach it, and the old
// delegate is kept until releaseRetired() or destroy().
bool Shader::rebuild(const ShaderCode* const* codes, uint32_t count) { return createFromCodes(codes, count, false); }

bool Shader::createFromCodes(const ShaderCode* const* codes, uint32_t count, bool detach)
{
    release(detach);

    // A failure at any step undoes what was attached so far, so no half-built shader remains. In a
    // rebuild the new delegate is then retired as well, not deleted.
    auto fail = [&](const char* message) {
        RUX_ERROR_IN("create", message);
        release(detach);
        return false;
    };

    if (sDelegateFactory) {
        mDelegate = sDelegateFactory();
        if (!mDelegate)
            return fail("cannot create shader");
    }

    uint32_t attached = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const ShaderCode* code = codes[i];
        if (!code) {
            // A null first entry is an error, but a later one ends the list: {vertex, null, pixel}
            // attaches the vertex code alone.
            if (i == 0)
                return fail("no code objects successfully attached, aborting creation");
            break;
        }
        if (!code->created || !code->getBinary() || code->type > SHADER_COMPUTE)
            return fail("cannot attach code object");
        // The binaries are stored by stage, so a second code for the same stage replaces the
        // first.
        mStages[code->type] = code->getBinary();
        ++attached;
    }
    if (attached == 0)
        return fail("no code objects successfully attached, aborting creation");

    // The stages are in place by now, so the delegate can read them from the shader it is given.
    // The parameters are not there yet, since reflect() runs afterwards.
    if (mDelegate && !mDelegate->finalize(*this))
        return fail("cannot finalize shader, aborting creation");

    reflect();
    mCreated = true;
    return true;
}

void Shader::reflect()
{
    // A compute shader lists the parameters of its compute stage only.
    if (isCompute()) {
        fillShaderParameters(*mStages[SHADER_COMPUTE], mConstants[SHADER_COMPUTE], mParameters);
        return;
    }
    for (uint32_t s = 0; s < kShaderStageCount; ++s)
        if (mStages[s])
            fillShaderParameters(*mStages[s], mConstants[s], mParameters);
}

void Shader::destroy()
{
    // Handles the current delegate; those left over from earlier rebuilds are freed by the next
    // call.
    release(true);
    releaseRetired();
}

// Frees the delegates that rebuilds put aside. Nothing may use them after this call.
void Shader::releaseRetired()
{
    for (ShaderDelegate* delegate : mRetired) {
        delegate->release();
        delete delegate;
    }
    mRetired.clear();
}

void Shader::release(bool detach)
{
    // Must come first, while the shader is still whole, because the delegate and the stages are
    // gone after the steps below.
    if (mCreated && detach)
        Render::detach(this);
    if (mDelegate) {
        if (detach) {
            mDelegate->release();
            delete mDelegate;
        } else {
            // A rebuilt shader may still be bound, so its old delegate is kept alive here instead
            // of being deleted.
            mRetired.push_back(mDelegate);
        }
        mDelegate = nullptr;
    }
    for (uint32_t s = 0; s < kShaderStageCount; ++s) {
        mStages[s].reset();
        mConstants[s].clear();
    }
    mCreated = false;
    // The slots point into the constant copies just freed, so the list is cleared or detached here
    // in either case. Retaining it is for callers that hold on to parameter ids.
    if (mRetainParameters)
        mParameters.detachAndRetain();
    else
        mParameters.clear();
}

bool Shader::valid(bool report) const
{
    if (!mCreated && report)
        RUX_ERROR("shader has not been created successfully");
    return mCreated;
}

// One name can have an id for each of up to four slots, packed into 64 bits. This returns the
// first that is set, whatever its stage, or -1 if there is none.
int16_t Shader::getParameter(const char* name)
{
    const uint64_t ids = mParameters.getIDs(name);
    for (uint32_t slot = 0; slot < 4; ++slot) {
        const int16_t id = shaderParamID(ids, slot);
        if (id != -1)
            return id;
    }
    return -1;
}

int16_t Shader::getParameter(const char* name, uint32_t stage)
{
    const uint64_t ids = mParameters.getIDs(name);
    for (uint32_t slot = 0; slot < 4; ++slot) {
        const int16_t id = shaderParamID(ids, slot);
        if (id == -1 || id < 0 || id >= mParameters.count)
            continue;
        // The slot position does not tell the stage, so it is read from the record; the range
        // check above must come before this access.
        if (mParameters.params[id].stage == stage)
            return id;
    }
    return -1;
}

const ShaderParam& Shader::getParameterInfo(int16_t id) const
{
    // An unknown id, including the -1 from getParameter(), yields the shared default record, so
    // the caller always gets a readable reference.
    if (id < 0 || id >= mParameters.count)
        return defaultRecord();
    return mParameters.params[id];
}

void Shader::setDebugName(const char* name)
{
    if (mDelegate)
        mDelegate->setDebugName(name);
}

const ShaderBinary* Shader::getStage(uint32_t stage) const
{
    // Null means either a stage number out of range or a stage the shader does not have.
    return stage < kShaderStageCount ? mStages[stage].get() : nullptr;
}

// ---- Diagnostics ----

void logSourceWithLineNumbers(const char* text, int32_t first, int32_t last, bool warning)
{
    if (!text)
        return;
    if (first <= 0)
        first = 1;
    std::string excerpt;
    int32_t line = 1;
    const char* p = text;
    while (*p && line <= last) {
        const char* end = strchr(p, '\n');
        // The next line starts after the newline, so each copied line keeps its own; a final line
        // without one runs to the terminating zero.
        const char* next = end ? end + 1 : p + strlen(p);
        if (line >= first) {
            excerpt.push_back(static_cast<char>('0' + line / 100));
            excerpt.push_back(static_cast<char>('0' + (line / 10) % 10));
            excerpt.push_back(static_cast<char>('0' + line % 10));
            excerpt.push_back('|');
            excerpt.append(p, next);
        }
        p = next;
        ++line;
    }
    Callback::report(excerpt.c_str(), __FILE__, "logSourceWithLineNumbers", __LINE__, warning);
}

} // namespace rux
