#pragma once

#include <string_view>

namespace corvanta::shell {

// Deployment hosts of the pages the web application may open.
inline constexpr std::string_view kProductLinkHost = "corvanta.example.com";
inline constexpr std::string_view kAccountDeletionLinkHost = "accounts.example.com";
inline constexpr std::string_view kPlayerLinkHost = "open.spotify.com";

}  // namespace corvanta::shell
