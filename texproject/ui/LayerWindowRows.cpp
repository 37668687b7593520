// The layer window's row list: which layers get a row and in which order, the one row
// kept per layer, the chins under expanded groups, and the placement of everything.
#include "gui/ScrollBox.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/ui/LayerPane.h"
#include "texproject/ui/LayerRowItem.h"
#include "texproject/ui/LayerWindow.h"

namespace qorv {

namespace {

// The depth of the row being collected; -1 outside a collection.
int32_t sRowIndent = -1;

// The lowest shown descendant of an expanded group, or null.
const Layer* rowListLowestDescendant(const Layer* group)
{
    // A closed or empty group answers null and so gets no chin: nothing of it is listed under its
    // own row.
    if (!group || group->colorChildren.empty() || !group->groupExpanded)
        return nullptr;
    const Layer* first = group->colorChildren.front().get();
    // colorChildren runs bottom to top, so the front child is the lowest, unless it is itself an
    // open group with contents. With Outer holding Inner holding Leaf, all open, the answer for
    // both groups is Leaf.
    if (first->isGroup() && !first->colorChildren.empty() && first->groupExpanded)
        return rowListLowestDescendant(first);
    return first;
}

// Reads the indent from sRowIndent as it stands, so the caller raises it before the first child
// and lowers it after the last.
void rowListAppend(Layer* layer, std::vector<LayerRowItem*>& rows)
{
    LayerRowItem* row = LayerWindow::getItemForLayer(layer);
    row->setIndentLevel(sRowIndent);
    rows.push_back(row);
}

}  // namespace

LayerWindow::ItemMap& LayerWindow::getItemList()
{
    // The map holds a reference to each row, which lets a row outlive the clearing of the pane and
    // of mRows in redoLayout.
    static ItemMap items;
    return items;
}

LayerRowItem* LayerWindow::getItemForLayer(Layer* layer)
{
    if (!layer)
        return nullptr;
    ItemMap& items = getItemList();
    auto found = items.find(layer);
    if (found == items.end())
        found = items.emplace(layer, SmartReference<LayerRowItem>(new LayerRowItem(layer))).first;
    return found->second.get();
}

// The caller appends a layer's row before calling this. An open group takes its row off again and
// puts it back after its children, so it ends above them: F below an open G holding A and B gives
// F, A, B, G. Raises and drops of sRowIndent are paired and no return falls between them, so it
// has its old value again on return.
void LayerWindow::collectRows(Layer* layer, std::vector<LayerRowItem*>& rows)
{
    if (!layer)
        return;
    bool carve = false;
    if (layer->isGroup() && !layer->isRoot() && layer->groupExpanded) {
        // While open, such a group adds no indent and its own row is not put back: the children
        // stand in its place, at its level.
        carve = layer->isCarveGroupRegularMask();
        SmartReference<LayerRowItem> own;
        if (!rows.empty() && rows.back()->getLayer() == layer) {
            own = rows.back();
            rows.pop_back();
        }
        if (!carve)
            ++sRowIndent;
        for (const SmartReference<Layer>& child : layer->colorChildren) {
            rowListAppend(child.get(), rows);
            collectRows(child.get(), rows);
        }
        if (!carve) {
            --sRowIndent;
            if (own)
                rows.push_back(own.get());
        }
    }
    const bool maskStack = layer->maskMode || layer->isGroup();
    // The second stack hangs on expand, not on groupExpanded. The layer's own row is already in
    // the list by now, so these rows land above it.
    if (!(layer->isRoot() || carve || layer->expand))
        return;
    const std::vector<SmartReference<Layer>>& stack = maskStack ? layer->maskChildren : layer->colorChildren;
    bool extra = false;
    if (maskStack) {
        if (layer->selectedCarveGroupRegularMask())
            return;
        if (carve) {
            const bool only = layer->colorChildren.size() == 1 && layer->colorChildren.front()->expand;
            if (!(layer->maskMode && only))
                return;
            extra = true;
        }
    }
    // A plain layer's colour stack goes one level deeper, a mask stack or a group's stack two, the
    // carve case three. Under a layer at indent 0 that is 1, 2 or 3.
    int32_t levels = 1;
    if (layer->maskMode || layer->isGroup())
        ++levels;
    if (extra)
        ++levels;
    // The root's own stack is its colour list whatever its flags.
    const std::vector<SmartReference<Layer>>& listed = layer->isRoot() ? layer->colorChildren : stack;
    if (layer->isRoot())
        levels = 1;
    sRowIndent += levels;
    for (const SmartReference<Layer>& child : listed) {
        rowListAppend(child.get(), rows);
        collectRows(child.get(), rows);
    }
    sRowIndent -= levels;
}

void LayerWindow::redoLayout()
{
    mLayerPane->clear();
    mRows.clear();
    LayerProject* project = LayerProject::selected;
    if (!project)
        return;
    ItemMap& items = getItemList();
    // Comes before the collection because the keys are bare addresses: a new layer at a dead one's
    // address would otherwise be handed the dead layer's row.
    for (auto it = items.begin(); it != items.end();) {
        if (!it->second->getLayer() || !it->second->getLayer()->getProject())
            it = items.erase(it);
        else
            ++it;
    }
    std::vector<LayerRowItem*> collected;
    // The root's own stack adds one level, so starting at -1 puts top-level rows at indent 0.
    sRowIndent = -1;
    collectRows(project->getRootLayer(), collected);
    LayerRowItem* previous = nullptr;
    for (LayerRowItem* row : collected) {
        // Kept rows still carry the neighbours and chins of the last layout, so each is reset
        // here. rowAbove starts as null and is filled in by the next pass, which leaves it null
        // for the top row.
        row->rowBelow = previous;
        if (previous)
            previous->rowAbove = row;
        row->rowAbove = nullptr;
        row->chinCarrier = nullptr;
        row->chins.clear();
        row->attachedControls.clear();
        mLayerPane->add(SmartReference<Control>(row));
        mRows.emplace_back(row);
        row->updateIcons();
        previous = row;
    }
    // Chins: walking down, every open group closes under its lowest shown descendant.
    std::vector<LayerRowItem*> open;
    // A stack suits nested groups: the innermost is on top and closes first. For Leaf, Inner,
    // Outer (bottom to top) both groups are pushed before Leaf is reached, and Leaf then gets
    // Inner's chin followed by Outer's.
    for (size_t i = mRows.size(); i-- > 0;) {
        LayerRowItem* row = mRows[i].get();
        const Layer* layer = row->getLayer();
        if (layer->isGroup() && !layer->colorChildren.empty() && layer->groupExpanded)
            open.push_back(row);
        while (!open.empty() && rowListLowestDescendant(open.back()->getLayer()) == layer) {
            SmartReference<Chin> chin(new Chin(open.back()));
            // The size is needed now, since setBounds adds up the chin heights before it places
            // any chin. The row keeps only a plain pointer; the pane's reference keeps the chin
            // alive until the next clear.
            chin->setBounds(GUIRect(0.0f, 0.0f, Chin::kWidth, Chin::kHeight));
            open.back()->chinCarrier = row;
            mLayerPane->add(chin);
            row->chins.push_back(chin.get());
            open.pop_back();
        }
    }
    setBounds(getBounds());
}

void LayerWindow::setBounds(const GUIRect& rect)
{
    const float w = rect.getWidth(), h = rect.getHeight();
    constexpr float padX = 3.0f, padY = 6.0f;
    if (getElementCount() == 1)
        if (SmartReference<Control> element = getElement(0))
            element->setBounds(GUIRect(padX, padY, w - padX, h));
    float barWidth = 0.0f, barHeight = 0.0f;
    bool sx = false, sy = false;
    mBottomBar->getDesiredSize(barWidth, barHeight, sx, sy);
    mBottomBar->setBounds(GUIRect(0.0f, 0.0f, w, barHeight));
    mScrollBox->setBounds(GUIRect(0.0f, 0.0f, w, std::max(0.0f, h - 93.0f - barHeight)));

    float paneHeight = 0.0f;
    for (const SmartReference<LayerRowItem>& row : mRows) {
        paneHeight += ROW_HEIGHT;
        for (const Chin* chin : row->chins)
            paneHeight += chin->getBounds().getHeight();
    }
    const float paneWidth = w - 19.0f;
    mPaneHeight = paneHeight;
    mLayerPane->setBounds(GUIRect(0.0f, 0.0f, paneWidth, paneHeight));

    AutoWindow::setBounds(rect);

    // The scroll box stretches the pane to its own height: rows start at the pane's top.
    float y = mLayerPane->getBounds().getHeight() - 1.0f;
    // From the top row down, y being the lower edge of what was placed last. The first row spans
    // from 30 to 1 below the pane's top.
    for (size_t i = mRows.size(); i-- > 0;) {
        LayerRowItem* row = mRows[i].get();
        y -= ROW_HEIGHT;
        // Counts the groups the row lies in as a colour child; the root, carve groups and a step
        // up from a mask child do not count. Leaf inside Inner inside Outer gives 2, hence a row
        // 10 narrower.
        int32_t steps = 0;
        const Layer* child = row->getLayer();
        for (const Layer* p = child ? child->getParent() : nullptr; p; child = p, p = p->getParent())
            if (!p->isRoot() && p->isGroup() && !p->isCarveGroupRegularMask() && !child->isMaskChild())
                ++steps;
        const float x = row->getBounds().getX0();
        row->setBounds(GUIRect(x, y, x + w - 19.0f - 5.0f * float(steps), y + ROW_HEIGHT));
        // In the order of the list, so the first chin touches the row's lower edge and each
        // further one lies right under the one before.
        for (Chin* chin : row->chins) {
            y -= chin->getBounds().getHeight();
            const GUIRect& groupRow = chin->getRow()->getBounds();
            chin->setBounds(GUIRect(groupRow.getX0(), y, groupRow.getX1(), y + Chin::kHeight));
        }
    }
    // A chin takes its group row's place and width; groups placed after their chins
    // (higher rows are placed first) are already where they end.
    for (const SmartReference<LayerRowItem>& row : mRows)
        for (Chin* chin : row->chins) {
            const GUIRect& groupRow = chin->getRow()->getBounds();
            const GUIRect& b = chin->getBounds();
            chin->setBounds(GUIRect(groupRow.getX0(), b.getY0(), groupRow.getX1(), b.getY1()));
        }
}

}  // namespace qorv
