#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_ref.h"

namespace corvanta::platform {

// A confirmation: one button (accept) or two (accept, cancel). All texts are plain text.
struct ConfirmRequest {
  std::string title;
  std::string message;
  std::string accept;
  std::optional<std::string> cancel;
};

// A file filter: its name and the extensions it lists (matched in any letter case).
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct SaveRequest {
  std::string default_name;
  FileFilter filter;
};

struct OpenRequest {
  FileFilter filter;
};

// Native dialogs. Every method is called on the main thread and returns without waiting for the
// rider; `done` runs once on the main thread.
class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // true when the accept button was chosen; false for cancel or any other way of closing.
  virtual void confirm(const WindowRef& parent, const ConfirmRequest& request,
                       std::function<void(bool accepted)> done) = 0;
  // The chosen path, or nullopt when dismissed. The dialog asks before replacing a file.
  virtual void choose_save_path(const WindowRef& parent, const SaveRequest& request,
                                std::function<void(std::optional<std::filesystem::path>)> done) = 0;
  // One chosen file, or nullopt when dismissed.
  virtual void choose_open_path(const WindowRef& parent, const OpenRequest& request,
                                std::function<void(std::optional<std::filesystem::path>)> done) = 0;
};

}  // namespace corvanta::platform
