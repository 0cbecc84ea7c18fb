/*
 * Pins the URL and form encoding helpers to fixed input and output pairs, with one test for each
 * function. The four functions follow different rules. A space becomes %20 in a query or a path
 * but + in a form. A malformed escape such as %zz passes through both the query encoder and the
 * form decoder unchanged. The tests share no state and can run in any order.
 */
#include "backend/url_encoding.h"

#include <gtest/gtest.h>

namespace corvanta::backend {
namespace {

// Expected values were produced with a WHATWG URL implementation (setting `search`, `pathname`
// and serialising URLSearchParams).
TEST(UrlEncoding, QueryMatchesUrlParser) {
  // The tab is dropped while the control bytes 01 and 7F are escaped, and an existing %20 is not
  // escaped a second time.
  const std::pair<std::string, std::string> cases[] = {
      {"a=b&c=d", "a=b&c=d"},
      {"q=a b", "q=a%20b"},
      {"x=\"<>'`{}|^", "x=%22%3C%3E%27`{}|^"},
      {"\xC3\xA9=\xC3\xBC", "%C3%A9=%C3%BC"},
      {"a%20b=%zz", "a%20b=%zz"},
      {"t=a\tb", "t=ab"},
      {"sel=id,name&order=created_at.desc", "sel=id,name&order=created_at.desc"},
      {"k=\x01\x7f", "k=%01%7F"},
      {"[]=@:/?!$()*+,;=", "[]=@:/?!$()*+,;="},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(encode_url_query(input), expected) << input;
}

TEST(UrlEncoding, PathMatchesUrlParser) {
  EXPECT_EQ(encode_url_path("/storage/v1/object/ride-files/{0190a0b1-0000-4000-8000-000000000000}/"
                            "urn:uuid:0190a0b1-0000-4000-8000-000000000001.fit"),
            "/storage/v1/object/ride-files/%7B0190a0b1-0000-4000-8000-000000000000%7D/"
            "urn:uuid:0190a0b1-0000-4000-8000-000000000001.fit");
  // Within a path, ? and # are data; left bare they would start the query or the fragment.
  EXPECT_EQ(encode_url_path("/a b?c#d"), "/a%20b%3Fc%23d");
}

TEST(UrlEncoding, FormEncodingMatchesUrlSearchParams) {
  EXPECT_EQ(form_encode({{"redirect_to", "http://127.0.0.1:55331/corvanta/ab"},
                         {"x", "a b*-._~!'()\xC3\xA9"}}),
            "redirect_to=http%3A%2F%2F127.0.0.1%3A55331%2Fcorvanta%2Fab&x=a+b*-._%7E%21%27%28%29%C3%A9");
  EXPECT_EQ(form_encode({{"apikey", "sb_publishable_a+b/c="}, {"vsn", "1.0.0"}}),
            "apikey=sb_publishable_a%2Bb%2Fc%3D&vsn=1.0.0");
}

TEST(UrlEncoding, FormDecodingMatchesUrlSearchParams) {
  // The empty piece between two & yields no pair, but "=v" keeps its empty name. The byte FF is
  // not valid UTF-8, so it decodes to U+FFFD, the bytes EF BF BD.
  const std::pair<std::string, FormPairs> cases[] = {
      {"code=a+b&x=%41%zz&&=v&code", {{"code", "a b"}, {"x", "A%zz"}, {"", "v"}, {"code", ""}}},
      {"code=%E2%82%AC&error", {{"code", "\xE2\x82\xAC"}, {"error", ""}}},
      {"a=%FF", {{"a", "\xEF\xBF\xBD"}}},
      {"=x&y=", {{"", "x"}, {"y", ""}}},
      {"a=%4", {{"a", "%4"}}},
      {"", {}},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(form_decode(input), expected) << input;
}

}  // namespace
}  // namespace corvanta::backend
