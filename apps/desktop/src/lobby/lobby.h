#pragma once

#include <memory>

#include "common/runtime.h"

namespace corvanta::lobby {

// The lobby state: at most one socket connection (none yet).
class Lobby {};

inline std::shared_ptr<Lobby> make_lobby(Runtime&) { return std::make_shared<Lobby>(); }

}  // namespace corvanta::lobby
