#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/json.h"
#include "context/assets.h"

namespace corvanta::context {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::string description;
  std::string scheme;  // the app's own URL scheme
};

struct WindowEntry {
  std::string label;
  std::string title;
  std::string url;  // start page inside the embedded assets
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool center = false;
  std::string background_color;  // "#RRGGBB"
  bool drag_drop_enabled = true;
  bool background_throttling = true;
  bool create = true;
  bool use_https_scheme = false;
};

// Which framework commands pages of which windows may call.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  bool local = true;  // pages of the app's own origin only
  std::vector<std::string> permissions;
};

struct Icon {
  int width = 0;
  int height = 0;
  Bytes rgba;
};

struct AppContext {
  Identity identity;
  std::vector<WindowEntry> windows;
  std::string policy;  // the content security policy served with every HTML document
  std::vector<Capability> capabilities;
  Icon icon;
  std::span<const Asset> assets;

  // The origin of pages served from the embedded assets, e.g. "corvanta://localhost".
  std::string origin() const { return identity.scheme + "://localhost"; }
  // True when a page of `window` may call the framework command `command`.
  bool allows(std::string_view window, std::string_view command) const;
};

// Builds the context from the configuration compiled into the program. Throws only when that
// configuration is malformed, which the build rules out.
AppContext build_app_context();
// Same, from given configuration text and assets (tests).
AppContext build_app_context(std::string_view config_json, std::span<const Asset> assets);

// "directive sources; directive sources; ..." from an array of [directive, sources] pairs.
std::string policy_string(const Json& directives);

}  // namespace corvanta::context
