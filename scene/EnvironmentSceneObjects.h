#pragma once

// The environment objects (sky, lights, fog, shadow catcher, turntable and hair), for
// code that knows them all by one header.

#include "material/MaterialSet.h"
#include "render/SceneRenderTypes.h"
#include "render/SkyBoxResource.h"
#include "scene/FogSceneObject.h"
#include "scene/HairSceneObject.h"
#include "scene/LightSceneObject.h"
#include "scene/ShadowCatcherSceneObject.h"
#include "scene/sky/SkyBoxSceneObject.h"
#include "scene/TransformSceneObject.h"
#include "scene/TurntableSceneObject.h"
