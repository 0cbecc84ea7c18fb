/*
 * Pins the texts of the loopback sign-in callback: the request head that comes in, the reply that
 * goes out, and the authorize address that leads there. The callback path links them:
 * new_attempt_secrets makes it, authorize_url carries it in redirect_to, and
 * parse_callback_request accepts no other. The parser's outcome kind then selects the reply.
 * Everything is checked on strings, without opening a socket.
 */
#include "provider/callback.h"

#include <gtest/gtest.h>

#include "backend/project.h"
#include "common/bytes.h"
#include "provider/sign_in.h"
#include "backend/url_encoding.h"

namespace corvanta::provider {
namespace {

// Has the shape of a generated path: the 10 characters of `/corvanta/` and 32 hex digits.
constexpr std::string_view kPath = "/corvanta/0123456789abcdef0123456789abcdef";

// Only the blank line that ends the head is added here, so `headers` must bring a CRLF for each of
// its lines. An empty `headers` gives a request without a Host line.
std::string head(const std::string& target, const std::string& headers = "Host: 127.0.0.1:55331\r\n",
                 const std::string& method = "GET") {
  return method + " " + target + " HTTP/1.1\r\n" + headers + "\r\n";
}

TEST(Callback, ParsesRequestHeads) {
  using Kind = CallbackOutcome::Kind;
  const std::string path(kPath);
  struct Case {
    std::string head;
    Kind kind;
    std::string code;
  };
  // An error parameter wins even when a code is present. A code may be up to 1024 characters long
  // and is checked after percent-decoding: `%61bc` gives `abc`, while `%2F` becomes a slash and is
  // refused. Host must occur exactly once with the literal address and port; its name may be in
  // any case, and blanks around its value are ignored.
  const Case cases[] = {
      {head(path + "?code=abc-DEF.1_2&state=x"), Kind::code, "abc-DEF.1_2"},
      {head(path + "?code=abc", "Accept: */*\r\nhOsT:\t127.0.0.1:55331  \r\n"), Kind::code, "abc"},
      {head(path + "?code=abc&error=access_denied"), Kind::provider_error, ""},
      {head(path + "?error_code=500"), Kind::provider_error, ""},
      {head(path + "?code=a&code=b"), Kind::bad, ""},
      {head(path + "?code="), Kind::bad, ""},
      {head(path + "?state=x"), Kind::bad, ""},
      {head(path + "?code=" + std::string(1024, 'a')), Kind::code, std::string(1024, 'a')},
      {head(path + "?code=" + std::string(1025, 'a')), Kind::bad, ""},
      {head(path + "?code=a+b"), Kind::bad, ""},
      {head(path + "?code=a%2Fb"), Kind::bad, ""},
      {head(path + "?code=%61bc"), Kind::code, "abc"},
      {head(path), Kind::bad, ""},
      {head(path + "x?code=abc"), Kind::bad, ""},
      {head("/favicon.ico"), Kind::bad, ""},
      {head(path + "?code=abc", "Host: localhost:55331\r\n"), Kind::bad, ""},
      {head(path + "?code=abc", "Host: 127.0.0.1:55331\r\nHost: 127.0.0.1:55331\r\n"), Kind::bad, ""},
      {head(path + "?code=abc", ""), Kind::bad, ""},
      {head(path + "?code=abc", "Host: 127.0.0.1:55331\r\n", "POST"), Kind::bad, ""},
      {"GET " + path + "?code=abc HTTP/1.0\r\nHost: 127.0.0.1:55331\r\n\r\n", Kind::bad, ""},
      {"GET / HTTP/1.1", Kind::bad, ""},
      // Header lines end at the first empty line.
      {"GET " + path + "?code=abc HTTP/1.1\r\n\r\nHost: 127.0.0.1:55331\r\n\r\n", Kind::bad, ""},
  };
  for (const auto& c : cases) {
    const auto outcome = parse_callback_request(c.head, kPath);
    EXPECT_EQ(outcome.kind, c.kind) << c.head;
    // Rows without a usable code expect an empty string, so a refused request must not hand on
    // what it carried.
    EXPECT_EQ(outcome.code, c.code) << c.head;
  }
}

TEST(Callback, RepliesWithFixedTexts) {
  const std::string page = callback_reply(CallbackOutcome::Kind::code);
  const std::string body =
      "Corvanta\n\nPuedes regresar a la aplicaci\xC3\xB3n y cerrar esta ventana.\nYou can return to the app and close "
      "this window.";
  // Content-Length counts bytes, and the accented letter takes two in UTF-8, so 113 characters
  // make 114. This guards the number written into the header below.
  ASSERT_EQ(body.size(), 114u);
  EXPECT_EQ(page,
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Security-Policy: default-src "
            "'none'\r\nReferrer-Policy: no-referrer\r\nCache-Control: no-store\r\nConnection: close\r\n"
            "Content-Length: 114\r\n\r\n" +
                body);
  // A provider error shows the same page as a success, byte for byte; only a bad request gets the
  // empty 404.
  EXPECT_EQ(callback_reply(CallbackOutcome::Kind::provider_error), page);
  EXPECT_EQ(callback_reply(CallbackOutcome::Kind::bad),
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Security-Policy: "
            "default-src 'none'\r\nReferrer-Policy: no-referrer\r\nCache-Control: no-store\r\nConnection: "
            "close\r\nContent-Length: 0\r\n\r\n");
}

TEST(Callback, AttemptSecretsAndAuthorizeAddress) {
  auto secrets = new_attempt_secrets();
  ASSERT_TRUE(secrets);
  EXPECT_EQ(secrets->callback_path.size(), 10u + 32u);
  EXPECT_TRUE(secrets->callback_path.starts_with("/corvanta/"));
  EXPECT_EQ(secrets->verifier.size(), 64u);
  EXPECT_EQ(secrets->verifier.find_first_not_of("0123456789abcdef"), std::string::npos);
  // This is the S256 method of PKCE: the hash is taken over the verifier's text, not over the
  // bytes its hex digits spell. A 32-byte digest makes 43 base64url characters without padding.
  EXPECT_EQ(secrets->challenge, base64url_encode(sha256(as_bytes(secrets->verifier))));
  EXPECT_EQ(secrets->challenge.size(), 43u);
  // Two attempts must differ, which a constant or repeated verifier would break.
  EXPECT_NE(new_attempt_secrets()->verifier, secrets->verifier);

  const backend::Project project{"https://abcdefghij.supabase.co", "sb_publishable_x"};
  // Fixed values allow the whole address to be compared. The `-` and `_` in the challenge must
  // come through unescaped, while the colons and slashes of redirect_to become %3A and %2F.
  const AttemptSecrets fixed{std::string(kPath), std::string(64, 'a'), "CHALLENGE-_"};
  EXPECT_EQ(authorize_url(project, Provider::google, fixed),
            "https://abcdefghij.supabase.co/auth/v1/authorize?provider=google&redirect_to=http%3A%2F%2F127.0.0.1%"
            "3A55331%2Fcorvanta%2F0123456789abcdef0123456789abcdef&code_challenge=CHALLENGE-_&code_challenge_"
            "method=s256&prompt=select_account");
  // Same address as for google except for the end: `prompt=select_account` is added for google
  // alone.
  EXPECT_EQ(authorize_url(project, Provider::apple, fixed),
            "https://abcdefghij.supabase.co/auth/v1/authorize?provider=apple&redirect_to=http%3A%2F%2F127.0.0.1%"
            "3A55331%2Fcorvanta%2F0123456789abcdef0123456789abcdef&code_challenge=CHALLENGE-_&code_challenge_"
            "method=s256");
}

}  // namespace
}  // namespace corvanta::provider
