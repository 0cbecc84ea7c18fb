#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace corvanta::context {

// One embedded file: its absolute URL path and its Brotli-compressed bytes.
struct Asset {
  std::string_view key;
  ByteView compressed;
};

// The files of the built web application compiled into the program, sorted by key.
std::span<const Asset> embedded_assets();

struct AssetReply {
  std::string key;
  Bytes body;
  std::string content_type;
  std::optional<std::string> policy;  // set for HTML documents
};

// The key that answers a request path: the path, then path + ".html", then path + "/index.html",
// then "/index.html". Nullopt only when even the start page is missing.
std::optional<std::string> resolve_asset_key(std::span<const Asset> assets, std::string_view request_path);

// Finds, decompresses and types the file for a request path; HTML carries `policy`.
std::optional<AssetReply> serve_asset(std::span<const Asset> assets, std::string_view request_path,
                                      const std::string& policy);

std::optional<Bytes> brotli_decompress(ByteView compressed);
// Content type from the file name's extension, else from its content.
std::string content_type_for(std::string_view key, ByteView body);

}  // namespace corvanta::context
