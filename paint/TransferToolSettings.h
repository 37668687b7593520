#pragma once
// What the user sets for the two transfer tools beside their brushes: how far the smudge
// drags paint and what it may smear across, which layers both take their paint from,
// and whether the clone's source returns to the picked point after each stroke. The
// program has one smudge and one clone stamp, so each record is shared: the tools read
// it and their editors bind its fields.
//
// Main thread.

#include <cstdint>
#include <functional>

namespace qorv {

// Where a transfer tool samples the paint it moves.
enum TransferSelectFrom : int32_t {
    SelectFromCurrentLayer = 0,  // the painted layer alone
    SelectFromAllLayers = 1,     // everything up to and including the painted layer
};

// What one smudge stroke may smear across.
enum SmudgeOverMode : int32_t {
    SmudgeOverAllMeshes = 0,
    SmudgeOverContiguousMesh = 1,
    SmudgeOverUVIsland = 2,
};

struct TransferToolSettings {
    int32_t selectFrom = SelectFromAllLayers;
};

struct SmudgeToolSettings : TransferToolSettings {
    float smudgeDistance = 0.5f;  // 0 to 1
    int32_t smudgeOver = SmudgeOverContiguousMesh;

    static SmudgeToolSettings& shared();
};

struct CloneStampToolSettings : TransferToolSettings {
    // "Reset Position": each stroke starts from the picked point, not from where the last
    // one left the source. The clone stamp tool (a library above this one) holds it and
    // hooks its getter and setter in here for the editor's check box; without the hook
    // (no tool linked) the record holds it.
    bool resetPosition() const;
    void setResetPosition(bool on);
    static void hookResetPosition(std::function<bool()> get, std::function<void(bool)> set);

    static CloneStampToolSettings& shared();

private:
    bool mResetPosition = false;
};

}  // namespace qorv
