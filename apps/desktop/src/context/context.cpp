/*
 * Turns the JSON configuration text and the asset table into one AppContext value. Fields are read
 * with at() and get(), so a missing key throws and no partly filled context reaches the caller.
 * The icon is drawn in memory rather than loaded from a file. Once built, the context answers
 * permission questions from the capabilities collected here.
 */
#include "context/context.h"

#include <algorithm>
#include <cmath>

#include "context/config_data.h"

namespace corvanta::context {
namespace {

// The default window icon: a 32 x 32 RGBA disc in the brand colour on transparency.
Icon make_icon() {
  constexpr int kSize = 32;
  Icon icon{kSize, kSize, Bytes(static_cast<std::size_t>(kSize * kSize * 4), 0)};
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      double dx = x + 0.5 - kSize / 2.0;
      double dy = y + 0.5 - kSize / 2.0;
      // Distance is measured from the pixel's centre to the disc's centre at (16, 16), and the
      // clamp leaves a rim about one pixel wide with partial alpha. Pixel (16, 16) gives full
      // coverage, the corner (0, 0) gives none, and (0, 16) lies 15.51 away, so its coverage of
      // 0.49 becomes alpha 125.
      double coverage = std::clamp(kSize / 2.0 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
      std::uint8_t* pixel = &icon.rgba[static_cast<std::size_t>((y * kSize + x) * 4)];
      pixel[0] = 0x0a;
      pixel[1] = 0x78;
      pixel[2] = 0x97;
      pixel[3] = static_cast<std::uint8_t>(std::lround(coverage * 255));
    }
  }
  return icon;
}

// Every key is required, so the defaults in WindowEntry never stand in for one that the
// configuration leaves out.
WindowEntry read_window(const Json& entry) {
  WindowEntry window;
  window.label = entry.at("label").get<std::string>();
  window.title = entry.at("title").get<std::string>();
  window.url = entry.at("url").get<std::string>();
  window.width = entry.at("width").get<int>();
  window.height = entry.at("height").get<int>();
  window.min_width = entry.at("minWidth").get<int>();
  window.min_height = entry.at("minHeight").get<int>();
  window.center = entry.at("center").get<bool>();
  window.background_color = entry.at("backgroundColor").get<std::string>();
  window.drag_drop_enabled = entry.at("dragDropEnabled").get<bool>();
  window.background_throttling = entry.at("backgroundThrottling").get<bool>();
  window.create = entry.at("create").get<bool>();
  window.use_https_scheme = entry.at("useHttpsScheme").get<bool>();
  return window;
}

}  // namespace

// Window and command must appear in the same capability: being listed in one and having the
// command permitted by another grants nothing. Names are compared exactly, without wildcards, and
// the `local` flag is not consulted here, so a caller that cares about it must check it
// separately.
bool AppContext::allows(std::string_view window, std::string_view command) const {
  for (const Capability& capability : capabilities) {
    bool applies = std::find(capability.windows.begin(), capability.windows.end(), window) != capability.windows.end();
    if (applies && std::find(capability.permissions.begin(), capability.permissions.end(), command) !=
                       capability.permissions.end()) {
      return true;
    }
  }
  return false;
}

// Joins pairs in the order given, with no separator at the end: ["default-src", "'self'"] and
// ["img-src", "data:"] become "default-src 'self'; img-src data:". An empty array gives an empty
// string.
std::string policy_string(const Json& directives) {
  std::string policy;
  for (const Json& directive : directives) {
    if (!policy.empty()) policy += "; ";
    policy += directive.at(0).get<std::string>() + " " + directive.at(1).get<std::string>();
  }
  return policy;
}

AppContext build_app_context(std::string_view config_json, std::span<const Asset> assets) {
  Json config = Json::parse(config_json);
  AppContext context;
  const Json& identity = config.at("identity");
  context.identity = Identity{identity.at("productName").get<std::string>(), identity.at("version").get<std::string>(),
                              identity.at("identifier").get<std::string>(), identity.at("packageName").get<std::string>(),
                              identity.at("description").get<std::string>(), identity.at("scheme").get<std::string>()};
  for (const Json& entry : config.at("windows")) context.windows.push_back(read_window(entry));
  const Json& security = config.at("security");
  context.policy = policy_string(security.at("csp"));
  for (const Json& entry : security.at("capabilities")) {
    context.capabilities.push_back(Capability{entry.at("identifier").get<std::string>(),
                                              entry.at("windows").get<std::vector<std::string>>(),
                                              entry.at("local").get<bool>(),
                                              entry.at("permissions").get<std::vector<std::string>>()});
  }
  context.icon = make_icon();
  // Only the span is stored, so the asset table must outlive the context and any copies of it.
  context.assets = assets;
  return context;
}

AppContext build_app_context() { return build_app_context(kAppConfigJson, embedded_assets()); }

}  // namespace corvanta::context
