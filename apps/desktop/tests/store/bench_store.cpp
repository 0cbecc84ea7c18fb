// Cost of journal-style appends and of reading a ride's journal back, through the store's command
// path, beside the same work done with plain SQLite statements.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include <sqlite3.h>

#include "store/commands.h"
#include "temp_dir.h"

namespace {

using namespace corvanta;
using Clock = std::chrono::steady_clock;

constexpr int kAppends = 2000;
constexpr int kRideLines = 10'800;

// Builds a line of exactly 200 bytes whatever the digits of i. For i = 0 the text before the
// padding is 107 bytes, so 200 - 3 - 107 = 90 x's are added, and the 3 covers the closing quote,
// brace and newline. The prefix must stay within 197 bytes or the unsigned subtraction wraps.
std::string journal_line(int i) {
  std::string line = "{\"t\":" + std::to_string(i) + ",\"power\":231,\"cadence\":88,\"heartRate\":142,"
                     "\"target\":230,\"speed\":9.41,\"distance\":" + std::to_string(i * 9) + ",\"ergOn\":true,\"pad\":\"";
  line += std::string(200 - 3 - line.size(), 'x');
  line += "\"}\n";
  return line;
}

// One local_store call, waiting for its answer.
bool call(store::Store& store, store::StoreRequest request) {
  std::mutex mutex;
  std::condition_variable done;
  bool answered = false;
  bool ok = false;
  store::local_store(store, std::move(request),
                     Resolver(
                         [&](bool success, std::string) {
                           // The callback writes to locals of call by reference, which works
                           // because call does not return before answered is set. Notifying under
                           // the mutex keeps the waiter from leaving, and destroying done, in the
                           // middle of notify_all.
                           std::lock_guard hold(mutex);
                           answered = true;
                           ok = success;
                           done.notify_all();
                         },
                         CommandError::storage));
  std::unique_lock hold(mutex);
  // The predicate also covers an answer that arrived before this wait began, when the notification
  // has already passed.
  done.wait(hold, [&] { return answered; });
  return ok;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same appends as plain inserts on a database with the same pragmas, one transaction each.
double plain_appends(const std::filesystem::path& dir, int count) {
  sqlite3* db = nullptr;
  sqlite3_open((dir / "plain.sqlite3").c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; CREATE TABLE chunks(id INTEGER PRIMARY KEY,"
               "file INTEGER NOT NULL, data BLOB NOT NULL)",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO chunks(file,data) VALUES(1,?)", -1, &insert, nullptr);
  auto start = Clock::now();
  // There is no BEGIN, so each step commits on its own. Building the line is part of the timed
  // loop, as it is in the loop in main that this is compared with.
  for (int i = 0; i < count; ++i) {
    auto line = journal_line(i);
    sqlite3_bind_blob(insert, 1, line.data(), static_cast<int>(line.size()), SQLITE_TRANSIENT);
    sqlite3_step(insert);
    // A statement must be reset before the next bind, or SQLite refuses the new value.
    sqlite3_reset(insert);
  }
  double elapsed = seconds_since(start);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return elapsed;
}

// Loads the lines untimed, then times preparing the query, stepping through it and joining the
// chunks into one string. The byte count goes out through size for the report.
double plain_read(const std::filesystem::path& dir, int lines, std::size_t& size) {
  sqlite3* db = nullptr;
  sqlite3_open((dir / "ride.sqlite3").c_str(), &db);
  // The open transaction makes the whole load one commit instead of one for each line.
  sqlite3_exec(db, "CREATE TABLE chunks(id INTEGER PRIMARY KEY, file INTEGER NOT NULL, data BLOB NOT NULL);BEGIN",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO chunks(file,data) VALUES(1,?)", -1, &insert, nullptr);
  for (int i = 0; i < lines; ++i) {
    auto line = journal_line(i);
    sqlite3_bind_blob(insert, 1, line.data(), static_cast<int>(line.size()), SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  auto start = Clock::now();
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db, "SELECT data FROM chunks WHERE file=1 ORDER BY id", -1, &query, nullptr);
  std::string text;
  while (sqlite3_step(query) == SQLITE_ROW) {
    text.append(static_cast<const char*>(sqlite3_column_blob(query, 0)),
                static_cast<std::size_t>(sqlite3_column_bytes(query, 0)));
  }
  double elapsed = seconds_since(start);
  size = text.size();
  sqlite3_finalize(query);
  sqlite3_close(db);
  return elapsed;
}

}  // namespace

int main() {
  // Locals are destroyed in reverse, so the store goes before the runtime it was opened with, and
  // the directory is removed last.
  testing::TempDir dir;
  auto runtime = Runtime::start();
  auto opened = store::open_store(dir.path() / "data", *runtime);
  if (!opened) {
    std::fprintf(stderr, "open_store failed\n");
    return 1;
  }
  store::Store& store = **opened;
  // Appends need their parent directory to exist; if this call fails, the first append fails too
  // and ends the run.
  call(store, {store::StoreOp::directory, "rides", "", ""});

  auto start = Clock::now();
  for (int i = 0; i < kAppends; ++i) {
    if (!call(store, {store::StoreOp::append, "rides/journal", journal_line(i), ""})) return 1;
  }
  const double command_append = seconds_since(start) / kAppends;
  const double plain_append = plain_appends(dir.path(), kAppends) / kAppends;

  // Fills a second file for the read test. This loop is not timed, since the clock is restarted
  // after it.
  for (int i = 0; i < kRideLines; ++i) {
    if (!call(store, {store::StoreOp::append, "rides/ride", journal_line(i), ""})) return 1;
  }
  start = Clock::now();
  if (!call(store, {store::StoreOp::read_text, "rides/ride", "", ""})) return 1;
  const double command_read = seconds_since(start);
  std::size_t size = 0;
  const double plain = plain_read(dir.path(), kRideLines, size);

  // The averages are in seconds, so 1e6 turns them into microseconds: 0.00012 s prints as 120.0
  // us. A ratio above 1 means the command path is slower.
  std::printf("append of %zu bytes via local_store: %.1f us; plain insert: %.1f us; ratio %.2f\n",
              journal_line(0).size(), command_append * 1e6, plain_append * 1e6, command_append / plain_append);
  std::printf("readText of %d lines (%zu bytes) via local_store: %.2f ms; plain select: %.2f ms; ratio %.2f\n",
              kRideLines, size, command_read * 1e3, plain * 1e3, command_read / plain);
  return 0;
}
