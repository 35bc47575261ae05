#pragma once
#include "engine/Component.h"

// Owns the timed sequences of the house-ad service (loads, the video's
// countdown), so they run between frames on the engine's main thread and end
// with the service.
class AdSdkHouseRunner : public engine::Component {};
