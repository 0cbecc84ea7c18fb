/*
 * Loads a recorded JSON fixture and swaps the marks in its text for values a test supplies, so the
 * recorded text can stand next to what a run really sent.
 */
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "common/json.h"

namespace corvanta::testing {

// The recorded requests and lobby frames of the web side (test-support/scenarios/backend-requests.json).
inline Json backend_requests_fixture() {
  // A file that cannot be opened reads as an empty text, so the failure only surfaces in the parse
  // below.
  std::ifstream in(std::string(CORVANTA_SCENARIOS_DIR) + "/backend-requests.json");
  return Json::parse(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

// The text with every placeholder of the fixture replaced.
inline std::string fill_placeholders(std::string text, const std::string& access, const std::string& refresh) {
  const std::pair<std::string, std::string> fills[] = {{"{{access_handle}}", access},
                                                       {"{{refresh_handle}}", refresh},
                                                       {"{{code}}", "123456"},
                                                       {"{{client_info}}", "supabase-js/2.109.0"}};
  for (const auto& [placeholder, value] : fills) {
    // Searching resumes behind the inserted value: a six-character code put in at offset 10
    // continues at 16, so inserted text is not matched again for the same placeholder.
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
      text.replace(at, placeholder.size(), value);
    }
  }
  return text;
}

}  // namespace corvanta::testing
