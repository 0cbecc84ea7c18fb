/*
 * Decides which names, paths and contents the file commands accept, without touching the disk. The
 * functions work on raw bytes and check UTF-8 where text has to be compared or decoded. Both
 * extension rules build on file_extension, and the backup check uses the same marker test as
 * stored rides. Sizes are tested before bytes are indexed or decoded.
 */
#include "shell/file_rules.h"

#include <algorithm>
#include <cstdint>

#include <glib.h>

#include "common/uuid.h"

namespace corvanta::shell {

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// `text` without its trailing white space; stops at anything that is not valid UTF-8.
std::string_view trim_trailing_white_space(std::string_view text) {
  // Each pass steps back over at most three continuation bytes to find where the last character
  // starts. U+2029, the bytes E2 80 A9, is thus removed as one unit of three. The piece is
  // validated first because g_utf8_get_char needs valid input.
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    const std::string_view last = text.substr(start);
    if (!valid_utf8(last)) return text;
    if (!white_space(g_utf8_get_char(last.data()))) return text;
    text.remove_suffix(last.size());
  }
  return text;
}

}  // namespace

std::string file_name_of(const std::filesystem::path& path) { return path.filename().native(); }

std::optional<std::string_view> file_extension(std::string_view name) {
  // Without this case ".." would have an empty extension, because its last dot is at index 1.
  if (name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  // "a.tar.gz" gives "gz" and ".fit" gives none. "ride." gives an empty extension, which is not
  // the same as none.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool valid_utf8(std::string_view text) {
  // g_utf8_validate_len also refuses text that contains a zero byte.
  return g_utf8_validate_len(text.data(), text.size(), nullptr);
}

bool extension_matches(std::string_view name, std::string_view expected) {
  const auto extension = file_extension(name);
  return extension && valid_utf8(*extension) && equal_ignoring_ascii_case(*extension, expected);
}

bool import_extension_allowed(std::string_view name) {
  const auto extension = file_extension(name);
  // The allowed extensions all have three letters, so other lengths drop out early. Adding a
  // longer or shorter one to IMPORT_EXTENSIONS means changing this test too.
  if (!extension || !valid_utf8(*extension) || extension->size() != 3) return false;
  return std::any_of(IMPORT_EXTENSIONS.begin(), IMPORT_EXTENSIONS.end(),
                     [&](std::string_view allowed) { return equal_ignoring_ascii_case(*extension, allowed); });
}

bool calendar_acceptable(std::string_view calendar) {
  // The limits count trailing white space as well, since trimming serves only the search for the
  // end marker.
  if (calendar.size() < kCalendarMinBytes || calendar.size() > kCalendarMaxBytes) return false;
  if (!calendar.starts_with("BEGIN:VCALENDAR")) return false;
  return trim_trailing_white_space(calendar).ends_with("END:VCALENDAR");
}

bool invitation_acceptable(std::string_view message) {
  return message.size() >= kInvitationMinBytes && message.size() <= kInvitationMaxBytes;
}

bool has_fit_marker(ByteView bytes) {
  // The size test must stay first: 12 bytes are the least that make index 11 readable.
  return bytes.size() >= kFitMinBytes && bytes[8] == '.' && bytes[9] == 'F' && bytes[10] == 'I' &&
         bytes[11] == 'T';
}

Result<std::string> ride_fit_file_name(std::string_view path) {
  std::array<std::string_view, 4> parts;
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    // A fifth component is refused before it could be stored past the end of the array. A trailing
    // slash counts too, as it adds an empty component.
    if (count == parts.size()) return CommandError::invalid;
    parts[count++] = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (count != parts.size()) return CommandError::invalid;
  const std::string_view name = parts[3];
  constexpr std::string_view suffix = ".fit";
  if (parts[0] != "partitions" || parts[2] != "rides" || !parse_uuid(parts[1])) return CommandError::invalid;
  if (name.size() <= suffix.size() || !name.ends_with(suffix)) return CommandError::invalid;
  if (!parse_uuid(name.substr(0, name.size() - suffix.size()))) return CommandError::invalid;
  return std::string(name);
}

Result<Bytes> checked_backup(std::string_view body, std::string_view digest) {
  // Limiting the body first bounds the decoding work. The decoded size still needs its own test,
  // since 73,400,320 base64 characters can hold 55,050,240 bytes, more than the 52,428,800
  // allowed.
  if (body.size() > kBackupBodyMaxBytes || digest.size() != kBackupDigestChars) return CommandError::invalid;
  auto decoded = base64_decode(body);
  if (!decoded || decoded->size() > kBackupMaxBytes || !has_fit_marker(*decoded)) return CommandError::invalid;
  if (sha256_hex(*decoded) != digest) return CommandError::invalid;
  return std::move(*decoded);
}

}  // namespace corvanta::shell
