/*
 * Builds the fixed list of https addresses that may be opened and compares a URL with each entry
 * as a whole string.
 */
#include "shell/link_allow_list.h"

#include <algorithm>

#include "shell/link_hosts.h"

namespace corvanta::shell {

namespace {

std::string https(std::string_view host, std::string_view path) {
  std::string url = "https://";
  url.append(host);
  url.append(path);
  return url;
}

}  // namespace

LinkAllowList make_link_allow_list(std::string_view player_host, std::string_view product_host,
                                   std::string_view account_host) {
  return {
      https(player_host, "/"),
      https(product_host, "/privacy"),
      https(product_host, "/privacidad"),
      https(account_host, "/corvanta/delete-account"),
      https(account_host, "/corvanta/eliminar-cuenta"),
  };
}

const LinkAllowList& open_link_allow_list() {
  // Built once, on first use. The three parameters have the same type, so swapped hosts would
  // compile and give wrong addresses.
  static const LinkAllowList list =
      make_link_allow_list(kPlayerLinkHost, kProductLinkHost, kAccountDeletionLinkHost);
  return list;
}

bool link_allowed(const LinkAllowList& list, std::string_view url) {
  // An added query, fragment or slash makes the strings differ: "/privacy/" does not match the
  // "/privacy" entry.
  return std::any_of(list.begin(), list.end(), [&](const std::string& entry) { return entry == url; });
}

}  // namespace corvanta::shell
