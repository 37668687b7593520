// Test programs of the material model whose tests reach the editor's side (a transform
// field's fine-tune tool, the selected texture project) compile this in: the hooks are
// installed before the first test, as the program installs them at start-up.

#include "material/editor/MaterialEditorHooks.h"

#include <gtest/gtest.h>

namespace {

class MaterialEditorHooksEnvironment : public ::testing::Environment {
public:
    void SetUp() override { qorv::MaterialEditorHooks::install(); }
    void TearDown() override { qorv::MaterialEditorHooks::remove(); }
};

// Registered before main runs; gtest owns the environment.
::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new MaterialEditorHooksEnvironment);

}  // namespace
