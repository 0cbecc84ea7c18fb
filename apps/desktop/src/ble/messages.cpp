/*
 * Builds the JSON messages about devices and the adapter, and the text that goes into them: hashed
 * device identities, cleaned names and state words. Names are decoded one UTF-8 sequence at a
 * time, and bytes that form no valid sequence are left out. The functions keep no state, and UUIDs
 * go out as text.
 */
#include "ble/messages.h"

namespace corvanta::ble {
namespace {

// Length of the UTF-8 sequence starting at `s[i]`, or 0 when it is malformed.
std::size_t sequence_length(std::string_view s, std::size_t i, char32_t& code) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t length;
  char32_t min;
  if (b0 < 0x80) {
    code = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    length = 2, code = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, code = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, code = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A name cut off in the middle of a sequence ends here, before a byte past the end is read.
  if (i + length > s.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b & 0x3F);
  }
  // Rejects overlong forms, surrogates and values past U+10FFFF. C0 80 decodes to 0, below the
  // two-byte minimum 0x80, so it counts as malformed.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string device_id(std::string_view peripheral_identifier) {
  std::string text = "corvanta:ble:";
  text.append(peripheral_identifier);
  return sha256_hex(text);
}

std::string sanitize_device_name(std::string_view name, std::size_t limit) {
  std::string out;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < name.size() && kept < limit;) {
    char32_t code = 0;
    const std::size_t length = sequence_length(name, i, code);
    if (length == 0) {
      // Only one byte is skipped, so a valid character right after a broken lead byte is still
      // found.
      ++i;
      continue;
    }
    if (code >= 32 && !(code >= 127 && code <= 159)) {
      out.append(name.substr(i, length));
      // Counts characters, not bytes: a four-byte emoji uses up one of the limit.
      ++kept;
    }
    i += length;
  }
  return out;
}

std::string_view adapter_state_text(int state) noexcept {
  switch (state) {
    case 1:
      return "powered-on";
    case 2:
      return "powered-off";
    default:
      return "unknown";
  }
}

Json candidate_message(const std::string& id, const std::optional<std::string>& name, const Uuid& service,
                       const Uuid& scan) {
  Json device = {{"id", id}, {"serviceUuids", Json::array({service.to_string()})}};
  // Without a name the key is left out, not set to null.
  if (name) device["name"] = *name;
  return Json{{"device", std::move(device)}, {"kind", "candidate"}, {"scan", scan.to_string()}};
}

Json disconnected_message(const std::string& id, const Uuid& link) {
  return Json{{"id", id}, {"kind", "disconnected"}, {"link", link.to_string()}};
}

Json state_message(int state) {
  return Json{{"kind", "state"}, {"state", std::string(adapter_state_text(state))}};
}

Json value_message(const std::string& id, const Uuid& link, const Uuid& characteristic, ByteView bytes) {
  Json values = Json::array();
  for (auto b : bytes) values.push_back(static_cast<int>(b));
  return Json{{"bytes", std::move(values)},
              {"characteristic", characteristic.to_string()},
              {"id", id},
              {"kind", "value"},
              {"link", link.to_string()}};
}

}  // namespace corvanta::ble
