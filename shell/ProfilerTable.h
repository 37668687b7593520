#pragma once

// A tree table of profiler results for comparing runs. Every setPerfData adds one result
// tree to the current slot (a numbered variant being measured); per group and slot the
// table keeps every CPU and GPU time and shows the median with the minimum, the sample
// count and the fastest slot. Rows are keyed by their path ("_ROOT", "_ROOT:name", ...),
// so the same group name under two parents gives two rows. Main thread only.

#include "app/Profiler.h"
#include "gui/Outline.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qorv {

// The samples of one group in one slot and their statistics (seconds).
struct Dataset {
    std::vector<float> values;
    float min = 0.0f, max = 0.0f, mean = 0.0f, stdDev = 0.0f, median = 0.0f, firstQuartile = 0.0f, thirdQuartile = 0.0f;

    // Appends and recomputes.
    void add(float value);
    // Sorts the values and recomputes every statistic; an empty list changes nothing.
    void update();
};

class ProfilerTable : public Outline {
public:
    struct GroupMeta {
        bool expanded = false;
        bool flag = false;
        std::string key;
        std::map<int32_t, Dataset> gpu;
        std::map<int32_t, Dataset> cpu;
        std::string name;
        std::vector<std::string> children;
        std::string parent;
    };

    enum ColumnIndex { ColumnName = 0, ColumnGpu = 1, ColumnCpu = 2, ColumnCount = 3, ColumnBest = 4 };
    static constexpr const char* kRootKey = "_ROOT";

    // gpuTiming: the device measures GPU time (the "GPU Time" column is hidden without).
    explicit ProfilerTable(bool gpuTiming);
    // Asks the running device whether it has timestamp queries.
    ProfilerTable();

    void setPerfData(Profiler::Group root);
    void setSlot(int32_t slot, const char* name);
    void setSlotName(int32_t slot, const char* name);
    int32_t getSlot() const { return mSlot; }
    // Empties every row's samples, keeping the rows. (Control::clear removes children.)
    void clearSamples();
    void fullClear();
    Dataset getFrameStats() const;
    std::string getTextRepresentation();
    // column -1: the names.
    std::string getColumnAsText(int column);
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;
    // Value columns shown in the text forms for the table's width.
    int getVisibleColumnCount() const;
    bool isCopying() const { return mCopying; }
    GroupMeta* findRow(const std::string& key);

    bool getRoot(Entry& root) override;
    bool getChild(const Entry& parent, unsigned index, Entry& child) override;
    bool getParent(const Entry& entry, Entry& parent) override;
    bool addChild(const Entry&, const Entry&, unsigned) override { return false; }
    bool getCell(const Entry& entry, CellData& cell, int column, bool hover, bool pressed) override;
    bool getSelected(Entry&, unsigned) override { return false; }
    unsigned getSelectedCount() override { return 1; }
    void select(const Entry&, bool, bool) override {}
    void deselect(const Entry&) override {}
    void deselectAll() override {}
    void setCollapsed(const Entry& entry, bool collapsed) override;
    void setLocked(const Entry&, bool) override {}
    void setVisible(const Entry&, bool) override {}

private:
    void addGroup(GroupMeta& row, const Profiler::Group& group);
    Entry entryFor(GroupMeta& row);
    std::string cellText(GroupMeta& row, int column);
    // The columns the text forms show, in order.
    std::vector<int> textColumns() const;
    void appendRows(GroupMeta& row, const std::vector<int>& cols, std::string& out);

    std::map<std::string, GroupMeta> mRows;
    std::map<int32_t, std::string> mSlotNames;
    bool mCopying = false;
    int32_t mSlot = 0;
    bool mGpuTiming = false;
    std::string mRootText;  // keeps the root's shown name alive between queries
};

}  // namespace qorv
