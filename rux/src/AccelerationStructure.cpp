/*
 * Validates descriptors of acceleration structures and global binding sets, and manages the
 * descriptor an AccelerationStructure holds. Both descriptor checks stop at the first failure and
 * log it only when asked to report. An object's state is its descriptor and a compacted flag;
 * create, copyFrom and move assignment first reset it through destroy, which also detaches it from
 * Render. The creating calls signal failure by returning false after logging.
 */
#include "rux/src/AccelerationStructure.h"

#include <utility>

#include "rux/src/Buffer.h"
#include "rux/src/Callback.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"

namespace rux {

// The sizes hold only with 8-byte pointers: with 4-byte ones a geometry would shrink to 40 bytes
// and an instance to 60.
static_assert(sizeof(AccelerationStructureGeometry) == 48, "geometry records are 48 bytes");
static_assert(sizeof(AccelerationStructureInstance) == 64, "instance records are 64 bytes");

// The type decides how the untyped elements pointer is read, so it must match the array, which
// must hold at least count records. With checkBuffers false, null buffers and null bottom-level
// pointers are accepted, while counts and formats of geometries are still checked.
bool AccelerationStructureDesc::valid(bool report, bool checkBuffers) const
{
    auto fail = [&](const char* message) {
        if (report)
            RUX_ERROR(message);
        return false;
    };
    // The device check comes first: without ray tracing, every descriptor is rejected whatever its
    // fields hold.
    const Context& context = Render::getContext();
    if (!context.rayTracing)
        return fail("acceleration structures are not supported on this device");
    if (type >= 2)
        return fail("invalid acceleration structure type");
    if (count == 0)
        return fail("invalid acceleration structure element count (must be nonzero)");
    if (!elements)
        return fail("acceleration structure elements are missing");
    if (type == ACCELERATION_STRUCTURE_TOP) {
        // The instance array is read only for this check; otherwise a non-null pointer is enough.
        if (checkBuffers) {
            const auto* instances = (const AccelerationStructureInstance*)elements;
            for (uint32_t i = 0; i < count; ++i)
                if (!instances[i].bottomLevel)
                    return fail("invalid acceleration structure instance data");
        }
    } else {
        const auto* geometries = (const AccelerationStructureGeometry*)elements;
        for (uint32_t i = 0; i < count; ++i) {
            const AccelerationStructureGeometry& g = geometries[i];
            if (g.kind == ACCELERATION_GEOMETRY_TRIANGLES) {
                if (!g.vertexCount || g.vertexFormat < 1 || g.vertexFormat > 13 || (checkBuffers && !g.vertexBuffer))
                    return fail("invalid acceleration structure geometry vertex data");
                // A null index buffer means unindexed triangles, and then the index count and
                // format are not looked at.
                if (g.indexBuffer && (!g.indexCount || g.indexFormat < 1 || g.indexFormat > 2))
                    return fail("invalid acceleration structure geometry index data");
            } else if (g.kind == ACCELERATION_GEOMETRY_BOUNDS) {
                if (!g.vertexCount || (checkBuffers && !g.vertexBuffer))
                    return fail("invalid acceleration structure geometry bounds data");
            }
        }
    }
    if (global) {
        if (!context.globalResources)
            return fail("global resource binding is not supported on this device");
        if (type == ACCELERATION_STRUCTURE_BOTTOM)
            return fail("only top level acceleration structures can be global");
    }
    return true;
}

// The members are copied before the source is detached and reset, so the source's destructor later
// finds only an empty descriptor.
AccelerationStructure::AccelerationStructure(AccelerationStructure&& other) noexcept
    : mDesc(other.mDesc), mCompacted(other.mCompacted)
{
    Render::detach(&other);
    other.mDesc = AccelerationStructureDesc();
    other.mCompacted = false;
}

AccelerationStructure& AccelerationStructure::operator=(AccelerationStructure&& other) noexcept
{
    // Without this test, self-assignment would wipe the descriptor in destroy before copying it.
    if (this != &other) {
        destroy(true);
        Render::detach(&other);
        mDesc = other.mDesc;
        mCompacted = other.mCompacted;
        other.mDesc = AccelerationStructureDesc();
        other.mCompacted = false;
    }
    return *this;
}

// The old state goes first, so a failed call leaves the object with a default descriptor, not its
// previous one. globalIndex is checked but not stored; -1 means that no index is requested.
bool AccelerationStructure::create(const AccelerationStructureDesc& desc, int32_t globalIndex)
{
    destroy(true);
    if (globalIndex != -1 && !desc.global) {
        RUX_ERROR("global resource index cannot be specified for non-global acceleration structures");
        return false;
    }
    if (!desc.valid(true, true)) {
        RUX_ERROR("invalid acceleration structure descriptor");
        return false;
    }
    // A shallow copy: elements still points to the caller's array, which this class neither copies
    // nor frees.
    mDesc = desc;
    return true;
}

bool AccelerationStructure::copyFrom(const AccelerationStructure& other, bool compact)
{
    // Both values are taken before destroy resets this object, so copying a structure onto itself
    // keeps its descriptor.
    const AccelerationStructureDesc desc = other.mDesc;
    const bool otherCompacted = other.mCompacted;
    destroy(true);
    if (compact && otherCompacted)
        RUX_WARNING("acceleration structure has already been compacted");
    mDesc = desc;
    // The flag is never lost by copying: a plain copy of a compacted structure is compacted too.
    // Asking to compact one again only logs a warning.
    mCompacted = compact ? true : otherCompacted;
    return true;
}

// Only checks that the descriptor is global; the index itself is ignored.
bool AccelerationStructure::setGlobalResourceIndex(int32_t)
{
    if (!mDesc.global) {
        RUX_ERROR("global resource index can only be set for global acceleration structures");
        return false;
    }
    return true;
}

// Also runs on objects that are already empty, as create, copyFrom and the destructor call it
// unconditionally. The argument has no effect.
void AccelerationStructure::destroy(bool)
{
    Render::detach(this);
    mDesc = AccelerationStructureDesc();
    mCompacted = false;
}

bool AccelerationStructure::computeBuildMemorySize(const AccelerationStructureDesc& desc, uint64_t& buildSize,
                                                   uint64_t& scratchSize)
{
    // Zeroed before validation, so the outputs are defined even when the result is false. Buffers
    // may still be null at this point.
    buildSize = scratchSize = 0;
    return desc.valid(true, false);
}

// A zero count skips its array, which may then be null. Otherwise every slot must be filled, and
// the message names the first bad one, counted from 0.
bool GlobalBindingSetDesc::valid(bool report) const
{
    auto fail = [&](const char* message) {
        if (report)
            RUX_ERROR(message);
        return false;
    };
    auto failSlot = [&](const char* format, uint32_t slot) {
        if (report)
            RUX_ERRORF(format, (int)slot);
        return false;
    };
    if (accelerationStructureCount) {
        if (!accelerationStructures)
            return fail("acceleration structure count is > 0 but no binding array was provided");
        for (uint32_t i = 0; i < accelerationStructureCount; ++i) {
            const AccelerationStructure* a = accelerationStructures[i];
            if (!a || !a->valid(false))
                return failSlot("acceleration structure at binding slot #%d is invalid", i);
            // Bottom-level structures are exempt, since their own descriptor check refuses the
            // global flag.
            if (a->getDesc().type == ACCELERATION_STRUCTURE_TOP && !a->getDesc().global)
                return failSlot("top level acceleration structure at binding slot #%d is not global", i);
        }
    }
    if (bufferCount) {
        if (!buffers)
            return fail("buffer count is > 0 but no binding array was provided");
        for (uint32_t i = 0; i < bufferCount; ++i) {
            const Buffer* b = buffers[i];
            // The null test must come first, as the slot is dereferenced right after it.
            if (!b || !b->valid(false))
                return failSlot("buffer at binding slot #%d is invalid", i);
            if (!b->getDesc().global)
                return failSlot("buffer at binding slot #%d is not global", i);
        }
    }
    if (textureCount) {
        if (!textures)
            return fail("texture count is > 0 but no binding array was provided");
        for (uint32_t i = 0; i < textureCount; ++i) {
            const Texture* t = textures[i];
            if (!t || !t->valid(false))
                return failSlot("texture at binding slot #%d is invalid", i);
            if (!t->getDesc().global)
                return failSlot("texture at binding slot #%d is not global", i);
        }
    }
    return true;
}

// Nothing is kept from the descriptor. A rejected one logs the specific reason, then the general
// message.
bool GlobalBindingSet::create(const GlobalBindingSetDesc& desc)
{
    if (!desc.valid(true)) {
        RUX_ERROR("invalid GlobalBindingSetDesc");
        return false;
    }
    return true;
}

} // namespace rux
