/*
 * Gives a test a scratch directory tied to an object's lifetime, with two helpers that write and
 * read whole files byte for byte.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <glib.h>

namespace corvanta::shell::testing {

// A fresh directory removed with its content at the end of the test.
class TempDir {
 public:
  TempDir() {
    GError* error = nullptr;
    gchar* made = g_dir_make_tmp("corvanta-shell-XXXXXX", &error);
    g_clear_error(&error);
    path_ = made != nullptr ? made : "";
    g_free(made);
  }
  ~TempDir() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing a filesystem error, which would end
    // the program if it left a destructor.
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  // The stream is a temporary, so it is flushed and closed before the function returns and a
  // reader sees the full text.
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace corvanta::shell::testing
