/*
 * Checks how a request path becomes an embedded file and what is sent back for it. Lookup turns
 * the path into a table key, falling back in steps to the start page; serving then decompresses
 * that entry, works out its content type and attaches the policy to HTML. The fixture builds a
 * small table compressed with Brotli, so the tests don't depend on the real embedded files.
 */
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "context/assets.h"

namespace corvanta::context {
namespace {

Bytes compress(std::string_view text) {
  Bytes out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // Passed as the buffer's capacity and overwritten with the compressed length, to which the
  // buffer is then cut.
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

// A small table in the build's layout: root documents, hashed assets, a nested folder.
class AssetTable : public ::testing::Test {
 protected:
  AssetTable() {
    // Keys stand in ascending byte order, with ñ last because its UTF-8 form starts with 0xc3.
    const std::vector<std::pair<std::string_view, std::string_view>> files{
        {"/about.html", "<p>about</p>"},
        {"/assets/index-0123456789abcdef0123456789abcdef.js", "export {};"},
        {"/assets/mark-0123456789abcdef0123456789abcdef.png", "\x89PNG\r\n\x1a\n"},
        {"/docs/index.html", "<p>docs</p>"},
        {"/index.html", "<!doctype html><title>Corvanta</title>"},
        {"/metadata.json", R"({"version":0,"fileMetadata":{}})"},
        {"/noext", "%PDF-1.4 hello"},
        {"/ñ.txt", "eñe"},
    };
    for (const auto& [key, text] : files) blobs_.push_back(compress(text));
    // Runs after the blobs are all stored, so no later push_back can relocate the buffers the
    // entries are made from. The keys view string literals and stay valid after files is gone.
    for (std::size_t i = 0; i < files.size(); ++i) table_.push_back(Asset{files[i].first, blobs_[i]});
  }
  std::vector<Bytes> blobs_;
  std::vector<Asset> table_;
};

TEST_F(AssetTable, LooksUpPathThenHtmlThenIndexThenTheStartPage) {
  // /about finds /about.html, while /docs has no such file and goes on to /docs/index.html. A path
  // with no match, such as /library/workouts/42, gets the start page, so the page can handle its
  // own routes. Escapes are decoded first: %61 is a. Neither %ff, which is not valid UTF-8, nor
  // the malformed %zz causes an error; they end at the start page too.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/about", "/about.html"},
      {"/about/", "/about.html"},
      {"/about.html", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/library/workouts/42", "/index.html"},
      {"/metadata.json", "/metadata.json"},
      {"/%61bout", "/about.html"},
      {"/%C3%B1.txt", "/ñ.txt"},
      {"/%ff", "/index.html"},
      {"/%zz", "/index.html"},
      {"/assets/index-0123456789abcdef0123456789abcdef.js", "/assets/index-0123456789abcdef0123456789abcdef.js"},
      {"//index.html", "/index.html"},
  };
  for (const auto& [path, key] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(resolve_asset_key(table_, path), key);
  }
}

TEST_F(AssetTable, ServesDecompressedBytesWithTypeAndPolicyOnHtmlOnly) {
  const std::string policy = "default-src 'self'";
  struct Case {
    std::string path;
    std::string body;
    std::string type;
    bool has_policy;
  };
  // /noext has no extension to go by, so its type has to come from the leading %PDF of its
  // content.
  const std::vector<Case> cases{
      {"/", "<!doctype html><title>Corvanta</title>", "text/html", true},
      {"/docs", "<p>docs</p>", "text/html", true},
      {"/metadata.json", R"({"version":0,"fileMetadata":{}})", "application/json", false},
      {"/assets/index-0123456789abcdef0123456789abcdef.js", "export {};", "text/javascript", false},
      {"/noext", "%PDF-1.4 hello", "application/pdf", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::optional<AssetReply> reply = serve_asset(table_, c.path, policy);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(std::string(reply->body.begin(), reply->body.end()), c.body);
    EXPECT_EQ(reply->content_type, c.type);
    EXPECT_EQ(reply->policy.has_value(), c.has_policy);
    if (c.has_policy) EXPECT_EQ(*reply->policy, policy);
  }
}

TEST(Assets, MissingStartPageAndBrokenDataAreNotServed) {
  Bytes js = compress("export {};");
  std::vector<Asset> without_index{{"/app.js", js}};
  // With no /index.html in the table the last fallback fails as well, and the result is empty.
  EXPECT_EQ(resolve_asset_key(without_index, "/nothing"), std::nullopt);
  Bytes broken{1, 2, 3, 4};
  std::vector<Asset> corrupt{{"/index.html", broken}};
  // Here the key is found but its bytes are not a valid Brotli stream, so no reply is given rather
  // than a damaged body.
  EXPECT_EQ(serve_asset(corrupt, "/", "p"), std::nullopt);
}

}  // namespace
}  // namespace corvanta::context
