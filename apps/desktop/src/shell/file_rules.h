#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/result.h"

namespace corvanta::shell {

inline constexpr std::size_t kCalendarMinBytes = 15;
inline constexpr std::size_t kCalendarMaxBytes = 5'000'000;
inline constexpr std::size_t kInvitationMinBytes = 1;
inline constexpr std::size_t kInvitationMaxBytes = 4'096;
inline constexpr std::size_t kBackupBodyMaxBytes = 73'400'320;
inline constexpr std::size_t kBackupDigestChars = 64;
inline constexpr std::size_t kFitMinBytes = 12;
inline constexpr std::size_t kBackupMaxBytes = 52'428'800;
inline constexpr std::size_t kImportMaxBytes = 5'000'000;

inline constexpr std::array<std::string_view, 10> IMPORT_EXTENSIONS = {
    "fit", "tcx", "csv", "ics", "gpx", "erg", "mrc", "zwo", "xml", "txt"};

// The last component of a path, as raw bytes.
std::string file_name_of(const std::filesystem::path& path);

// The text after the last "." of a file name; none for a name without ".", a name whose only "."
// leads, and "..".
std::optional<std::string_view> file_extension(std::string_view name);

bool valid_utf8(std::string_view text);

// The chosen name's extension is valid UTF-8 and equals `expected` ignoring ASCII letter case.
bool extension_matches(std::string_view name, std::string_view expected);

// The name's extension is one of IMPORT_EXTENSIONS ignoring ASCII letter case.
bool import_extension_allowed(std::string_view name);

// "BEGIN:VCALENDAR" ... "END:VCALENDAR" (trailing Unicode white space ignored), within the limits.
bool calendar_acceptable(std::string_view calendar);

bool invitation_acceptable(std::string_view message);

// ".FIT" at offsets 8 to 11.
bool has_fit_marker(ByteView bytes);

// "partitions/<uuid>/rides/<uuid>.fit": the file name (fourth component), or "invalid".
Result<std::string> ride_fit_file_name(std::string_view path);

// The backup check: body and digest limits, strict base64, size and marker of the decoded bytes,
// and their lower-case hex SHA-256 equal to the digest. The decoded bytes, or "invalid".
Result<Bytes> checked_backup(std::string_view body, std::string_view digest);

}  // namespace corvanta::shell
