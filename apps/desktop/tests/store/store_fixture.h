#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "common/runtime.h"
#include "store/request.h"
#include "store/store.h"
#include "temp_dir.h"

namespace corvanta::testing {

// "<reply JSON>" or "!<error kind>", to compare replies in tables.
inline std::string describe(const Result<Json>& result) {
  if (result) return dump_json(*result);
  return "!" + std::string(error_name(result.error()));
}

// Every row that `sql` selects, one line each, values separated by "|".
inline std::string query_rows(store::Store& store, const char* sql) {
  std::string out;
  auto guard = store.connection().lock();
  EXPECT_TRUE(guard.has_value());
  if (!guard) return out;
  sqlite3_exec(
      (*guard)->db, sql,
      [](void* sink, int columns, char** values, char**) {
        auto& text = *static_cast<std::string*>(sink);
        for (int i = 0; i < columns; ++i) text += std::string(values[i] ? values[i] : "NULL") + "|";
        text += "\n";
        return 0;
      },
      &out, nullptr);
  return out;
}

class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = Runtime::start();
    reset();
  }

  // A fresh store in a new directory, then `populate`.
  void reset() {
    store_.reset();
    dir_ = std::make_unique<TempDir>();
    auto opened = store::open_store(dir_->path() / "data", *runtime_);
    ASSERT_TRUE(opened.ok());
    store_ = *opened;
    populate();
  }

  virtual void populate() {}

  Result<Json> run(store::StoreOp op, std::string path, std::string text = "", std::string to = "") {
    return store::handle_store_request(*store_, store::StoreRequest{op, std::move(path), std::move(text), std::move(to)});
  }

  std::string ask(store::StoreOp op, std::string path, std::string text = "", std::string to = "") {
    return describe(run(op, std::move(path), std::move(text), std::move(to)));
  }

  // Runs SQL on the store's own connection (tests only).
  void sql(const char* text) {
    auto guard = store_->connection().lock();
    ASSERT_TRUE(guard.has_value());
    ASSERT_EQ(sqlite3_exec((*guard)->db, text, nullptr, nullptr, nullptr), SQLITE_OK) << text;
  }

  // Every row of files and chunks with the storage class of each value.
  std::string snapshot() {
    return query_rows(
        *store_,
        "SELECT 'f',id,path,typeof(path),quote(parent),name,kind,typeof(kind),hex(data),typeof(data) FROM files "
        "UNION ALL SELECT 'c',id,file,typeof(file),'','','','',hex(data),typeof(data) FROM chunks ORDER BY 1,2");
  }

  std::unique_ptr<Runtime> runtime_;
  std::unique_ptr<TempDir> dir_;
  std::shared_ptr<store::Store> store_;
};

}  // namespace corvanta::testing
