#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "backend/http_client.h"
#include "common/channel.h"
#include "lobby/outgoing_queue.h"

namespace corvanta::lobby {

inline constexpr std::chrono::milliseconds LOBBY_CONNECT_TIMEOUT{12'000};
inline constexpr std::chrono::milliseconds LOBBY_SEND_TIMEOUT{10'000};
inline constexpr std::chrono::milliseconds LOBBY_CLOSE_TIMEOUT{1'000};
// Longest incoming frame read whole (and then closed on for its size). libsoup refuses a longer one
// unread; closing with unread bytes may reset the connection before the peer reads the close frame.
inline constexpr std::size_t LOBBY_READ_LIMIT = 8'388'608;

// Connects the realtime socket and relays: queued texts out, allowed presence and system frames
// without tokens back to `events`. Always ends with {"kind":"closed"} on `events`. Call on the
// client's context.
void start_lobby_socket_task(std::shared_ptr<backend::HttpClient> client, std::string url,
                             std::shared_ptr<OutgoingQueue> outgoing, ChannelPtr events);

}  // namespace corvanta::lobby
