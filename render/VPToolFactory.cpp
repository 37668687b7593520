/*
 * Maps four-letter tool codes to functions that create the tools, and turns hotkey presses into
 * the code of the tool to switch to. Creation and lookup go through one shared table, which starts
 * with the render modes and grows by registration, so a type must be registered before it is asked
 * for. The hotkey path never touches that table: it returns a code, and the caller's predicate
 * decides which codes qualify.
 */
#include "render/ToolState.h"
#include "render/VPToolRenderMode.h"

#include "app/Input.h"
#include "app/KeyBind.h"
#include "core/Log.h"

#include <array>
#include <initializer_list>

namespace qorv {

namespace {

// Reads exactly the first four characters of each name, so a name must have at least four; the
// order given is kept.
std::vector<uint32_t> toolCodeList(std::initializer_list<const char*> names)
{
    std::vector<uint32_t> codes;
    for (const char* name : names)
        codes.push_back(makeToolCode(name[0], name[1], name[2], name[3]));
    return codes;
}

template <class Tool>
VPTool* makeRenderModeTool()
{
    return new Tool();
}

// The makers by type code. The render modes live here; the libraries above register the
// rest at start-up.
std::map<uint32_t, VPTool::Maker>& toolMakers()
{
    // Built on the first call, so a registration that runs during static initialisation still
    // finds the table with its render modes in place.
    static std::map<uint32_t, VPTool::Maker> makers = {
        {VPToolRenderModeRaster::kType, &makeRenderModeTool<VPToolRenderModeRaster>},
        {VPToolRenderModeHybrid::kType, &makeRenderModeTool<VPToolRenderModeHybrid>},
        {VPToolRenderModeRT::kType, &makeRenderModeTool<VPToolRenderModeRT>},
    };
    return makers;
}

struct ToolHotkeyGroup {
    KeyBind bind;
    std::vector<uint32_t> codes;
};

// Each tool hotkey cycles through its codes. Examined in this order; the order only
// matters when two tool hotkeys are newly pressed in one frame.
const std::array<ToolHotkeyGroup, 16>& toolHotkeyGroups()
{
    static const std::array<ToolHotkeyGroup, 16> groups = {{
        {KeyBind("toolbar_tool_0"), toolCodeList({"SLCT"})},
        {KeyBind("toolbar_tool_1"), toolCodeList({"LPMS", "SASM", "LPME", "SASE"})},
        {KeyBind("toolbar_tool_2"), toolCodeList({"LPPL", "LAPL", "LPPS", "LAPS"})},
        {KeyBind("toolbar_tool_3"), toolCodeList({"LPFS", "LPUS", "LPCS", "BAKO", "LCON"})},
        {KeyBind("toolbar_tool_4"), toolCodeList({"BAKS"})},
        {KeyBind("toolbar_tool_5"), toolCodeList({"WAND"})},
        {KeyBind("toolbar_tool_6"), toolCodeList({"LPNT"})},
        {KeyBind("toolbar_tool_7"), toolCodeList({"CLST"})},
        {KeyBind("toolbar_tool_8"), toolCodeList({"FLFL"})},
        {KeyBind("toolbar_tool_9"), toolCodeList({"GRDT"})},
        {KeyBind("toolbar_tool_10"), toolCodeList({"PTRS", "TRSL"})},
        {KeyBind("toolbar_tool_11"), toolCodeList({"LPER", "PROT", "ROT8"})},
        {KeyBind("toolbar_tool_12"), toolCodeList({"PSCL", "SCLE"})},
        {KeyBind("toolbar_tool_13"), toolCodeList({"PFUL", "XFRM"})},
        {KeyBind("toolbar_tool_14"), toolCodeList({"DECL"})},
        {KeyBind("toolbar_tool_15"), toolCodeList({"SPTL"})},
    }};
    return groups;
}

// Picks the next offered code after the active one, wrapping to the start. In group 1 (LPMS, SASM,
// LPME, SASE) with the SA codes refused, LPMS leads to LPME and LPME back to LPMS. An active tool
// outside the group yields the first offered code; 0 means none is offered.
uint32_t nextOfferedToolInGroup(const std::vector<uint32_t>& codes, uint32_t active,
                                const Function<bool(uint32_t)>& offered)
{
    bool passed = false;
    for (uint32_t code : codes) {
        // Tested before the active code is marked as passed, so the active tool cannot follow
        // itself in this loop.
        if (passed && offered(code))
            return code;
        if (code == active)
            passed = true;
    }
    // May ask about a code a second time, so the predicate should give steady answers; it can also
    // return the active code when nothing else is offered.
    for (uint32_t code : codes)
        if (offered(code))
            return code;
    return 0;
}

}  // namespace

// Makes a new object on each call; an unknown code, or one whose maker is null, is logged and
// gives null.
VPTool* VPTool::allocByType(uint32_t typeCode)
{
    const auto found = toolMakers().find(typeCode);
    if (found != toolMakers().end() && found->second)
        return found->second();
    Log::error("VPToolType %c%c%c%c not accounted for in AllocByType", char(typeCode >> 24), char(typeCode >> 16),
               char(typeCode >> 8), char(typeCode));
    return nullptr;
}

// Replaces an earlier maker for the same code, the built-in render modes included; a null maker
// makes the type count as unknown.
void VPTool::registerType(uint32_t typeCode, Maker maker) { toolMakers()[typeCode] = maker; }

bool VPTool::knowsType(uint32_t typeCode)
{
    const auto found = toolMakers().find(typeCode);
    return found != toolMakers().end() && found->second;
}

uint32_t VPTool::checkToolShortcut(const Input& input, const Function<bool(uint32_t)>& offered,
                                   uint32_t activeType)
{
    uint32_t result = 0;
    for (const ToolHotkeyGroup& group : toolHotkeyGroups()) {
        if (result != 0)
            break;
        if (!input.hasNewShortcut(group.bind, false, false, true))
            continue;
        // Stays 0 when the pressed group has nothing on offer, and the search then goes on to the
        // later groups.
        result = nextOfferedToolInGroup(group.codes, activeType, offered);
    }
    return result;
}

const std::vector<uint32_t>& VPTool::getSortedRenderModes()
{
    static const std::vector<uint32_t> codes = toolCodeList({"RMRa", "RMHy", "RMRT"});
    return codes;
}

const std::vector<uint32_t>& VPTool::getSortedPaintSelectionTools()
{
    static const std::vector<uint32_t> codes =
        toolCodeList({"LPMS", "LPME", "LPPL", "LPPS", "LPFS", "LPUS", "LPCS", "WAND"});
    return codes;
}

const std::vector<uint32_t>& VPTool::getSortedSceneSelectionTools()
{
    static const std::vector<uint32_t> codes = toolCodeList({"SASM", "SASE", "LAPL", "LAPS"});
    return codes;
}

const std::vector<uint32_t>& VPTool::getSortedSceneTransformTools()
{
    static const std::vector<uint32_t> codes = toolCodeList({"SLCT", "TRSL", "ROT8", "SCLE", "XFRM"});
    return codes;
}

// Hotkeys 10 to 13 each hold one of these codes ahead of its scene counterpart, such as PTRS
// before TRSL, so when both are offered and neither is active, the projector tool wins.
const std::vector<uint32_t>& VPTool::getSortedProjectorTransformTools()
{
    static const std::vector<uint32_t> codes = toolCodeList({"PTRS", "PROT", "PSCL", "PFUL"});
    return codes;
}

}  // namespace qorv
