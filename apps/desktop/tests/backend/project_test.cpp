/*
 * Checks how project JSON text becomes a Project and how a Project becomes the URL of a call.
 * Tests feed read_project through project_text, which varies only the URL or the key, and look at
 * the value or the error text it returns. project_url then joins the stored origin, a path and a
 * query.
 */
#include "backend/project.h"

#include <gtest/gtest.h>

namespace corvanta::backend {
namespace {

std::string project_text(const std::string& url, const std::string& key = "sb_publishable_abc") {
  return R"({"url":")" + url + R"(","publishableKey":")" + key + R"("})";
}

TEST(Project, AcceptsAnOriginOfTheService) {
  auto project = read_project(project_text("https://abcdefghij.supabase.co"));
  ASSERT_TRUE(project) << project.error();
  EXPECT_EQ(project->url, "https://abcdefghij.supabase.co");
  EXPECT_EQ(project->publishable_key, "sb_publishable_abc");
  EXPECT_TRUE(read_project(project_text("https://abcdefghij.supabase.co:8443")));
}

TEST(Project, RefusesWhatIsNotAnExactOrigin) {
  // Entries are near misses of the accepted form. Port 443 is refused because it is the default
  // for https, and 08443 because of its leading zero, while 8443 passes above.
  const std::string refused[] = {
      "http://abcdefghij.supabase.co",    "https://abcdefghij.supabase.co/",  "https://abcdefghij.supabase.co/x",
      "https://abcdefghij.supabase.co?q", "https://abcdefghij.supabase.co#f", "https://user@abcdefghij.supabase.co",
      "https://ABCDEFGHIJ.supabase.co",   "https://abcdefghij.supabase.co:443", "https://example.com",
      "https://supabase.co",              "https://abcdefghij.supabase.com",  "HTTPS://abcdefghij.supabase.co",
      "https://abcdefghij.supabase.co:08443",
  };
  for (const auto& url : refused) EXPECT_FALSE(read_project(project_text(url))) << url;
}

TEST(Project, RefusesBadKeysAndMissingMembers) {
  EXPECT_FALSE(read_project(project_text("https://abcdefghij.supabase.co", "sb_publishable")));
  EXPECT_FALSE(read_project(project_text("https://abcdefghij.supabase.co", "sb_secret_abcdefghi")));
  // The prefix with its closing underscore is enough, even with nothing after it.
  EXPECT_TRUE(read_project(project_text("https://abcdefghij.supabase.co", "sb_publishable_")));
  auto missing = read_project(R"({"url":"https://abcdefghij.supabase.co"})");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("publishableKey"), std::string::npos);
  EXPECT_FALSE(read_project("not json"));
}

TEST(Project, BuildsCallUrls) {
  const Project project{"https://abcdefghij.supabase.co", "sb_publishable_abc"};
  EXPECT_EQ(project_url(project, "/rest/v1/rides", ""), "https://abcdefghij.supabase.co/rest/v1/rides");
  // The space becomes %20, and the question mark appears only when the query is not empty.
  EXPECT_EQ(project_url(project, "/rest/v1/rides", "q=a b"), "https://abcdefghij.supabase.co/rest/v1/rides?q=a%20b");
}

}  // namespace
}  // namespace corvanta::backend
