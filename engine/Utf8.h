#pragma once
// The engine's text rules are the shared ones (text/Utf8.h), which the room
// service's library uses too; engine code keeps calling them engine::utf8.
#include "text/Utf8.h"

namespace engine {
namespace utf8 = ::text::utf8;
}  // namespace engine
