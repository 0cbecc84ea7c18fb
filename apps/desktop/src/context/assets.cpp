/*
 * Answers a request path from a table of Brotli-compressed files. serve_asset drives the work: it
 * resolves the path to a key, looks the key up, decompresses the bytes and picks a content type
 * from the key or, failing that, from the decompressed bytes. Lookups go through one binary
 * search, so the table must be sorted by key. Nothing is kept between calls, and both an unmatched
 * path and a damaged stream come back as nullopt.
 */
#include "context/assets.h"

#include <algorithm>
#include <array>

#include <brotli/decode.h>
#include <gio/gio.h>

namespace corvanta::context {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes; a "%" not followed by two hex digits stays as it is. Invalid UTF-8 in the result
// is replaced, never refused.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%2F" becomes 2 * 16 + 15 = 47, a slash, while a
    // trailing "%2" is copied through unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  gchar* valid = g_utf8_make_valid(out.data(), static_cast<gssize>(out.size()));
  std::string result(valid);
  g_free(valid);
  return result;
}

// Binary search by byte order; an unsorted table would make it miss keys that are present. The
// pointer refers into the caller's table, and null means no exact match.
const Asset* find(std::span<const Asset> assets, std::string_view key) {
  auto it = std::lower_bound(assets.begin(), assets.end(), key,
                             [](const Asset& asset, std::string_view k) { return asset.key < k; });
  if (it == assets.end() || it->key != key) return nullptr;
  return &*it;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::optional<std::string> resolve_asset_key(std::span<const Asset> assets, std::string_view request_path) {
  std::string_view raw = request_path;
  // One trailing slash is dropped before decoding, so "/docs/" and "/docs" resolve alike, while an
  // encoded "%2F" at the end stays part of the name.
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::string path = percent_decode(raw);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  // For "/docs" this tries "/docs", "/docs.html", "/docs/index.html" and then the start page,
  // which lets paths known only to the web application still load it. The first hit wins.
  const std::array<std::string, 4> candidates{"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                              "/index.html"};
  for (const std::string& key : candidates) {
    if (find(assets, key) != nullptr) return key;
  }
  return std::nullopt;
}

std::optional<AssetReply> serve_asset(std::span<const Asset> assets, std::string_view request_path,
                                      const std::string& policy) {
  std::optional<std::string> key = resolve_asset_key(assets, request_path);
  if (!key) return std::nullopt;
  // Not null here, because the key was just found in the same table.
  const Asset* asset = find(assets, *key);
  std::optional<Bytes> body = brotli_decompress(asset->compressed);
  if (!body) return std::nullopt;
  AssetReply reply;
  // The type and the policy depend on the resolved key, not on the request: an unknown path that
  // falls back to "/index.html" is typed as HTML and carries the policy. Both must be worked out
  // before the key is moved into the reply.
  reply.content_type = content_type_for(*key, *body);
  if (ends_with(*key, ".html")) reply.policy = policy;
  reply.key = std::move(*key);
  reply.body = std::move(*body);
  return reply;
}

std::optional<Bytes> brotli_decompress(ByteView compressed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  Bytes out;
  std::array<std::uint8_t, 65536> chunk{};
  std::size_t available_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  // This starting value only gets the loop entered. Each round then appends just the part of the
  // chunk the decoder wrote, so 150,000 decoded bytes need at least three rounds of up to 65,536.
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t available_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.insert(out.end(), chunk.data(), next_out);
  }
  BrotliDecoderDestroyInstance(state);
  // A stream cut short stops the loop asking for more input and is refused, as are bytes left over
  // after the end of the stream.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return out;
}

std::string content_type_for(std::string_view key, ByteView body) {
  struct Kind {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr std::array<Kind, 19> kKinds{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".gif", "image/gif"},
      {".ico", "image/vnd.microsoft.icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
  }};
  // The match is case-sensitive, so "logo.PNG" falls through to the content guess. Extensions
  // include their dot, so ".js" does not match "app.mjs" and the table order does not matter.
  for (const Kind& kind : kKinds) {
    if (ends_with(key, kind.extension)) return std::string(kind.type);
  }
  gboolean uncertain = FALSE;
  gchar* guessed = g_content_type_guess(nullptr, body.data(), body.size(), &uncertain);
  gchar* mime = guessed != nullptr ? g_content_type_get_mime_type(guessed) : nullptr;
  std::string type = mime != nullptr ? mime : "application/octet-stream";
  g_free(mime);
  g_free(guessed);
  return type;
}

}  // namespace corvanta::context
