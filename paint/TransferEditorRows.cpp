/*
 * Builds list rows that edit an int32_t setting in place: the list works in positions, the setting
 * holds ids, and two callbacks translate between them.
 */
#include "paint/TransferEditorRows.h"

#include "gui/AutoWindow.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "paint/TransferToolSettings.h"

#include <vector>

namespace qorv {

ListBox* addTransferIdList(AutoWindow& window, const char* caption, const char* tooltip,
                           std::initializer_list<std::pair<const char*, int32_t>> items, int32_t& value)
{
    auto* list = window.emplaceElement<ListBox>(caption);
    if (tooltip)
        list->setTooltip(tooltip, false);
    std::vector<int32_t> ids;
    for (const auto& [text, id] : items) {
        list->addItem(text, uint64_t(id));
        ids.push_back(id);
    }
    // Both callbacks copy ids, since the local vector ends with this call, but refer to the
    // caller's value directly.
    list->trackLambda<int>(
        [&value, ids]() {
            for (size_t i = 0; i < ids.size(); ++i)
                if (ids[i] == value)
                    return int(i);
            // An id that isn't in the list shows as no selection, and value keeps it until an item
            // is chosen.
            return -1;
        },
        [&value, ids](int index) {
            // A list without a selection stores nothing.
            if (index >= 0 && size_t(index) < ids.size())
                value = ids[size_t(index)];
        });
    return list;
}

ListBox* addTransferSelectFrom(AutoWindow& window, int32_t& selectFrom)
{
    return addTransferIdList(window, "Select From: ", "painttool_select_from",
                             {{"Current Layer", SelectFromCurrentLayer}, {"All Layers", SelectFromAllLayers}},
                             selectFrom);
}

}  // namespace qorv
