/*
 * Profiler result trees are merged into rows that live in one flat map, with parent and child
 * links held as path keys rather than pointers. setPerfData walks a tree and adds a sample to each
 * group's row under the current slot; cells, root text and statistics are then read for whichever
 * slot is current. The outline's queries hand out entries that carry a raw pointer to a row, which
 * works because map nodes stay put while others are inserted. Drawn cells and copied text share
 * cellText, so both show the same values.
 */
#include "shell/ProfilerTable.h"

#include "app/WindowSystem.h"
#include "gui/ContextMenu.h"
#include "rux/src/Render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qorv {

namespace {

// The format must take exactly two doubles. Text beyond 127 characters is cut off by snprintf.
std::string format(const char* fmt, double a, double b)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, fmt, a, b);
    return buffer;
}

}  // namespace

// ---- Dataset ----

void Dataset::add(float value)
{
    values.push_back(value);
    update();
}

void Dataset::update()
{
    const size_t n = values.size();
    if (n == 0)
        return;
    // Sorting in place gives up the order of arrival, and the indexed statistics below depend on
    // it.
    std::sort(values.begin(), values.end());
    // With an even count this takes the upper of the two middle values, not their average: 1, 2,
    // 3, 4 gives 3.
    median = values[n / 2];
    // Up to four values leave the quartiles as they were, at zero for a new Dataset. Five sorted
    // values use indexes 1 and 3, so 1 to 5 gives 2 and 4.
    if (n > 4) {
        firstQuartile = values[n / 4];
        thirdQuartile = values[3 * n / 4];
    }
    min = values.front();
    max = values.back();
    double sum = 0.0;
    for (float v : values)
        sum += v;
    mean = float(sum / double(n));
    double squares = 0.0;
    for (float v : values)
        squares += double(mean - v) * double(mean - v);
    // Divides by n, not n - 1: the spread of exactly these samples. One sample gives 0.
    const double variance = squares / double(n);
    stdDev = variance > 0.0 ? float(std::sqrt(variance)) : 0.0f;
}

// ---- Table ----

ProfilerTable::ProfilerTable()
    : ProfilerTable(rux::Render::getInitialized() && rux::Render::getContext().timestampQueries)
{
}

ProfilerTable::ProfilerTable(bool gpuTiming) : mGpuTiming(gpuTiming)
{
    renameEnabled = false;
    showLockColumn = showVisibilityColumn = false;
    showHeader = true;
    columns[0].minWidth = 128;
    // The order must match ColumnIndex, since those values index the columns vector directly, with
    // the name at 0.
    const struct {
        const char* name;
        int32_t width;
    } extra[] = {{"GPU Time", 96}, {"CPU Time", 96}, {"Count", 36}, {"Best", 54}};
    for (const auto& e : extra) {
        Column c;
        c.name = e.name;
        c.minWidth = e.width;
        c.weight = 0.1f;
        columns.push_back(c);
    }
    // Hidden instead of left out, so the later columns keep their indexes with and without GPU
    // timing.
    columns[ColumnGpu].hidden = !mGpuTiming;
    // An empty tree named "Root": the row exists, but a result only counts once
    // setPerfData brings one (a zero sample would be every table's minimum).
    GroupMeta& root = mRows[kRootKey];
    root.key = kRootKey;
    root.name = "Root";
}

ProfilerTable::GroupMeta* ProfilerTable::findRow(const std::string& key)
{
    auto it = mRows.find(key);
    return it == mRows.end() ? nullptr : &it->second;
}

void ProfilerTable::setPerfData(Profiler::Group root)
{
    // Creates the root again if fullClear removed it, so results can be added at any time.
    GroupMeta& row = mRows[kRootKey];
    row.key = kRootKey;
    row.name = root.name;
    addGroup(row, root);
}

// Adds one sample for this group, then descends. The row reference stays valid while mRows[key]
// inserts children, because std::map does not move its nodes. Rows absent from this result keep
// their earlier samples, and siblings of the same name share a row, which then gets one sample
// from each.
void ProfilerTable::addGroup(GroupMeta& row, const Profiler::Group& group)
{
    row.cpu[mSlot].add(float(group.cpuTime));
    row.gpu[mSlot].add(float(group.gpuTime));
    for (const Profiler::Group& child : group.children) {
        const std::string key = row.key + ":" + child.name;
        // A key is linked only once, so repeated results keep the children in the order they were
        // first seen.
        if (std::find(row.children.begin(), row.children.end(), key) == row.children.end())
            row.children.push_back(key);
        GroupMeta& c = mRows[key];
        c.parent = row.key;
        c.key = key;
        c.name = child.name;
        addGroup(c, child);
    }
}

void ProfilerTable::setSlot(int32_t slot, const char* name)
{
    // A null or empty name keeps the name the slot already has; setSlotName is the way to remove
    // one.
    mSlot = slot;
    if (name && name[0])
        mSlotNames[slot] = name;
}

void ProfilerTable::setSlotName(int32_t slot, const char* name) { mSlotNames[slot] = name ? name : ""; }

void ProfilerTable::clearSamples()
{
    for (auto& [key, row] : mRows) {
        row.cpu.clear();
        row.gpu.clear();
    }
}

// Takes the root as well, so getRoot fails until the next setPerfData. Entries handed out earlier
// point at erased rows and must not be used again. The current slot and the slot names stay.
void ProfilerTable::fullClear() { mRows.clear(); }

// Returns a copy of the root's samples for the current slot, from the GPU times if they are
// measured and else the CPU times. A slot without results gives an empty Dataset.
Dataset ProfilerTable::getFrameStats() const
{
    auto it = mRows.find(kRootKey);
    if (it == mRows.end())
        return Dataset();
    const auto& slots = mGpuTiming ? it->second.gpu : it->second.cpu;
    auto s = slots.find(mSlot);
    return s == slots.end() ? Dataset() : s->second;
}

// ---- Outline queries ----

ProfilerTable::Entry ProfilerTable::entryFor(GroupMeta& row)
{
    Entry e;
    // Borrows the row's string: the pointer holds only until the row is renamed or erased.
    e.text = row.name.c_str();
    e.userData = reinterpret_cast<uintptr_t>(&row);
    e.childCount = unsigned(row.children.size());
    e.collapsed = !row.expanded;
    e.marked = row.flag;
    return e;
}

bool ProfilerTable::getRoot(Entry& root)
{
    GroupMeta* row = findRow(kRootKey);
    if (!row)
        return false;
    root = entryFor(*row);
    // The root's own expanded flag starts false, so it is overridden here to keep the first level
    // visible.
    root.collapsed = false;
    auto name = mSlotNames.find(mSlot);
    if (name != mSlotNames.end() && !name->second.empty()) {
        // An entry holds only a char pointer, so the joined text needs a member to live in.
        // "Frame" in a slot named "fast" gives "Frame--fast", and the next call may overwrite it.
        mRootText = row->name + "--" + name->second;
        root.text = mRootText.c_str();
    }
    return true;
}

bool ProfilerTable::getChild(const Entry& parent, unsigned index, Entry& child)
{
    GroupMeta* row = reinterpret_cast<GroupMeta*>(uintptr_t(parent.userData));
    if (!row || index >= row->children.size())
        return false;
    GroupMeta* c = findRow(row->children[index]);
    if (!c)
        return false;
    child = entryFor(*c);
    return true;
}

bool ProfilerTable::getParent(const Entry& entry, Entry& parent)
{
    GroupMeta* row = reinterpret_cast<GroupMeta*>(uintptr_t(entry.userData));
    if (row && !row->parent.empty())
        if (GroupMeta* p = findRow(row->parent))
            parent = entryFor(*p);
    // Rows are not moved or navigated up: the table reports no parent.
    return false;
}

void ProfilerTable::setCollapsed(const Entry& entry, bool collapsed)
{
    if (GroupMeta* row = reinterpret_cast<GroupMeta*>(uintptr_t(entry.userData)))
        row->expanded = !collapsed;
}

std::string ProfilerTable::cellText(GroupMeta& row, int column)
{
    const auto slotText = [&](const std::map<int32_t, Dataset>& slots) -> std::string {
        auto s = slots.find(mSlot);
        if (s == slots.end() || s->second.values.empty())
            return "-";
        // Times are stored in seconds and shown in milliseconds: a median of 0.002 and a minimum
        // of 0.001 give "2.0 ( 1.00 )".
        return format("%.01f ( %.02f )", double(s->second.median) * 1000.0, double(s->second.min) * 1000.0);
    };
    switch (column) {
    case ColumnName:
        return row.name;
    case ColumnGpu:
        return slotText(row.gpu);
    case ColumnCpu:
        return slotText(row.cpu);
    case ColumnCount: {
        // CPU samples serve as the count in both modes, since addGroup adds a CPU and a GPU sample
        // together.
        auto s = row.cpu.find(mSlot);
        if (s == row.cpu.end() || s->second.values.empty())
            return "-";
        return std::to_string(s->second.values.size());
    }
    case ColumnBest: {
        const auto& slots = mGpuTiming ? row.gpu : row.cpu;
        int32_t bestSlot = 0;
        bool found = false;
        float best = 0.0f;
        // The current slot is tried first and the loop replaces it only with a strictly smaller
        // time, so a tie goes to the current slot. Minimums of zero or less are skipped, or a slot
        // without a real time would win. With 4 ms in slot 0 and 2 ms in slot 1, the cell reads
        // "2.00 (Slot 1)", and "2.00 (Slot 1*)" once slot 1 is current.
        auto current = slots.find(mSlot);
        if (current != slots.end() && !current->second.values.empty() && current->second.min > 0.0f)
            best = current->second.min, bestSlot = mSlot, found = true;
        for (const auto& [slot, data] : slots) {
            if (data.values.empty() || data.min <= 0.0f)
                continue;
            if (!found || data.min < best)
                best = data.min, bestSlot = slot, found = true;
        }
        if (!found)
            return "-";
        char buffer[256];
        const char* star = bestSlot == mSlot ? "*" : "";
        auto name = mSlotNames.find(bestSlot);
        if (name != mSlotNames.end() && !name->second.empty())
            std::snprintf(buffer, sizeof buffer, "%.02f (%s%s)", double(best) * 1000.0, name->second.c_str(), star);
        else
            std::snprintf(buffer, sizeof buffer, "%.02f (Slot %i%s)", double(best) * 1000.0, int(bestSlot), star);
        return buffer;
    }
    default:
        return "";
    }
}

bool ProfilerTable::getCell(const Entry& entry, CellData& cell, int column, bool, bool)
{
    GroupMeta* row = reinterpret_cast<GroupMeta*>(uintptr_t(entry.userData));
    if (!row)
        return false;
    cell.kind = CellNone;
    // The entry's text comes first because the root's entry carries the slot name, which row.name
    // lacks.
    cell.text = column == ColumnName && entry.text ? entry.text : cellText(*row, column);
    return true;
}

// ---- Text ----

int ProfilerTable::getVisibleColumnCount() const
{
    const float w = getBounds().getWidth();
    if (mGpuTiming)
        return w >= 532.0f ? 4 : 3;
    return w >= 500.0f ? 3 : 2;
}

std::vector<int> ProfilerTable::textColumns() const
{
    std::vector<int> cols{ColumnName};
    const int n = getVisibleColumnCount();
    // The limit n counts value columns while cols already holds the name, hence <= n. Without GPU
    // timing a width of 500 gives CPU, Count and Best; 499 stops after Count.
    for (int c = mGpuTiming ? ColumnGpu : ColumnCpu; c <= ColumnBest && int(cols.size()) <= n; ++c)
        cols.push_back(c);
    return cols;
}

void ProfilerTable::appendRows(GroupMeta& row, const std::vector<int>& cols, std::string& out)
{
    for (size_t i = 0; i < cols.size(); ++i) {
        if (i)
            out += "\t";
        if (cols[i] == ColumnName && row.key == kRootKey) {
            Entry root;
            getRoot(root);
            out += root.text ? root.text : "";
        } else {
            out += cols[i] < 0 ? row.name : cellText(row, cols[i]);
        }
    }
    out += "\n";
    // A collapsed row is written but its children are not. The root is exempt, matching getRoot.
    if (!row.expanded && row.key != kRootKey)
        return;
    for (const std::string& key : row.children)
        if (GroupMeta* c = findRow(key))
            appendRows(*c, cols, out);
}

std::string ProfilerTable::getTextRepresentation()
{
    GroupMeta* root = findRow(kRootKey);
    if (!root)
        return std::string();
    const std::vector<int> cols = textColumns();
    std::string out;
    for (size_t i = 0; i < cols.size(); ++i) {
        if (i)
            out += "\t";
        out += columns[size_t(cols[i])].name;
    }
    out += "\n";
    appendRows(*root, cols, out);
    return out;
}

std::string ProfilerTable::getColumnAsText(int column)
{
    GroupMeta* root = findRow(kRootKey);
    if (!root)
        return std::string();
    std::string out;
    // A single column is copied without a header line. Any negative column becomes the name
    // column.
    appendRows(*root, {column < 0 ? ColumnName : column}, out);
    return out;
}

ContextMenu* ProfilerTable::createContextMenu(float x, float y, const Input&)
{
    makeLocalSpace(x, y);
    ContextMenu* menu = new ContextMenu();
    // The callbacks hold a counted reference, so the table outlives a menu that is still open.
    // This needs a table that is owned by references, not one on the stack.
    SmartReference<ProfilerTable> self(this);
    ControlCallback copyAll;
    copyAll = [self]() {
        self->mCopying = true;
        WindowSystem::copyToClipboard(self->getTextRepresentation().c_str());
        self->mCopying = false;
    };
    menu->addItem("Copy All Text", copyAll);
    // The column under the pointer: take widths off x from the left until it is spent.
    int column = -1;
    float rest = x;
    // With widths 128, 0 and 96, x = 130 leaves 2 after the name, passes the zero-width column and
    // stops at index 2. An x of zero or less leaves -1, and an x past the right edge ends on the
    // last column.
    for (size_t i = 0; i < columns.size() && rest > 0.0f; ++i) {
        rest -= float(columns[i].width);
        column = int(i);
    }
    const std::string name = column >= 0 ? columns[size_t(column)].name : std::string();
    ControlCallback copyColumn;
    // The index is captured by value when the menu is made, so resizing columns later does not
    // change what is copied.
    copyColumn = [self, column]() {
        self->mCopying = true;
        WindowSystem::copyToClipboard(self->getColumnAsText(column).c_str());
        self->mCopying = false;
    };
    menu->addItem("Copy Column \"" + name + "\"", copyColumn);
    return menu;
}

}  // namespace qorv
