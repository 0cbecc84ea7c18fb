#pragma once

#include <filesystem>

#include "common/bytes.h"
#include "common/json.h"
#include "common/result.h"

namespace corvanta::shell {

// Replaces the whole content of `target` (or creates it) without ever leaving it half written: the
// bytes go to a temporary file beside it, are synced, and the temporary file is renamed over the
// target. An existing target keeps its permissions. Any failure answers "storage" and leaves the
// target as it was.
Status<> write_file_replacing(const std::filesystem::path& target, ByteView bytes);

// Reads a training file chosen for import: the `ImportedFile` {"data": base64, "name": file name},
// "invalid" for a refused extension, a file over the limit, anything but a regular file or a name
// that is not UTF-8, "storage" when opening, examining or reading fails. Never blocks on a FIFO.
Result<Json> import_training_file(const std::filesystem::path& path);

}  // namespace corvanta::shell
