/*
 * Tests the store from its small pure rules up to whole requests: path checks, the capacity limit,
 * opening a database on disk, then each operation on a live store. The operation tests send
 * requests through the fixture and compare replies written as JSON or as "!" and an error kind.
 * Many also compare a dump of the tables before and after, to show that a refused request changed
 * nothing. Where a reply can't show the stored form, the test queries SQLite directly under the
 * store's lock.
 */
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "store/path.h"
#include "store/schema.h"
#include "store/sqlite.h"
#include "store_fixture.h"

namespace corvanta::testing {
namespace {

using store::StoreOp;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(StorePath, Rules) {
  const std::string component200(200, 'a');
  struct Case {
    std::string path;
    bool valid;
  };
  // Each round adds 201 characters, so three rounds give 603 and 37 b's bring the path to exactly
  // 640. No component is longer than 200, so the row with one more character fails on total length
  // alone.
  std::string long640;
  while (long640.size() + 201 <= 640) long640 += component200 + "/";
  long640 += std::string(640 - long640.size(), 'b');
  // The rows pin both limits at their edge: 200 characters for a component and 640 for a path.
  // Dots are refused only when a component is exactly "." or "..", so "..." and ".hidden" pass.
  // Empty components, spaces, non-ASCII letters and an embedded NUL are refused.
  const Case cases[] = {
      {"", true},
      {"a", true},
      {"A-Z_a.z/0.9", true},
      {"...", true},
      {".hidden", true},
      {component200, true},
      {component200 + "a", false},
      {long640, true},
      {long640 + "c", false},
      {".", false},
      {"..", false},
      {"a/./b", false},
      {"a/../b", false},
      {"/a", false},
      {"a/", false},
      {"a//b", false},
      {"/", false},
      {"a b", false},
      {" a", false},
      {"caf\xc3\xa9", false},
      {std::string("a\0b", 3), false},
      {"a*", false},
      {"a?", false},
      {"a[b]", false},
      {"a\\b", false},
      {"a:b", false},
  };
  // Guards the setup: if the length were off, the rows at the limit would no longer test the
  // limit.
  ASSERT_EQ(long640.size(), 640u);
  for (const auto& c : cases) {
    EXPECT_EQ(store::validate_store_path(c.path).ok(), c.valid) << c.path;
  }
}

TEST(StorePath, Split) {
  auto top = store::split_store_path("a");
  ASSERT_TRUE(top.ok());
  EXPECT_EQ(top->parent, "");
  EXPECT_EQ(top->name, "a");
  auto deep = store::split_store_path("a/b/c");
  ASSERT_TRUE(deep.ok());
  EXPECT_EQ(deep->parent, "a/b");
  EXPECT_EQ(deep->name, "c");
  // The root is a valid path but has no name or parent, so it can't be split.
  EXPECT_FALSE(store::split_store_path("").ok());
}

// Pins the length and first character of the schema text, so an edit that changes its length fails
// here until the number is updated.
TEST(StoreSchema, BatchIsExact) {
  EXPECT_EQ(std::strlen(store::STORE_SCHEMA), 893u);
  EXPECT_EQ(store::STORE_SCHEMA[0], '\n');
}

TEST(StoreCapacity, Clamp) {
  struct Case {
    std::uint64_t fragment, blocks, expected;
  };
  // The ceiling is 2^53 - 1, the largest value up to which a double holds every whole number
  // exactly. 4096 * 2^50 is 2^62, which fits 64 bits but is over the ceiling. The last row's
  // product overflows 64 bits and must clamp too, not wrap to a small number.
  const Case cases[] = {
      {4096, 10, 40960},
      {0, 100, 0},
      {1, 9'007'199'254'740'991, 9'007'199'254'740'991},
      {1, 9'007'199'254'740'992, 9'007'199'254'740'991},
      {4096, std::uint64_t{1} << 50, 9'007'199'254'740'991},
      {~std::uint64_t{0}, ~std::uint64_t{0}, 9'007'199'254'740'991},
  };
  for (const auto& c : cases) EXPECT_EQ(store::clamp_capacity(c.fragment, c.blocks), c.expected);
}

class StoreOpenTest : public ::testing::Test {
 protected:
  // Two levels below the temporary directory, neither of which exists at the start, so a test that
  // doesn't create them relies on open_store to do so.
  std::filesystem::path data() const { return dir_.path() / "nested" / "data"; }
  TempDir dir_;
  std::unique_ptr<Runtime> runtime_ = Runtime::start();
};

TEST_F(StoreOpenTest, CreatesOwnerOnlyDirectoryAndSchema) {
  std::filesystem::create_directories(data());
  // Starts from a directory open to everyone, so the test shows that opening tightens an existing
  // one and doesn't just create new ones with the right mode.
  std::filesystem::permissions(data(), std::filesystem::perms::all);
  auto opened = store::open_store(data(), *runtime_);
  ASSERT_TRUE(opened.ok());
  struct stat info {};
  ASSERT_EQ(stat(data().c_str(), &info), 0);
  // The mask keeps the set-id and sticky bits as well, so a stray one of those would also fail.
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  auto guard = (*opened)->connection().lock();
  ASSERT_TRUE(guard.has_value());
  sqlite3* db = (*guard)->db;
  // Reads the first column as bytes. SQLite hands out an integer as its decimal text here, so
  // numbers and strings can both be compared as strings.
  auto single = [&](const char* sql) {
    store::Statement q(db, sql);
    EXPECT_EQ(q.step(), store::Statement::Step::row) << sql;
    auto bytes = q.column_blob(0);
    return std::string(bytes.begin(), bytes.end());
  };
  EXPECT_EQ(single("PRAGMA user_version"), "1");
  EXPECT_EQ(single("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(single("PRAGMA foreign_keys"), "1");
  EXPECT_EQ(single("PRAGMA secure_delete"), "1");
  // The root row must hold an empty blob and not NULL, and its parent must be NULL, which marks it
  // as the top.
  EXPECT_EQ(single("SELECT count(*) FROM files WHERE path='' AND parent IS NULL AND name='' AND kind=0 AND "
                   "typeof(data)='blob' AND length(data)=0"),
            "1");
  // sqlite_schema lists tables and indexes alike, so one count covers all five names.
  EXPECT_EQ(single("SELECT count(*) FROM sqlite_schema WHERE name IN ('files','chunks','secrets','files_by_parent',"
                   "'by_file')"),
            "5");
}

TEST_F(StoreOpenTest, ReopenKeepsDataAndOneRoot) {
  {
    // The inner scope releases the first store before the second is opened on the same file, so
    // the data must come back from disk.
    auto first = store::open_store(data(), *runtime_);
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(store::handle_store_request(**first, {StoreOp::append, "j", "line\n", ""}).ok());
  }
  auto second = store::open_store(data(), *runtime_);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(describe(store::handle_store_request(**second, {StoreOp::read_text, "j", "", ""})), "\"line\\n\"");
  // The root must not show up as its own child after the second open, and the file must be listed
  // once.
  EXPECT_EQ(describe(store::handle_store_request(**second, {StoreOp::list, "", "", ""})), "[\"j\"]");
}

TEST_F(StoreOpenTest, NewerSchemaRefusedAndFileUntouched) {
  std::filesystem::create_directories(data());
  const auto file = data() / "corvanta.sqlite3";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // Version 2 is one above the 1 that a newly opened store writes.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE other(x); PRAGMA user_version=2;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closing first makes sure the file is complete before its bytes are taken for the comparison.
    sqlite3_close(db);
  }
  const std::string before = read_file(file);
  auto opened = store::open_store(data(), *runtime_);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "storage");
  // Comparing raw bytes also catches changes that a query would miss, such as a different journal
  // mode in the file header.
  EXPECT_EQ(read_file(file), before);
}

TEST_F(StoreOpenTest, UnusableDirectoryFails) {
  // A regular file stands where a parent directory is needed, so no directory can be made below
  // it.
  std::ofstream(dir_.path() / "plain") << "x";
  auto opened = store::open_store(dir_.path() / "plain" / "data", *runtime_);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "storage");
}

class StoreOpsTest : public StoreFixture {
 protected:
  // Runs after each reset, so every table row starts from the same tree: a directory with one
  // entry of each kind, and a file at the top. The log is written by two appends, so reading it
  // back as "ab" shows that the parts are joined.
  void populate() override {
    ASSERT_EQ(ask(StoreOp::directory, "docs/sub"), "null");
    ASSERT_EQ(ask(StoreOp::write_text, "docs/note.txt", "hello"), "null");
    ASSERT_EQ(ask(StoreOp::write_bytes, "docs/blob", "AAH/"), "null");
    ASSERT_EQ(ask(StoreOp::append, "docs/log", "a"), "null");
    ASSERT_EQ(ask(StoreOp::append, "docs/log", "b"), "null");
    ASSERT_EQ(ask(StoreOp::write_text, "top.txt", "t"), "null");
  }
};

TEST_F(StoreOpsTest, OperationsTable) {
  struct Case {
    StoreOp op;
    std::string path, text, to, expected;
  };
  // Texts exactly at a limit must be accepted and those one character over refused. The base64
  // text goes over by a whole group of four characters.
  const std::string at_file_limit(store::MAX_FILE_BYTES, 'x');
  const std::string over_file_limit(store::MAX_FILE_BYTES + 1, 'x');
  const std::string at_append_limit(store::MAX_APPEND_TEXT, 'y');
  const std::string over_append_limit(store::MAX_APPEND_TEXT + 1, 'y');
  const std::string over_base64_limit(store::MAX_WRITE_BYTES_TEXT + 4, 'A');
  // The base64 rows need full padding and zero spare bits: "AA==" passes, "AAE" lacks its padding,
  // and "AAF=" leaves a set bit after the last whole byte. An empty text is a valid empty file.
  // Append reports storage for the root and for a directory, where the write operations report
  // invalid. Removing something absent succeeds.
  const Case cases[] = {
      {StoreOp::list, "", "", "", R"(["docs","top.txt"])"},
      {StoreOp::list, "docs", "", "", R"(["blob","log","note.txt","sub"])"},
      {StoreOp::list, "docs/sub", "", "", "[]"},
      {StoreOp::list, "docs/note.txt", "", "", "!storage"},
      {StoreOp::list, "missing", "", "", "!storage"},
      {StoreOp::list, "docs/", "", "", "!invalid"},
      {StoreOp::exists, "", "", "", "true"},
      {StoreOp::exists, "docs/sub", "", "", "true"},
      {StoreOp::exists, "docs/blob", "", "", "true"},
      {StoreOp::exists, "nope", "", "", "false"},
      {StoreOp::exists, "a b", "", "", "!invalid"},
      {StoreOp::read_text, "docs/log", "", "", "\"ab\""},
      {StoreOp::read_text, "docs/note.txt", "", "", "\"hello\""},
      {StoreOp::read_text, "docs/blob", "", "", "!storage"},
      {StoreOp::read_text, "docs", "", "", "!storage"},
      {StoreOp::read_text, "", "", "", "!storage"},
      {StoreOp::read_text, "missing", "", "", "!storage"},
      {StoreOp::read_bytes, "docs/blob", "", "", "\"AAH/\""},
      {StoreOp::read_bytes, "docs/note.txt", "", "", "!storage"},
      {StoreOp::read_bytes, "docs", "", "", "!storage"},
      {StoreOp::read_bytes, "..", "", "", "!invalid"},
      {StoreOp::write_text, "", "x", "", "!invalid"},
      {StoreOp::write_text, "docs", "x", "", "!invalid"},
      {StoreOp::write_text, "nodir/x", "x", "", "!storage"},
      {StoreOp::write_text, "docs/note.txt/x", "x", "", "!storage"},
      {StoreOp::write_text, "docs/new", "x", "", "null"},
      {StoreOp::write_text, "docs/note.txt", "", "", "null"},
      {StoreOp::write_text, "docs/blob", "now text", "", "null"},
      {StoreOp::write_text, "docs/big", at_file_limit, "", "null"},
      {StoreOp::write_text, "docs/big", over_file_limit, "", "!invalid"},
      {StoreOp::write_bytes, "docs/b2", "AAH", "", "!invalid"},
      {StoreOp::write_bytes, "docs/b2", "AAF=", "", "!invalid"},
      {StoreOp::write_bytes, "docs/b2", "AA==", "", "null"},
      {StoreOp::write_bytes, "docs/b2", "AAE", "", "!invalid"},
      {StoreOp::write_bytes, "docs/b2", "A A=", "", "!invalid"},
      {StoreOp::write_bytes, "docs/b2", "", "", "null"},
      {StoreOp::write_bytes, "docs", "AA==", "", "!invalid"},
      {StoreOp::write_bytes, "docs/note.txt", "AA==", "", "null"},
      {StoreOp::write_bytes, "docs/b2", over_base64_limit, "", "!invalid"},
      {StoreOp::append, "", "z", "", "!storage"},
      {StoreOp::append, "docs", "z", "", "!storage"},
      {StoreOp::append, "docs/blob", "z", "", "!storage"},
      {StoreOp::append, "nodir/x", "z", "", "!storage"},
      {StoreOp::append, "docs/note.txt", "z", "", "null"},
      {StoreOp::append, "docs/new.log", "", "", "null"},
      {StoreOp::append, "docs/max.log", at_append_limit, "", "null"},
      {StoreOp::append, "docs/max.log", over_append_limit, "", "!invalid"},
      {StoreOp::append, "bad path", over_append_limit, "", "!invalid"},
      {StoreOp::directory, "", "", "", "null"},
      {StoreOp::directory, "docs/sub", "", "", "null"},
      {StoreOp::directory, "x/y/z", "", "", "null"},
      {StoreOp::directory, "docs/note.txt/x", "", "", "!storage"},
      {StoreOp::directory, "top.txt", "", "", "!storage"},
      {StoreOp::directory, "x//y", "", "", "!invalid"},
      {StoreOp::remove, "", "", "", "!invalid"},
      {StoreOp::remove, "nope", "", "", "null"},
      {StoreOp::remove, "docs", "", "", "null"},
      {StoreOp::remove, "docs/log", "", "", "null"},
      {StoreOp::remove, "a/", "", "", "!invalid"},
      {StoreOp::capacity, "docs", "", "", "!invalid"},
      {StoreOp::capacity, "a b", "", "", "!invalid"},
  };
  for (const auto& c : cases) {
    // A fresh store for each row keeps a successful write or remove from affecting the rows after
    // it.
    reset();
    const std::string before = snapshot();
    const std::string got = ask(c.op, c.path, c.text, c.to);
    EXPECT_EQ(got, c.expected) << static_cast<int>(c.op) << " " << c.path.substr(0, 40);
    // Expected errors start with "!", and such a request must leave the tables as they were.
    if (c.expected.starts_with("!")) EXPECT_EQ(snapshot(), before) << "changed by a failed request: " << c.path;
  }
}

TEST_F(StoreOpsTest, ValuesAreStoredAsTextAndBlob) {
  auto guard = store_->connection().lock();
  // SQLite keeps whatever type was bound, so a path bound as a blob would not equal the same path
  // as text. The query counts rows of a wrong type and must find none. The root is exempt from the
  // parent check because its parent is NULL.
  store::Statement q((*guard)->db,
                     "SELECT count(*) FROM files WHERE typeof(path)<>'text' OR typeof(name)<>'text' OR "
                     "typeof(kind)<>'integer' OR typeof(data)<>'blob' OR (path<>'' AND typeof(parent)<>'text')");
  ASSERT_EQ(q.step(), store::Statement::Step::row);
  EXPECT_EQ(q.column_int(0), 0);
  store::Statement c((*guard)->db, "SELECT count(*) FROM chunks WHERE typeof(data)<>'blob'");
  ASSERT_EQ(c.step(), store::Statement::Step::row);
  EXPECT_EQ(c.column_int(0), 0);
}

TEST_F(StoreOpsTest, CapacityIsAWholeNumber) {
  auto reply = run(StoreOp::capacity, "");
  ASSERT_TRUE(reply.ok());
  ASSERT_TRUE(reply->is_number_unsigned());
  EXPECT_GT(reply->get<std::uint64_t>(), 0u);
  // The free space varies by machine, so the test checks the type and the range and not a value.
  EXPECT_LE(reply->get<std::uint64_t>(), store::MAX_CAPACITY_REPLY);
}

TEST_F(StoreFixture, DirectoryCreatesEveryPrefixOnce) {
  EXPECT_EQ(ask(StoreOp::directory, "a/b/c"), "null");
  EXPECT_EQ(ask(StoreOp::list, ""), R"(["a"])");
  EXPECT_EQ(ask(StoreOp::list, "a"), R"(["b"])");
  EXPECT_EQ(ask(StoreOp::list, "a/b"), R"(["c"])");
  const std::string rows = snapshot();
  EXPECT_EQ(ask(StoreOp::directory, "a/b/c"), "null");
  // The dump includes row ids, so equality shows that the second call kept the rows and did not
  // replace them.
  EXPECT_EQ(snapshot(), rows);
  // The parent appears in single quotes because the dump passes it through quote(), and the final
  // 0 is the kind of a directory.
  EXPECT_NE(rows.find("|a/b/c|text|'a/b'|c|0|"), std::string::npos) << rows;
}

TEST_F(StoreFixture, AppendThenReadAndWriteAfterAppends) {
  ASSERT_EQ(ask(StoreOp::directory, "rides"), "null");
  // The lines include an empty append, which must add nothing to the text, and a two-byte UTF-8
  // character.
  for (const char* line : {"{\"t\":1}\n", "", "{\"t\":2}\n", "\xc3\xa9\n"}) {
    ASSERT_EQ(ask(StoreOp::append, "rides/j.jsonl", line), "null");
  }
  EXPECT_EQ(describe(run(StoreOp::read_text, "rides/j.jsonl")),
            dump_json(Json("{\"t\":1}\n{\"t\":2}\n\xc3\xa9\n")));
  EXPECT_EQ(ask(StoreOp::write_text, "rides/j.jsonl", "fresh"), "null");
  EXPECT_EQ(ask(StoreOp::read_text, "rides/j.jsonl"), "\"fresh\"");
  EXPECT_EQ(ask(StoreOp::append, "rides/j.jsonl", "+"), "null");
  EXPECT_EQ(ask(StoreOp::read_text, "rides/j.jsonl"), "\"fresh+\"");
  // The lock is taken after the last ask, because requests go through the same mutex.
  auto guard = store_->connection().lock();
  store::Statement q((*guard)->db, "SELECT count(*) FROM chunks");
  ASSERT_EQ(q.step(), store::Statement::Step::row);
  // The whole-file write dropped the chunks of the earlier appends, and its own text is not kept
  // as a chunk, so the "+" is the one left.
  EXPECT_EQ(q.column_int(0), 1) << "old chunks must go with the replaced file";
}

TEST_F(StoreFixture, MoveKeepsChunksAndRemoveSparesPrefixSibling) {
  ASSERT_EQ(ask(StoreOp::directory, "ride"), "null");
  ASSERT_EQ(ask(StoreOp::directory, "ride2"), "null");
  ASSERT_EQ(ask(StoreOp::directory, "ride/inner"), "null");
  ASSERT_EQ(ask(StoreOp::append, "ride/inner/a", "1"), "null");
  ASSERT_EQ(ask(StoreOp::append, "ride2/j", "x"), "null");
  ASSERT_EQ(ask(StoreOp::append, "ride2/j", "y"), "null");
  // "-" sorts before "/" and "2" sorts after it, so the two siblings lie on either side of the
  // paths that start with "ride/". A prefix match without the slash would delete both.
  ASSERT_EQ(ask(StoreOp::write_text, "ride-old", "keep"), "null");

  EXPECT_EQ(ask(StoreOp::move, "ride2/j", "", "ride2/k"), "null");
  // Both appended parts must follow the file to its new name, in their order.
  EXPECT_EQ(ask(StoreOp::read_text, "ride2/k"), "\"xy\"");
  EXPECT_EQ(ask(StoreOp::exists, "ride2/j"), "false");

  EXPECT_EQ(ask(StoreOp::remove, "ride"), "null");
  EXPECT_EQ(ask(StoreOp::exists, "ride"), "false");
  EXPECT_EQ(ask(StoreOp::exists, "ride/inner/a"), "false");
  EXPECT_EQ(ask(StoreOp::read_text, "ride2/k"), "\"xy\"");
  EXPECT_EQ(ask(StoreOp::read_text, "ride-old"), "\"keep\"");
  EXPECT_EQ(ask(StoreOp::list, ""), R"(["ride-old","ride2"])");
  auto guard = store_->connection().lock();
  store::Statement q((*guard)->db, "SELECT count(*) FROM chunks");
  ASSERT_EQ(q.step(), store::Statement::Step::row);
  // Three chunks were written; the one under ride is gone, and the two of the moved file remain.
  EXPECT_EQ(q.column_int(0), 2) << "chunks of removed files go with them";
}

TEST_F(StoreFixture, MoveTable) {
  enum Entry { directory, file, missing };
  struct Case {
    Entry source, target;
    std::string move, move_if_absent;
  };
  // All nine pairs of source and target. A directory on either side is invalid for both
  // operations. With a missing source, move fails but move_if_absent answers false. With two
  // files, move replaces the target and move_if_absent leaves it alone.
  const Case cases[] = {
      {directory, directory, "!invalid", "!invalid"}, {directory, file, "!invalid", "!invalid"},
      {directory, missing, "!invalid", "!invalid"},   {file, directory, "!invalid", "!invalid"},
      {missing, directory, "!invalid", "!invalid"},   {file, file, "null", "false"},
      {missing, file, "!storage", "false"},           {file, missing, "null", "true"},
      {missing, missing, "!storage", "false"},
  };
  // A file is made with two appends, so "source" becomes "source!" and a move that lost a part
  // would show. For a missing entry nothing is made.
  auto make = [&](Entry entry, const std::string& path, const std::string& text) {
    if (entry == directory) ASSERT_EQ(ask(StoreOp::directory, path), "null");
    if (entry == file) {
      ASSERT_EQ(ask(StoreOp::append, path, text), "null");
      ASSERT_EQ(ask(StoreOp::append, path, "!"), "null");
    }
  };
  for (const auto& c : cases) {
    for (StoreOp op : {StoreOp::move, StoreOp::move_if_absent}) {
      // The tree is rebuilt for each operation, since a successful move would change the pair for
      // the next one.
      reset();
      ASSERT_EQ(ask(StoreOp::directory, "d"), "null");
      make(c.source, "d/src", "source");
      make(c.target, "d/dst", "target");
      const std::string before = snapshot();
      const std::string expected = op == StoreOp::move ? c.move : c.move_if_absent;
      EXPECT_EQ(ask(op, "d/src", "", "d/dst"), expected) << c.source << " " << c.target << " " << int(op);
      if (expected == "null" || expected == "true") {
        EXPECT_EQ(ask(StoreOp::read_text, "d/dst"), "\"source!\"");
        EXPECT_EQ(ask(StoreOp::exists, "d/src"), "false");
        // Just the target may remain, so a source left behind or listed twice would fail here.
        EXPECT_EQ(ask(StoreOp::list, "d"), R"(["dst"])");
      } else {
        EXPECT_EQ(snapshot(), before);
      }
    }
  }
}

TEST_F(StoreFixture, MoveRules) {
  ASSERT_EQ(ask(StoreOp::directory, "a"), "null");
  ASSERT_EQ(ask(StoreOp::directory, "b"), "null");
  ASSERT_EQ(ask(StoreOp::write_text, "a/f", "x"), "null");
  // Each request up to the next comparison breaks one rule: another directory, the same path
  // twice, the root as source, an empty target, a space in the name, or a directory as source.
  const std::string before = snapshot();
  EXPECT_EQ(ask(StoreOp::move, "a/f", "", "b/f"), "!invalid");
  EXPECT_EQ(ask(StoreOp::move, "a/f", "", "a/f"), "!invalid");
  EXPECT_EQ(ask(StoreOp::move_if_absent, "a/f", "", "a/f"), "!invalid");
  EXPECT_EQ(ask(StoreOp::move, "", "", "a/g"), "!invalid");
  EXPECT_EQ(ask(StoreOp::move, "a/f", "", ""), "!invalid");
  EXPECT_EQ(ask(StoreOp::move, "a/f", "", "a/g h"), "!invalid");
  EXPECT_EQ(ask(StoreOp::move, "a", "", "c"), "!invalid");
  EXPECT_EQ(snapshot(), before);
  // The same file moves within its directory, which shows that the refusals above came from the
  // rules and not from the setup.
  EXPECT_EQ(ask(StoreOp::move, "a/f", "", "a/g"), "null");
  EXPECT_EQ(ask(StoreOp::list, "a"), R"(["g"])");
}

TEST_F(StoreFixture, FailedStatementRollsBackEarlierSteps) {
  ASSERT_EQ(ask(StoreOp::directory, "d"), "null");
  ASSERT_EQ(ask(StoreOp::write_text, "d/target", "old"), "null");
  ASSERT_EQ(ask(StoreOp::write_text, "d/src", "new"), "null");
  // The triggers let the first statement of a request succeed and fail a later one. RAISE(ABORT)
  // undoes just the failing statement, so the earlier steps stay unless the store rolls back the
  // whole transaction.
  sql("CREATE TRIGGER no_chunks BEFORE INSERT ON chunks BEGIN SELECT RAISE(ABORT,'x'); END;"
      "CREATE TRIGGER no_rename BEFORE UPDATE ON files BEGIN SELECT RAISE(ABORT,'x'); END;");
  // Taken after the triggers exist and before the failing requests, so any row they leave behind
  // shows as a difference.
  const std::string before = snapshot();
  EXPECT_EQ(ask(StoreOp::append, "d/fresh", "x"), "!storage");  // the file row made first is undone
  EXPECT_EQ(ask(StoreOp::move, "d/src", "", "d/target"), "!storage");  // the deleted target comes back
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(ask(StoreOp::read_text, "d/target"), "\"old\"");
}

TEST_F(StoreFixture, InvalidUtf8TextIsStorage) {
  ASSERT_EQ(ask(StoreOp::append, "t", "ok"), "null");
  // c3 opens a two-byte UTF-8 sequence and 28 is not a continuation byte, so the joined text is
  // not valid UTF-8. The bytes go in through SQL to stand in for damaged data in the file.
  sql("INSERT INTO chunks(file,data) SELECT id, x'c328' FROM files WHERE path='t'");
  EXPECT_EQ(ask(StoreOp::read_text, "t"), "!storage");
}

TEST_F(StoreFixture, BrokenMutexAnswersStorage) {
  {
    auto guard = store_->connection().lock();
    ASSERT_TRUE(guard.has_value());
    // Marks the mutex as broken while it is held. The scope then releases it, so the requests
    // below meet the broken state and not a lock that is still held.
    guard->poison();
  }
  EXPECT_EQ(ask(StoreOp::exists, ""), "!storage");
  auto bytes = store::read_store_bytes(*store_, "x");
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(bytes.error(), CommandError::storage);
}

TEST_F(StoreFixture, ReadStoreBytes) {
  ASSERT_EQ(ask(StoreOp::write_bytes, "fit", "AAH/"), "null");
  ASSERT_EQ(ask(StoreOp::write_text, "txt", "x"), "null");
  ASSERT_EQ(ask(StoreOp::write_bytes, "empty", ""), "null");
  auto bytes = store::read_store_bytes(*store_, "fit");
  ASSERT_TRUE(bytes.ok());
  // The four base64 characters "AAH/" stand for three bytes: 00, 01 and ff.
  EXPECT_EQ(*bytes, (Bytes{0x00, 0x01, 0xff}));
  auto empty = store::read_store_bytes(*store_, "empty");
  ASSERT_TRUE(empty.ok());
  // An empty file is a success with no bytes, unlike a missing one, which is an error.
  EXPECT_TRUE(empty->empty());
  struct Case {
    const char* path;
    CommandError error;
  };
  // The root is a valid path but a directory, so it gives storage like a text file or a missing
  // entry. Only the malformed path is invalid.
  for (const Case& c : {Case{"txt", CommandError::storage}, Case{"", CommandError::storage},
                        Case{"missing", CommandError::storage}, Case{"a//b", CommandError::invalid}}) {
    auto result = store::read_store_bytes(*store_, c.path);
    ASSERT_FALSE(result.ok()) << c.path;
    EXPECT_EQ(result.error(), c.error) << c.path;
  }
}

}  // namespace
}  // namespace corvanta::testing
