/*
 * Builds a backend for a fixed test project whose connections are redirected to a local port and
 * checked against a given CA file. An unreadable CA returns an error before any backend is made.
 */
#include "main/test_backend.h"

#include <gio/gio.h>

namespace corvanta::app {
namespace {

constexpr const char* kTestProject = R"({"url":"https://testproject.supabase.co","publishableKey":"sb_publishable_test"})";

}  // namespace

Result<std::shared_ptr<backend::Backend>, std::string> load_test_backend(Runtime& runtime, int port,
                                                                        const std::string& ca_file) {
  GError* error = nullptr;
  GTlsDatabase* database = g_tls_file_database_new(ca_file.c_str(), &error);
  if (database == nullptr) {
    std::string message = error->message;
    g_error_free(error);
    return Err{"cannot read " + ca_file + ": " + message};
  }
  GSocketConnectable* remote = g_network_address_new("127.0.0.1", static_cast<guint16>(port));
  auto made = backend::new_backend(runtime, kTestProject, backend::NetworkOverride{remote, database});
  // Drops this function's own references, whether or not new_backend succeeded.
  g_object_unref(remote);
  g_object_unref(database);
  return made;
}

}  // namespace corvanta::app
