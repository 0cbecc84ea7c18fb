/*
 * Runs the application in a test, over the simulated shell and a temporary data directory. The
 * constructor fills the options, which a test may still change, and run() builds the application
 * from them, schedules the script and a time limit on the shell's main context, and enters the
 * loop. Commands called from the script write their answers into shared slots, which when_answered
 * polls.
 */
#include "tests/main/app_fixture.h"

#include <random>

#include <glib.h>

#include "platform/sim/desktop.h"
#include "platform/sim/keychain_memory.h"
#include "shell/keep_awake.h"

namespace corvanta::testing {
namespace {

gboolean run_once(gpointer data) {
  // The function stays owned by the source, which deletes it through the notify given in attach,
  // so it is not freed here.
  auto* fn = static_cast<std::function<void()>*>(data);
  (*fn)();
  return G_SOURCE_REMOVE;
}

void attach(GMainContext* context, GSource* source, std::function<void()> fn) {
  // The heap copy outlives this call, and GLib deletes it when the source is destroyed, even if
  // the source never fired.
  g_source_set_callback(source, run_once, new std::function<void()>(std::move(fn)),
                        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, context);
  // The context holds its own reference after attaching, so the one from creating the source is
  // dropped.
  g_source_unref(source);
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvanta-test-XXXXXX").string();
  // g_mkdtemp writes the chosen name over the X characters, hence the mutable buffer. On failure
  // it returns null, path_ stays empty and the destructor removes nothing.
  char* made = g_mkdtemp(pattern.data());
  path_ = made != nullptr ? std::filesystem::path(made) : std::filesystem::path();
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

context::AppContext test_context() { return context::build_app_context(); }

AppFixture::AppFixture() : runtime(Runtime::start()) {
  options.context = test_context();
  options.shell = &shell;
  options.runtime = runtime.get();
  options.desktop = shell::Desktop{runtime.get(), shell.main_context(), std::make_shared<platform::SimDialogs>(),
                                   std::make_shared<platform::SimUrlLauncher>(), std::make_shared<platform::SimPrivacyPanes>(),
                                   shell::KeepAwake::make(std::make_shared<platform::SimPowerAssertions>())};
  options.keychain = std::make_shared<platform::MemoryKeychain>();
  // The directory is only named here and not created, so a test can first put a file or a broken
  // database in its place.
  options.setup.data_dir = [this]() -> Result<std::filesystem::path, std::string> { return dir.path() / "data"; };
  options.report = [this](const std::string& text) { reports.push_back(text); };
  options.deliver = [this](std::int64_t channel, const std::string& message) { delivered.emplace_back(channel, message); };
}

AppFixture::~AppFixture() {
  // The application goes before the runtime, since its options carry a raw pointer to it.
  app.reset();
  runtime.reset();
}

int AppFixture::run(std::function<void(AppFixture&)> script, std::chrono::milliseconds limit) {
  app = std::make_unique<app::App>(options);
  GSource* start = g_idle_source_new();
  // Low priority lets setup work that is already pending on this context run before the script.
  g_source_set_priority(start, G_PRIORITY_LOW);
  attach(shell.main_context(), start, [this, script = std::move(script)] {
    // After a failed setup there is no window, and the script is skipped.
    if (shell.find_window("main") != nullptr) script(*this);
  });
  attach(shell.main_context(), g_timeout_source_new(static_cast<guint>(limit.count())), [this] { shell.exit(-1); });
  return app->run();
}

std::shared_ptr<Reply> AppFixture::call(const std::string& command, Json args) {
  auto reply = std::make_shared<Reply>();
  // Kept so that when_answered can see every call made so far.
  replies_.push_back(reply);
  app::Payload payload;
  payload.object = std::move(args);
  app->call("main", command, std::move(payload), [reply](bool ok, std::string text) {
    reply->ok = ok;
    reply->text = std::move(text);
    reply->answered = true;
  });
  return reply;
}

std::shared_ptr<Reply> AppFixture::call_raw(const std::string& command) {
  auto reply = std::make_shared<Reply>();
  replies_.push_back(reply);
  app::Payload payload;
  payload.raw_bytes = true;
  app->call("main", command, std::move(payload), [reply](bool ok, std::string text) {
    reply->ok = ok;
    reply->text = std::move(text);
    reply->answered = true;
  });
  return reply;
}

void AppFixture::when_answered(std::function<void()> then) {
  bool all = true;
  for (const auto& reply : replies_) all = all && reply->answered;
  if (all) return then();
  // Tries again in 2 ms. The list is read afresh each time, so calls made in the meantime are
  // waited for as well.
  GSource* later = g_timeout_source_new(2);
  attach(shell.main_context(), later, [this, then = std::move(then)]() mutable { when_answered(std::move(then)); });
}

}  // namespace corvanta::testing
