#include "gui/DragDrop.h"

#include "gui/Control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

std::vector<std::string>* sLog = nullptr;

// A control that can be dragged, takes drops, or both, and logs the notifications.
class Probe : public Control {
public:
    Probe(const char* name, bool draggable, bool accepts) : mName(name), mDraggable(draggable), mAccepts(accepts) {}
    bool isDraggable(float, float) const override { return mDraggable; }
    bool dragHover(float, float, const SmartReference<DragPayload>&) override { return mAccepts; }
    void dragEnter(float, float, const SmartReference<DragPayload>&) override { sLog->push_back("enter " + mName); }
    void dragExit(float, float, const SmartReference<DragPayload>&) override { sLog->push_back("exit " + mName); }

private:
    std::string mName;
    bool mDraggable, mAccepts;
};

class DragDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sLog = &log;
        root = new Probe("root", false, false);
        row = new Probe("row", true, true);
        label = new Probe("label", false, false);
        other = new Probe("other", false, true);
        root->add(row);
        row->add(label);
        root->add(other);
    }
    void TearDown() override
    {
        DragDrop::clear();
        sLog = nullptr;
    }

    std::vector<std::string> log;
    SmartReference<Probe> root, row, label, other;
};

TEST_F(DragDropTest, APressOnAChildStartsFromTheDraggableAncestor)
{
    DragDrop::mouseDown(root.get(), 1, 2);
    EXPECT_EQ(DragDrop::getOriginControl(), nullptr) << "nothing draggable: nothing changes";
    DragDrop::mouseDown(label.get(), 3, 4);
    EXPECT_EQ(DragDrop::getOriginControl(), row.get());
    float x = 0, y = 0;
    DragDrop::getClickPos(x, y);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, 4.0f);
    DragDrop::mouseUp();
    EXPECT_EQ(DragDrop::getOriginControl(), nullptr) << "a release always starts fresh";
}

TEST_F(DragDropTest, HoverExitsTheOldTargetBeforeEnteringTheNew)
{
    DragDrop::setPayload(SmartReference<DragPayload>(new DragPayload()));
    EXPECT_TRUE(DragDrop::dragMoved(label.get(), 5, 5)) << "the accepting ancestor takes it";
    EXPECT_EQ(DragDrop::getDragTarget(), row.get());
    EXPECT_TRUE(DragDrop::dragMoved(row.get(), 6, 5));
    EXPECT_EQ(log, (std::vector<std::string>{"enter row"})) << "moving within one target sends nothing";
    EXPECT_TRUE(DragDrop::dragMoved(other.get(), 7, 5));
    EXPECT_EQ(log, (std::vector<std::string>{"enter row", "exit row", "enter other"}));
    EXPECT_FALSE(DragDrop::dragMoved(root.get(), 8, 9));
    EXPECT_EQ(log.back(), "exit other");
    EXPECT_EQ(DragDrop::getDragTarget(), nullptr);
    float x = 0, y = 0;
    DragDrop::getWorldPos(x, y);
    EXPECT_EQ(x, 8.0f);
    EXPECT_EQ(y, 9.0f);
    DragDrop::setDragTarget(other.get());
    EXPECT_EQ(log.size(), 4u) << "setting the target sends nothing";
    DragDrop::clear();
    EXPECT_FALSE(DragDrop::isDragging());
    EXPECT_EQ(DragDrop::getDragTarget(), nullptr);
}

}  // namespace
}  // namespace qorv
