/*
 * Runs the CORVANTA_HARNESS program as a child process and judges it by exit status, standard
 * output, standard error and the files it leaves behind. Calls go in as one JSON object per line,
 * and the reply lines are matched to them by id. Each run is a new process, so state passes from
 * one to the next only through the data directory and the keychain file. Tests control what
 * persists by the switches they pass, with paths inside a TempDir of their own.
 */
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "common/json.h"
#include "tests/main/app_fixture.h"

namespace corvanta {
namespace {

// `status` stays -1 when the process could not be started or communication failed, which no
// expected exit code equals. `err` then begins with the GLib message; otherwise it holds just the
// child's standard error.
struct HarnessRun {
  int status = -1;
  std::vector<std::string> lines;
  std::string err;
};

// Runs the harness to its end: all of `input` is written, standard input is closed, and both
// outputs are collected before returning, so callers never see a partial run.
HarnessRun run_harness(const std::vector<std::string>& args, const std::string& input) {
  std::vector<const char*> argv{CORVANTA_HARNESS};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  // The array is null terminated because g_subprocess_newv takes no length. Its pointers borrow
  // from `args`, which therefore must stay unchanged until the process is started.
  argv.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_newv(
      argv.data(),
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
      &error);
  HarnessRun run;
  if (process == nullptr) {
    run.err = error->message;
    g_error_free(error);
    return run;
  }
  char* out = nullptr;
  char* err = nullptr;
  // Feeds the input and drains both pipes together, so neither side can block on a full pipe. It
  // returns once the process has ended, and only then may the exit status be asked for. Output
  // that is not valid UTF-8 ends up in the else branch.
  if (g_subprocess_communicate_utf8(process, input.c_str(), nullptr, &out, &err, &error)) {
    run.status = g_subprocess_get_exit_status(process);
  } else {
    run.err = error->message;
    g_error_free(error);
  }
  // `out` is still null after a failed exchange, and a string stream cannot be built from a null
  // pointer. A newline at the end of the output adds no empty last line.
  std::istringstream lines(out != nullptr ? out : "");
  for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
  // Appended, so a GLib message stored above is kept in front of the child's own text.
  if (err != nullptr) run.err += err;
  g_free(out);
  g_free(err);
  g_object_unref(process);
  return run;
}

// Mixes valid calls with a misspelled name, a mistyped argument and a line that is not JSON, to
// show that a bad line is answered and the lines after it still run.
TEST(Harness, AnswersOneLinePerCallAndChannelMessage) {
  testing::TempDir dir;
  const std::string input =
      R"({"id": 1, "cmd": "desktop_platform", "args": {}})" "\n"
      R"({"id": 2, "cmd": "Desktop_platform", "args": {}})" "\n"
      R"({"id": 3, "cmd": "keep_awake", "args": {"active": "true"}})" "\n"
      "this is not json\n"
      R"({"id": 4, "cmd": "lobby_close", "args": {"id": "67e55044-10b1-426f-9247-bb680e5fe0c8"}})" "\n"
      R"({"id": 5, "cmd": "plugin:event|listen", "args": {"event": "close-requested", "handler": {"$channel": 9}}})" "\n"
      R"({"id": 6, "cmd": "ble_open", "args": {"owner": "67e55044-10b1-426f-9247-bb680e5fe0c8", "events": {"$channel": 4}}})" "\n";
  HarnessRun run = run_harness({"--data-dir", (dir.path() / "data").string(), "--simulated-devices"}, input);
  ASSERT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> by_id;
  for (const std::string& line : run.lines) {
    Json value = Json::parse(line);
    // Keyed by id because replies may come in another order than the calls. The key is dumped
    // JSON: id 1 is stored under "1", and the reply to the unreadable line, which has no id to
    // echo, under "null".
    by_id[value["id"].dump()] = line;
  }
  EXPECT_EQ(by_id["1"], R"({"id":1,"ok":"macos"})");
  EXPECT_EQ(by_id["2"], R"({"id":2,"error":"Command Desktop_platform not found"})");
  EXPECT_EQ(by_id["3"],
            R"({"id":3,"error":"invalid args `active` for command `keep_awake`: invalid type: string \"true\", expected a boolean"})");
  EXPECT_EQ(by_id["4"], R"({"id":4,"ok":null})");
  EXPECT_EQ(by_id["5"], R"({"id":5,"ok":1})");
  EXPECT_EQ(by_id["6"], R"({"id":6,"ok":null})");
  // Only the fixed start is compared; the detail after the colon is left open.
  EXPECT_EQ(by_id["null"].rfind(R"({"id":null,"error":"invalid harness line: )", 0), 0u);
  // The test never creates the `data` directory itself, so this also shows that the harness makes
  // it.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "data" / "corvanta.sqlite3"));
}

// The real store and vault behind the dispatcher; the keychain file carries the master key from one
// run to the next, so a secret written in the first run reads back in the second.
TEST(Harness, SecretsAndFilesPersistAcrossRunsWithTheKeychainFile) {
  testing::TempDir dir;
  const std::vector<std::string> args{"--data-dir", (dir.path() / "data").string(), "--keychain-file",
                                      (dir.path() / "keychain").string()};
  HarnessRun first = run_harness(args,
      R"({"id": 1, "cmd": "secret_write", "args": {"key": "corvanta.auth.production.pointer", "value": "s3cret"}})" "\n"
      R"({"id": 2, "cmd": "local_store", "args": {"request": {"op": "writeText", "path": "notes.txt", "text": "hola"}}})" "\n");
  ASSERT_EQ(first.status, 0) << first.err;
  // A reply carries either `ok` or `error`, so a missing `error` key is enough to show that the
  // write succeeded.
  for (const std::string& line : first.lines) EXPECT_EQ(Json::parse(line).count("error"), 0u) << line;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "keychain"));

  HarnessRun second = run_harness(args,
      R"({"id": 3, "cmd": "secret_read", "args": {"key": "corvanta.auth.production.pointer"}})" "\n"
      R"({"id": 4, "cmd": "local_store", "args": {"request": {"op": "readText", "path": "notes.txt"}}})" "\n");
  ASSERT_EQ(second.status, 0) << second.err;
  // Compared as a set, because the two replies may arrive in either order.
  std::set<std::string> lines(second.lines.begin(), second.lines.end());
  EXPECT_TRUE(lines.contains(R"({"id":3,"ok":"s3cret"})")) << ::testing::PrintToString(second.lines);
  EXPECT_TRUE(lines.contains(R"({"id":4,"ok":"hola"})")) << ::testing::PrintToString(second.lines);

  // Without the keychain file the master key is gone and the stored secret cannot be read.
  HarnessRun forgotten = run_harness({"--data-dir", (dir.path() / "data").string()},
      R"({"id": 5, "cmd": "secret_read", "args": {"key": "corvanta.auth.production.pointer"}})" "\n");
  // Exactly one line must come back. The next check only rules out the stored secret and leaves
  // the form of the answer open.
  ASSERT_EQ(forgotten.lines.size(), 1u);
  EXPECT_NE(forgotten.lines[0], R"({"id":5,"ok":"s3cret"})");
}

// The same call runs with and without the switch, so the change from null to `busy` can only come
// from it. Comparing whole vectors also rules out extra output lines.
TEST(Harness, RefusedKeepAwakeAndBadSwitchValues) {
  testing::TempDir dir;
  const std::string data = (dir.path() / "data").string();
  const std::string keep_awake = R"({"id": 1, "cmd": "keep_awake", "args": {"active": true}})" "\n";
  HarnessRun granted = run_harness({"--data-dir", data}, keep_awake);
  ASSERT_EQ(granted.status, 0) << granted.err;
  EXPECT_EQ(granted.lines, (std::vector<std::string>{R"({"id":1,"ok":null})"}));
  HarnessRun refused = run_harness({"--data-dir", data, "--refuse-keep-awake"}, keep_awake);
  ASSERT_EQ(refused.status, 0) << refused.err;
  EXPECT_EQ(refused.lines, (std::vector<std::string>{R"({"id":1,"error":"busy"})"}));

  // A negative number, a word, a number with a unit, and empty text. Exit status 2 stands for a
  // bad switch value, as against 1 for the setup failure in the next test.
  for (const char* value : {"-1", "soon", "10ms", ""}) {
    HarnessRun bad = run_harness({"--data-dir", data, "--simulated-devices", "--drop-trainer-link-after-ms", value}, "");
    EXPECT_EQ(bad.status, 2) << value;
    EXPECT_NE(bad.err.find("--drop-trainer-link-after-ms takes whole milliseconds"), std::string::npos) << bad.err;
  }
}

TEST(Harness, ReportsASetupFailureAndStops) {
  testing::TempDir dir;
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // the harness starts. A plain file now sits on the path, so no directory can be made there.
  std::ofstream(dir.path() / "occupied") << "a file where the data directory should be";
  HarnessRun run = run_harness({"--data-dir", (dir.path() / "occupied").string()}, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Failed to setup app: Cannot open Corvanta storage"), std::string::npos) << run.err;
  // The failure is reported on standard error alone, so a reader of reply lines sees nothing.
  EXPECT_TRUE(run.lines.empty());
}

}  // namespace
}  // namespace corvanta
