/*
 * Loads the test CAs, the server certificate and its key from PEM files in the directory named by
 * CORVANTA_TEST_PKI_DIR. A file that cannot be loaded prints the GLib error and aborts the whole
 * test binary, so callers need no null check and own the reference they get.
 */
#include "support/test_pki.h"

#include <cstdlib>
#include <cstdio>

namespace corvanta::testing {
namespace {

std::string pki_file(const char* name) { return std::string(CORVANTA_TEST_PKI_DIR) + "/" + name; }

GTlsDatabase* database(const char* name) {
  GError* error = nullptr;
  GTlsDatabase* db = g_tls_file_database_new(pki_file(name).c_str(), &error);
  if (db == nullptr) {
    std::fprintf(stderr, "test CA %s: %s\n", name, error->message);
    std::abort();
  }
  return db;
}

}  // namespace

GTlsDatabase* test_ca_database() { return database("ca.pem"); }
GTlsDatabase* foreign_ca_database() { return database("foreign_ca.pem"); }

GTlsCertificate* test_server_certificate() {
  GError* error = nullptr;
  GTlsCertificate* certificate =
      g_tls_certificate_new_from_files(pki_file("leaf.pem").c_str(), pki_file("leaf.key").c_str(), &error);
  if (certificate == nullptr) {
    std::fprintf(stderr, "test certificate: %s\n", error->message);
    std::abort();
  }
  return certificate;
}

}  // namespace corvanta::testing
