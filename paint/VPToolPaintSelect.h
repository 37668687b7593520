#pragma once

// The texture-painting tools as the tool factory, the tool bar and the hotkey groups know
// them until painting lands: each has its type code, its name and its settings record,
// and does nothing in a viewport yet. The selection tools share the selection record;
// the marquee, ellipse, polygon and lasso select on the 3D view and add viewport
// shadowing to it.
//
// Main thread only.

#include "render/ToolState.h"

#include <cstdint>

namespace qorv {

class VPToolPaintSelect : public VPTool {
public:
    struct SelectionSettings : Settings {
        float backfaceFalloff = 0.0f;
        float backfaceCulling = 180.0f;  // degrees
        bool useNormalMapForCulling = false;
        int32_t feather = 0;
        bool antiAliased = true;
    };

    VPToolPaintSelect(uint32_t typeCode, const char* name) : VPTool(typeCode, name) {}
    void loadSettings() override { _loadSettings<SelectionSettings>(); }
};

class VPToolPaintSelect3D : public VPToolPaintSelect {
public:
    struct ThreeDSelectionSettings : SelectionSettings {
        bool viewportShadowing = true;
    };

    VPToolPaintSelect3D(uint32_t typeCode, const char* name) : VPToolPaintSelect(typeCode, name) {}
    void loadSettings() override { _loadSettings<ThreeDSelectionSettings>(); }
};

class VPToolPaintSelectMarquee : public VPToolPaintSelect3D {
public:
    static constexpr uint32_t kType = makeToolCode('L', 'P', 'M', 'S');
    VPToolPaintSelectMarquee() : VPToolPaintSelect3D(kType, "Marquee Select") {}
    bool isEllipse() const { return mEllipse; }

protected:
    VPToolPaintSelectMarquee(uint32_t typeCode, const char* name) : VPToolPaintSelect3D(typeCode, name) {}
    bool mEllipse = false;
};

class VPToolPaintSelectEllipse : public VPToolPaintSelectMarquee {
public:
    static constexpr uint32_t kType = makeToolCode('L', 'P', 'M', 'E');
    VPToolPaintSelectEllipse() : VPToolPaintSelectMarquee(kType, "Ellipse Select") { mEllipse = true; }
};

class VPToolPaintSelectPoly : public VPToolPaintSelect3D {
public:
    static constexpr uint32_t kType = makeToolCode('L', 'P', 'P', 'S');
    VPToolPaintSelectPoly() : VPToolPaintSelect3D(kType, "Polygon Select") {}
};

class VPToolPaintSelectLasso : public VPToolPaintSelect3D {
public:
    static constexpr uint32_t kType = makeToolCode('L', 'P', 'P', 'L');
    VPToolPaintSelectLasso() : VPToolPaintSelect3D(kType, "Lasso Select") {}
};

class VPToolPaintSelectFace : public VPToolPaintSelect {
public:
    static constexpr uint32_t kType = makeToolCode('L', 'P', 'F', 'S');
    VPToolPaintSelectFace() : VPToolPaintSelect(kType, "Face Select") {}
};

class VPToolPaintSelectUVIsland : public VPToolPaintSelect {
public:
    static constexpr uint32_t kType = makeToolCode('L', 'P', 'U', 'S');
    VPToolPaintSelectUVIsland() : VPToolPaintSelect(kType, "UV Island Select") {}
};

class VPToolPaintSelectChunk : public VPToolPaintSelect {
public:
    static constexpr uint32_t kType = makeToolCode('L', 'P', 'C', 'S');
    VPToolPaintSelectChunk() : VPToolPaintSelect(kType, "Mesh Select") {}
};

class VPToolPaintWand : public VPToolPaintSelect {
public:
    static constexpr uint32_t kType = makeToolCode('W', 'A', 'N', 'D');
    VPToolPaintWand() : VPToolPaintSelect(kType, "Wand") {}
};

// Made by the factory without a decal to place.
class VPToolDecal : public VPTool {
public:
    static constexpr uint32_t kType = makeToolCode('D', 'E', 'C', 'L');
    VPToolDecal() : VPTool(kType, "Decal") {}
};

// Registers the nine codes above with the tool factory.
void registerPaintTools();

}  // namespace qorv
