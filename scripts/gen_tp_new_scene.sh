#!/bin/sh
# Writes the sample scene with a new texture project: a default scene plus a
# menu-made "Texture Project 1" holding a group with a fill layer that has one mask
# child. The texture-project test that checks this scene file keeps it when
# $LANTRIX_TEST_IMAGES names a folder.
#
#   gen_tp_new_scene.sh BUILD_DIR DATA_DIR
#
# BUILD_DIR: a configured build tree (the test program is built if needed).
# DATA_DIR/scene/tp_new.lqscene: the scene file. Its layers carry the test's stand-in
# effects until the effects library makes fill and paint effects of its own.
set -eu
build=$1
data=$2
ninja -C "$build" texproject_tests
mkdir -p "$data/scene"
folder=$(cd "$data/scene" && pwd)
cd "$build/texproject"
LANTRIX_TEST_IMAGES="$folder" ./texproject_tests --gtest_filter='ProjectSceneFile.AMenuMadeProjectInTheSceneFile'
test -s "$folder/tp_new.lqscene"
