#pragma once

#include <string>

#include <gio/gio.h>

namespace corvanta::testing {

// The host name the test server certificate names (and 127.0.0.1).
inline constexpr const char* kTestProjectHost = "testproject.supabase.co";
inline constexpr const char* kTestProjectUrl = "https://testproject.supabase.co";

// A TLS database trusting the test CA only (new reference).
GTlsDatabase* test_ca_database();
// A TLS database trusting an unrelated CA only (new reference).
GTlsDatabase* foreign_ca_database();
// The fake servers' certificate and key (new reference).
GTlsCertificate* test_server_certificate();

}  // namespace corvanta::testing
