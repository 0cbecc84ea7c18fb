/*
 * Pins down the context the application is built with: its identity, its single window, the
 * content policy, the icon, the commands a window may call and the embedded files. Each test
 * builds a fresh context and compares it with literal values, so a deliberate change to the
 * version, window size or policy has to be made here too.
 */
#include <string>

#include <gtest/gtest.h>

#include "context/context.h"

namespace corvanta::context {
namespace {

TEST(AppContext, CarriesTheIdentityWindowAndPolicy) {
  AppContext context = build_app_context();
  EXPECT_EQ(context.identity.product_name, "Corvanta");
  EXPECT_EQ(context.identity.version, "1.15.1");
  EXPECT_EQ(context.identity.identifier, "com.corvanta.desktop");
  EXPECT_EQ(context.identity.package_name, "corvanta-desktop");
  EXPECT_EQ(context.identity.description, "Corvanta indoor cycling for macOS and Windows");
  // Stops the test here if the list is empty, since front() below would then be undefined.
  ASSERT_EQ(context.windows.size(), 1u);
  const WindowEntry& main = context.windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Corvanta");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.width, 1280);
  EXPECT_EQ(main.height, 840);
  EXPECT_EQ(main.min_width, 860);
  EXPECT_EQ(main.min_height, 620);
  EXPECT_EQ(main.background_color, "#F4F7F8");
  EXPECT_FALSE(main.create);
  // Compared as one exact string, so reordering the directives or altering the spacing fails as
  // well.
  EXPECT_EQ(context.policy,
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
            "img-src 'self' asset: data: blob:; connect-src 'self' ipc: http://ipc.localhost https://ipc.localhost; "
            "media-src 'self' data: blob:; worker-src 'self' blob:; frame-src 'none'; base-uri 'none'; "
            "form-action 'none'; object-src 'none'");
  EXPECT_EQ(context.icon.width, 32);
  // 32 by 32 pixels at four bytes each make 4096.
  EXPECT_EQ(context.icon.rgba.size(), 4096u);
}

TEST(AppContext, CapabilityGrantsExactlyThreeFrameworkCommandsToWindowMain) {
  AppContext context = build_app_context();
  // A grant belongs to a window and a command together, so the same command is refused for another
  // label.
  for (const char* command : {"plugin:event|listen", "plugin:event|unlisten", "plugin:window|destroy"}) {
    EXPECT_TRUE(context.allows("main", command)) << command;
    EXPECT_FALSE(context.allows("other", command)) << command;
  }
  // Other commands of the same plugins are refused, so grants don't cover a whole plugin. The
  // entry with a trailing space shows that names are matched exactly, without trimming.
  for (const char* command : {"plugin:event|emit", "plugin:window|close", "plugin:event|listen ", "desktop_platform"}) {
    EXPECT_FALSE(context.allows("main", command)) << command;
  }
}

TEST(AppContext, TheEmbeddedStartPageIsServedWithThePolicy) {
  AppContext context = build_app_context();
  std::optional<AssetReply> page = serve_asset(context.assets, "/", context.policy);
  ASSERT_TRUE(page.has_value());
  std::string html(page->body.begin(), page->body.end());
  // Looks for a few fragments only, so the rest of the page may change between builds.
  EXPECT_NE(html.find("<title>Corvanta</title>"), std::string::npos);
  EXPECT_NE(html.find("lang=\"es-MX\""), std::string::npos);
  EXPECT_NE(html.find("id=\"root\""), std::string::npos);
  EXPECT_EQ(page->policy, context.policy);
  // Every embedded file decompresses.
  for (const Asset& asset : context.assets) {
    EXPECT_TRUE(brotli_decompress(asset.compressed).has_value()) << asset.key;
  }
}

}  // namespace
}  // namespace corvanta::context
