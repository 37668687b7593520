#pragma once
// The list rows of the transfer tools' drawers: a captioned list whose items stand for
// the ids a tool setting stores. Main thread.

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace qorv {

class AutoWindow;
class ListBox;

// Shows the item of `value`'s id and stores the id of the item chosen, at once (a tool
// setting, not the brush: no write-back). `value` must outlive the list.
ListBox* addTransferIdList(AutoWindow& window, const char* caption, const char* tooltip,
                           std::initializer_list<std::pair<const char*, int32_t>> items, int32_t& value);

// "Select From: " with "Current Layer" and "All Layers".
ListBox* addTransferSelectFrom(AutoWindow& window, int32_t& selectFrom);

}  // namespace qorv
