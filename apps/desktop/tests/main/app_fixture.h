#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main/app.h"
#include "platform/sim/shell_sim.h"

namespace corvanta::testing {

// A fresh temporary directory, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The context of the built program, with a small asset table of its own.
context::AppContext test_context();

struct Reply {
  bool ok = false;
  std::string text;  // JSON text of the reply or of the rejection
  bool answered = false;
};

// The application over the simulated shell with the real setup in a temporary data directory.
class AppFixture {
 public:
  AppFixture();
  ~AppFixture();

  // Runs the event loop: setup, then `script` once the window exists, until the process ends or
  // `limit` passes (then the loop is ended with exit code -1).
  int run(std::function<void(AppFixture&)> script, std::chrono::milliseconds limit = std::chrono::seconds(10));

  // Calls a command from window "main"; the reply lands in the returned slot.
  std::shared_ptr<Reply> call(const std::string& command, Json args = Json::object());
  std::shared_ptr<Reply> call_raw(const std::string& command);
  // Calls `then` on the main thread once every reply so far has arrived.
  void when_answered(std::function<void()> then);

  platform::SimShell shell;
  std::unique_ptr<Runtime> runtime;
  TempDir dir;
  app::App::Options options;
  std::unique_ptr<app::App> app;
  std::vector<std::string> reports;
  std::vector<std::pair<std::int64_t, std::string>> delivered;

 private:
  std::vector<std::shared_ptr<Reply>> replies_;
};

}  // namespace corvanta::testing
