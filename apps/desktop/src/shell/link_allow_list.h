#pragma once

#include <array>
#include <string>
#include <string_view>

namespace corvanta::shell {

// The five pages the web application may open: the player's start page, the privacy page in
// English and Spanish, the account-deletion page in English and Spanish.
using LinkAllowList = std::array<std::string, 5>;

LinkAllowList make_link_allow_list(std::string_view player_host, std::string_view product_host,
                                   std::string_view account_host);

// The list built from the deployment hosts.
const LinkAllowList& open_link_allow_list();

// Byte-for-byte comparison in full: no normalisation, case folding or trailing-slash tolerance.
bool link_allowed(const LinkAllowList& list, std::string_view url);

}  // namespace corvanta::shell
