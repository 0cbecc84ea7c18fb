/*
 * Judges the raw head of one browser request and builds the HTTP reply to it. The parser checks
 * request line, Host header, path and query in that order and gives `bad` at the first mismatch;
 * callback_reply then turns the resulting kind into a complete response. The parsing works on
 * views into the caller's head, which must stay unchanged meanwhile, while the returned code is a
 * string of its own.
 */
#include "provider/callback.h"

#include <vector>

#include <glib.h>

#include "backend/url_encoding.h"

namespace corvanta::provider {
namespace {

constexpr std::size_t kMaxCodeLength = 1024;

// An empty code passes this test, so the caller checks for that separately.
bool has_bad_code_char(std::string_view code) {
  for (char c : code) {
    if (!(g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_')) return true;
  }
  return false;
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// The sizes must match first: the views need not end in a zero byte, and the comparison may read
// a.size() bytes from both.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The values of every "Host" line of the head, after the request line and up to the first empty line.
std::vector<std::string_view> host_header_values(std::string_view lines) {
  std::vector<std::string_view> values;
  while (!lines.empty()) {
    const auto end = lines.find("\r\n");
    const std::string_view line = lines.substr(0, end);
    if (line.empty()) break;
    if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      // The first colon splits the line, so a port stays in the value: "Host: a:1" gives " a:1",
      // and the caller trims the space.
      if (equals_ignoring_case(line.substr(0, colon), "host")) values.push_back(line.substr(colon + 1));
    }
    if (end == std::string_view::npos) break;
    lines.remove_prefix(end + 2);
  }
  return values;
}

}  // namespace

CallbackOutcome parse_callback_request(std::string_view head, std::string_view callback_path) {
  const CallbackOutcome bad;
  const auto line_end = head.find("\r\n");
  if (line_end == std::string_view::npos) return bad;
  const std::string_view request_line = head.substr(0, line_end);
  constexpr std::string_view kStart = "GET ";
  constexpr std::string_view kEnd = " HTTP/1.1";
  // The minimum of 13 is 4 for "GET " plus 9 for " HTTP/1.1". "GET HTTP/1.1" has 12 characters and
  // passes both other tests by sharing one space; the length computed below would then wrap
  // around.
  if (request_line.size() < 13 || !request_line.starts_with(kStart) || !request_line.ends_with(kEnd)) return bad;
  const std::string_view target = request_line.substr(kStart.size(), request_line.size() - kStart.size() - kEnd.size());

  const auto hosts = host_header_values(head.substr(line_end + 2));
  if (hosts.size() != 1 || trim(hosts[0]) != CALLBACK_HOST) return bad;

  // The size test guards the index after it. A path without a query, or with more text before the
  // `?`, is bad.
  if (!target.starts_with(callback_path) || target.size() <= callback_path.size() ||
      target[callback_path.size()] != '?') {
    return bad;
  }
  std::vector<std::string> codes;
  for (auto& [name, value] : backend::form_decode(target.substr(callback_path.size() + 1))) {
    // An error pair decides at once, even after a code. Codes are collected instead, so that a
    // repeated one can be counted and refused.
    if (name == "error" || name == "error_code") return CallbackOutcome{CallbackOutcome::Kind::provider_error, {}};
    if (name == "code") codes.push_back(std::move(value));
  }
  if (codes.size() != 1 || codes[0].empty() || codes[0].size() > kMaxCodeLength || has_bad_code_char(codes[0])) {
    return bad;
  }
  return CallbackOutcome{CallbackOutcome::Kind::code, std::move(codes[0])};
}

std::string callback_reply(CallbackOutcome::Kind kind) {
  static constexpr std::string_view kPage =
      "Corvanta\n\nPuedes regresar a la aplicaci\xC3\xB3n y cerrar esta ventana.\nYou can return to the app and close "
      "this window.";
  const bool closing = kind != CallbackOutcome::Kind::bad;
  const std::string_view body = closing ? kPage : std::string_view{};
  std::string reply = closing ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
  // Content-Length counts bytes, so the two-byte UTF-8 letter in the page adds 2; the 404 has no
  // body and sends 0.
  reply +=
      "Content-Type: text/plain; charset=utf-8\r\n"
      "Content-Security-Policy: default-src 'none'\r\n"
      "Referrer-Policy: no-referrer\r\n"
      "Cache-Control: no-store\r\n"
      "Connection: close\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\n\r\n";
  reply += body;
  return reply;
}

}  // namespace corvanta::provider
