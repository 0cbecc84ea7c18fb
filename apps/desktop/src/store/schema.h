#pragma once

namespace corvanta::store {

// Runs at every open: connection pragmas, then the tables, the root row and the schema version in
// one transaction.
inline constexpr const char STORE_SCHEMA[] =
    "\n"
    "     PRAGMA journal_mode=WAL;\n"
    "     PRAGMA synchronous=FULL;\n"
    "     PRAGMA foreign_keys=ON;\n"
    "     PRAGMA secure_delete=ON;\n"
    "     PRAGMA trusted_schema=OFF;\n"
    "     BEGIN IMMEDIATE;\n"
    "     CREATE TABLE IF NOT EXISTS files(\n"
    "       id INTEGER PRIMARY KEY,path TEXT UNIQUE NOT NULL,parent TEXT,name TEXT NOT NULL,\n"
    "       kind INTEGER NOT NULL CHECK(kind IN (0,1,2)),data BLOB NOT NULL\n"
    "     );\n"
    "     CREATE INDEX IF NOT EXISTS files_by_parent ON files(parent,name);\n"
    "     CREATE TABLE IF NOT EXISTS chunks(\n"
    "       id INTEGER PRIMARY KEY,file INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,\n"
    "       data BLOB NOT NULL\n"
    "     );\n"
    "     CREATE INDEX IF NOT EXISTS by_file ON chunks(file,id);\n"
    "     CREATE TABLE IF NOT EXISTS secrets(key TEXT PRIMARY KEY, encrypted BLOB NOT NULL);\n"
    "     INSERT OR IGNORE INTO files(path,parent,name,kind,data) VALUES ('',NULL,'',0,x'');\n"
    "     PRAGMA user_version=1;\n"
    "     COMMIT;";

}  // namespace corvanta::store
