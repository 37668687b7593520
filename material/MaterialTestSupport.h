/*
 * Supplies tests with field data and with recorders for events and log text, each working for as
 * long as an object is in scope. TestDataClasses registers factories, and a subroutine allocated
 * after that gets an AllFieldsData or a TextureSlotData for its layers. EventCapture and LogLines
 * start recording when constructed, so they belong after the setup and before the calls being
 * checked. The factories and the event hook are shared by the whole process, which is why the
 * destructors take them out again.
 */
#pragma once

// Test-only subroutine data: one field of each kind, plugged into every class of the
// registry while a `TestDataClasses` lives; and a capture of posted material events.

#include "core/Log.h"
#include "gui/GradientData.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MatFieldTransform.h"
#include "material/MaterialEvents.h"
#include "material/MaterialSubroutine.h"

#include <string>
#include <vector>

namespace qorv::testing {

class AllFieldsData : public MaterialSubroutineData {
public:
    explicit AllFieldsData(MaterialSubroutine* owner) : MaterialSubroutineData(owner)
    {
        // Static, so the list and its closing null outlive the constructor along with the field
        // that was given it.
        static const char* const channels[] = {"R", "G", "B", "A", nullptr};
        addField(new MatFieldFloat("Scale", scale, "t_scale", 0, 1, 3), true, false, true, false, true);
        addField(new MatFieldFloat("Metalness", metalness, "t_metal", 0, 1, 1), true, false, true, false, true);
        // The one field here that passes false as the last flag.
        addField(new MatFieldFloat("Global", global, "t_global", 0, 1, 1), true, false, true, false, false);
        addField(new MatFieldBool("Invert;roughness", invert, "t_invert"), true, false, true, false, true);
        addField(new MatFieldEnum("Channel", channel, channels, "t_channel"), true, false, true, false, true);
        addField(new MatFieldInt("Count", count, "t_count", 0, 10), true, false, true, false, true);
        addField(new MatFieldColor("Color", color, "t_color", 2), true, false, true, false, true);
        addField(new MatFieldGradient("Ramp", ramp, &rampAlpha, "t_ramp"), true, false, true, false, true);
        // Mask holds a single texture and Map a texture set. Tests fetch them by these names and
        // cast to the matching field type, so name and type must change together.
        addField(new MatFieldTexture("Mask", mask, "t_mask", rux::TextureDesc(), 0, false), true, false, true, false,
                 true);
        addField(new MatFieldTextures("Map", map, "t_map", rux::TextureDesc(), 0, false), true, false, true, false,
                 true);
        addField(new MatFieldTransform("Projection", position, rotation, scale3, nullptr), true, false, true, false,
                 true);
    }
    // The gradient's slider touches the gradient when it dies: fields go first.
    ~AllFieldsData() override { fields.clear(); }
    float scale = 0.5f;
    float metalness = 1.0f;
    float global = 0.25f;
    bool invert = false;
    int channel = 0;
    int count = 3;
    float color[3] = {1, 0.5f, 0.25f};
    GradientData ramp, rampAlpha;
    SmartReference<TextureResource> mask;
    SmartReference<TextureResourceSet> map;
    float position[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};
    float scale3[3] = {1, 1, 1};
};

// The texture class's fields that the material reads.
class TextureSlotData : public MaterialSubroutineData {
public:
    explicit TextureSlotData(MaterialSubroutine* owner) : MaterialSubroutineData(owner)
    {
        static const char* const uvs[] = {"UV 1", "UV 2", nullptr};
        addField(new MatFieldFloat("Texture Tiling", tiling, "t", 0, 10, 1), true, false, true, false, true);
        addField(new MatFieldFloat("Tile U", tileU, "t", 0, 10, 1), true, false, true, false, true);
        addField(new MatFieldFloat("Tile V", tileV, "t", 0, 10, 1), true, false, true, false, true);
        addField(new MatFieldFloat("Offset U", offsetU, "t", -1, 1, 1), true, false, true, false, true);
        addField(new MatFieldFloat("Offset V", offsetV, "t", -1, 1, 1), true, false, true, false, true);
        addField(new MatFieldEnum("UV", uv, uvs, "t"), true, false, true, false, true);
        addField(new MatFieldTransform("Transform", position, rotation, scale, nullptr), true, false, true, false,
                 true);
    }
    // Position and rotation differ on each axis, so mixed-up axes or a swap of the two show in a
    // test.
    float position[3] = {1, 2, 3}, rotation[3] = {10, 20, 30}, scale[3] = {1, 1, 1};
    float tiling = 1, tileU = 1, tileV = 1, offsetU = 0, offsetV = 0;
    int uv = 0;
};

// Plugs the test data into every registered class while it lives.
class TestDataClasses {
public:
    TestDataClasses()
    {
        for (const auto& row : MaterialSubroutine::ClassNames)
            for (const char* name : row)
                if (name)
                    MaterialSubroutine::registerDataClass(name, [](MaterialSubroutine& s, bool) {
                        return SmartReference<MaterialSubroutineData>(new AllFieldsData(&s));
                    });
        // These registrations come after the loop, so for a name that is also in the table the
        // texture data is registered last.
        for (const char* name : {"SRTextureUv", "SRTextureUdim", "SRTextureTriplanar"})
            MaterialSubroutine::registerDataClass(name, [](MaterialSubroutine& s, bool) {
                return SmartReference<MaterialSubroutineData>(new TextureSlotData(&s));
            });
    }
    // Unregisters by name. With two of these alive at once, the first to go would take the
    // factories away from the other.
    ~TestDataClasses()
    {
        for (const auto& row : MaterialSubroutine::ClassNames)
            for (const char* name : row)
                if (name)
                    MaterialSubroutine::unregisterDataClass(name);
    }
};

// Material events posted while it lives.
class EventCapture {
public:
    EventCapture()
    {
        // The hook keeps a pointer to this object, so the capture must stay where it was built and
        // must not be copied. There is one hook for the process: a second capture replaces the
        // first.
        MaterialEvents::post = [this](const SmartReference<Event>& e) { events.push_back(e); };
    }
    // Clears the hook and does not put back one that was set earlier.
    ~EventCapture() { MaterialEvents::post = nullptr; }
    // Returns the change events in posting order and leaves out other kinds, so an index here need
    // not match one in events. Two changes and a finalize give two entries here and three there.
    // The pointers stay valid as long as events holds the references.
    std::vector<EventMaterialChange*> changes() const
    {
        std::vector<EventMaterialChange*> out;
        for (const auto& e : events)
            if (auto* c = dynamic_cast<EventMaterialChange*>(e.get()))
                out.push_back(c);
        return out;
    }
    std::vector<SmartReference<Event>> events;
};

// Log text written while it lives (warnings included).
class LogLines {
public:
    // Remembers the buffer length as an offset. Both log calls must pass the same flag, or the
    // offset would not fit the text read later.
    LogLines() : mStart(Log::getBufferLength(false)) {}
    std::string text() const
    {
        std::string all;
        Log::getBuffer(all, false);
        // With a start of 100 and a buffer of 130 characters, the last 30 are returned. If the
        // buffer has become shorter than the start, all of it is returned, since substr would
        // throw.
        return mStart <= all.size() ? all.substr(mStart) : all;
    }
    size_t count(const std::string& s) const
    {
        const std::string t = text();
        size_t n = 0;
        // Moves on by one character after a hit, so overlapping matches count too.
        for (size_t at = t.find(s); at != std::string::npos; at = t.find(s, at + 1))
            ++n;
        return n;
    }

private:
    uint32_t mStart;
};

}  // namespace qorv::testing
