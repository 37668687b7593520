#pragma once

// A fixture with an editor whose scene is the default one and whose history starts
// from it, without the auto-save system, frames or windows. Tests add what they need.

#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "scene/StasisLocker.h"

#include <gtest/gtest.h>

#include <memory>

namespace qorv::testing {

struct EditorFixture : ::testing::Test {
    void SetUp() override
    {
        editor = std::make_unique<Editor>();
        Editor::Main = editor.get();
        editor->restartHistory();
        EventQueue::clearEvents();  // what building the default scene queued
    }
    void TearDown() override
    {
        editor.reset();
        Editor::Main = nullptr;
        StasisLocker::disable();
        EventQueue::clearEvents();
        History::getAndClearHint();
        History::getAndClearSecondaryHint();
    }
    std::unique_ptr<Editor> editor;
};

}  // namespace qorv::testing
