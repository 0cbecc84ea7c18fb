/*
 * Pins down the pure checks the shell makes on text, names, paths, backups and links before it
 * acts on them. Most tests are tables of accepted and refused inputs, with values on both sides of
 * each limit. Size limits count bytes, not characters. Some rules ignore ASCII case, as for
 * extensions the user picks, while calendar markers, ride paths, digests and links must match
 * exactly.
 */
#include "shell/file_rules.h"

#include <string>

#include <gtest/gtest.h>

#include "common/bytes.h"
#include "shell/link_allow_list.h"

namespace corvanta::shell {
namespace {

// Fills the space between the markers so that the total is exactly the given size. The markers
// take 17 and 13 bytes, so 5,000,000 leaves 4,999,970 fillers. The size must be at least 30, or
// the unsigned subtraction wraps round.
std::string calendar_of_size(std::size_t size) {
  const std::string head = "BEGIN:VCALENDAR\r\n";
  const std::string tail = "END:VCALENDAR";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

TEST(CalendarRule, LimitsMarkersAndTrailingWhiteSpace) {
  struct Case {
    std::string calendar;
    bool accepted;
  };
  // The text must start with the first marker at byte 0 and end with the second once trailing
  // white space is dropped, Unicode spaces included. Nothing is needed between the markers, and a
  // stray 0xff at the end is refused.
  const Case cases[] = {
      {"BEGIN:VCALENDAR", false},
      {"BEGIN:VCALENDAREND:VCALENDAR", true},
      {"BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n \t ", true},
      {"BEGIN:VCALENDAR\nEND:VCALENDAR\u00a0\u3000\u2028", true},
      {"BEGIN:VCALENDAR\nEND:VCALENDAR\u200b", false},  // zero-width space is not white space
      {"BEGIN:VCALENDAR\nEND:VCALENDAR x", false},
      {" BEGIN:VCALENDAR\nEND:VCALENDAR", false},
      {"begin:vcalendar\nend:vcalendar", false},
      {"BEGIN:VCALENDAR\nEND:VCALENDAR\xff", false},
      {calendar_of_size(5'000'000), true},
      {calendar_of_size(5'000'001), false},
  };
  // Only the first 60 bytes are printed, or a failure would dump five megabytes.
  for (const Case& c : cases) {
    EXPECT_EQ(calendar_acceptable(c.calendar), c.accepted) << c.calendar.substr(0, 60) << " size " << c.calendar.size();
  }
}

TEST(InvitationRule, OneTo4096Bytes) {
  EXPECT_FALSE(invitation_acceptable(""));
  EXPECT_TRUE(invitation_acceptable("x"));
  EXPECT_TRUE(invitation_acceptable(std::string(4'096, 'x')));
  EXPECT_FALSE(invitation_acceptable(std::string(4'097, 'x')));
  // 2,048 two-byte characters are 4,096 bytes; one more character is over.
  std::string accents;
  for (int i = 0; i < 2'048; ++i) accents += "\u00e9";
  EXPECT_TRUE(invitation_acceptable(accents));
  // The added letter is one byte, so this is 4,097 bytes in only 2,049 characters.
  EXPECT_FALSE(invitation_acceptable(accents + "a"));
}

TEST(FileExtension, LastDotRule) {
  struct Case {
    std::string name;
    std::optional<std::string> extension;
  };
  // A dot in first place does not start an extension, so .fit has none while ..fit has one. A
  // trailing dot gives an empty extension, which differs from having none; the name made of two
  // dots is a case of its own and has none.
  const Case cases[] = {
      {"ride.fit", "fit"}, {"a.b.ICS", "ICS"}, {".fit", std::nullopt}, {"..", std::nullopt},
      {"plain", std::nullopt}, {"trailing.", ""}, {"..fit", "fit"},
  };
  for (const Case& c : cases) {
    const auto extension = file_extension(c.name);
    // Both sides must agree on having a value before either is dereferenced.
    ASSERT_EQ(extension.has_value(), c.extension.has_value()) << c.name;
    if (extension) EXPECT_EQ(*extension, *c.extension) << c.name;
  }
}

TEST(FileExtension, ChosenSaveNameIgnoresAsciiCaseOnly) {
  EXPECT_TRUE(extension_matches("Corvanta.ics", "ics"));
  EXPECT_TRUE(extension_matches("Corvanta.ICS", "ics"));
  EXPECT_TRUE(extension_matches("ride.Fit", "fit"));
  EXPECT_FALSE(extension_matches("Corvanta.txt", "ics"));
  EXPECT_FALSE(extension_matches("Corvanta.ics.txt", "ics"));
  EXPECT_FALSE(extension_matches("Corvanta", "ics"));
  EXPECT_FALSE(extension_matches(".ics", "ics"));
  // The literal is split because a hex escape takes every hex digit that follows, and the c would
  // be read as part of it. Full Unicode upper-casing turns this letter into a plain I, so the test
  // fails if more than ASCII case is folded.
  EXPECT_FALSE(extension_matches("Corvanta.\xc4\xb1" "cs", "ics"));  // dotless i is not ASCII
  EXPECT_FALSE(extension_matches("Corvanta.i\xff" "s", "ics"));
}

TEST(FileExtension, ImportListInAnyCase) {
  for (const char* name : {"a.fit", "a.TCX", "a.Csv", "a.ics", "a.gpx", "a.erg", "a.mrc", "a.ZWO", "a.xml", "a.txt"}) {
    EXPECT_TRUE(import_extension_allowed(name)) << name;
  }
  // The entries a.fits and a.fi rule out matching by prefix, and the names without a usable
  // extension are refused even when their letters spell one.
  for (const char* name : {".fit", "fit", "a.fits", "a.fi", "a.json", "a.", "a.f\xc3\xaft"}) {
    EXPECT_FALSE(import_extension_allowed(name)) << name;
  }
}

// Accepts only partitions, a UUID, rides, and a UUID with .fit, and returns the last component
// alone. The two UUIDs differ in their last digit, so returning the wrong one would show.
TEST(RideFitPath, FourComponentsWithUuids) {
  const std::string partition = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
  const std::string ride = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5c";
  const auto name = ride_fit_file_name("partitions/" + partition + "/rides/" + ride + ".fit");
  ASSERT_TRUE(name.ok());
  EXPECT_EQ(*name, ride + ".fit");
  // Case counts here, unlike for imported files: .FIT is refused. A leading slash fails too, as it
  // puts an empty component in front.
  const std::string refused[] = {
      "partitions/" + partition + "/rides/" + ride + ".FIT",
      "partitions/" + partition + "/rides/" + ride + ".fit/extra",
      "partitions/" + partition + "/rides",
      "partition/" + partition + "/rides/" + ride + ".fit",
      "partitions/" + partition + "/ride/" + ride + ".fit",
      "partitions/not-a-uuid/rides/" + ride + ".fit",
      "partitions/" + partition + "/rides/.fit",
      "partitions/" + partition + "/rides/" + ride,
      "partitions/" + partition + "/rides/x" + ride + ".fit",
      "/partitions/" + partition + "/rides/" + ride + ".fit",
      "",
  };
  for (const std::string& path : refused) {
    const auto refusal = ride_fit_file_name(path);
    ASSERT_FALSE(refusal.ok()) << path;
    EXPECT_EQ(refusal.error(), CommandError::invalid) << path;
  }
}

// Builds filler bytes with the marker at offsets 8 to 11, cut off where the buffer ends: size 11
// gets only the first three marker bytes, and 8 or less gets none.
Bytes fit_bytes(std::size_t size) {
  Bytes bytes(size, 0x42);
  const char marker[] = ".FIT";
  for (int i = 0; i < 4 && 8 + i < static_cast<int>(size); ++i) bytes[8 + i] = static_cast<std::uint8_t>(marker[i]);
  return bytes;
}

TEST(FitMarker, AtOffsetsEightToEleven) {
  EXPECT_TRUE(has_fit_marker(fit_bytes(12)));
  EXPECT_FALSE(has_fit_marker(fit_bytes(11)));
  Bytes shifted = fit_bytes(20);
  shifted[8] = 0;
  EXPECT_FALSE(has_fit_marker(shifted));
  Bytes lower = fit_bytes(12);
  // Offset 9 holds the F, so this shows that the marker is compared with case.
  lower[9] = 'f';
  EXPECT_FALSE(has_fit_marker(lower));
}

// A backup comes as base64 text plus the lower-case hex digest of the decoded bytes, and the
// decoded bytes come back only if every check passes.
TEST(BackupCheck, DigestBase64SizeAndMarker) {
  const Bytes good = fit_bytes(40);
  const std::string body = base64_encode(good);
  const std::string digest = sha256_hex(good);
  auto accepted = checked_backup(body, digest);
  ASSERT_TRUE(accepted.ok());
  EXPECT_EQ(*accepted, good);

  std::string upper = digest;
  // The cast matters because toupper is undefined for negative values, which a plain char can
  // hold.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string with_break = body;
  // Position 8 lies between two groups of four, so a decoder that skips line breaks would still
  // get the right bytes.
  with_break.insert(8, "\n");
  // Thirteen bytes encode to 20 characters, the last two of them padding, which leaves 18 here.
  const std::string unpadded = base64_encode(fit_bytes(13)).substr(0, base64_encode(fit_bytes(13)).size() - 2);
  std::string leftover_bits = base64_encode(fit_bytes(13));  // 13 bytes: two padding characters
  leftover_bits[leftover_bits.size() - 3] = 'B';              // sets bits the encoder leaves zero
  const Bytes short_fit = fit_bytes(11);
  const Bytes no_marker(40, 0x42);

  struct Case {
    const char* label;
    std::string body;
    std::string digest;
  };
  // The rows for 11 bytes and for no marker carry the true digest of their own bytes, so comparing
  // digests alone would let them through.
  const Case refused[] = {
      {"upper-case digest", body, upper},
      {"digest of 63", body, digest.substr(1)},
      {"digest of 65", body, digest + "0"},
      {"line break", with_break, digest},
      {"missing padding", unpadded, sha256_hex(fit_bytes(13))},
      {"leftover bits", leftover_bits, sha256_hex(fit_bytes(13))},
      {"11 bytes", base64_encode(short_fit), sha256_hex(short_fit)},
      {"no marker", base64_encode(no_marker), sha256_hex(no_marker)},
      {"other bytes' digest", body, sha256_hex(no_marker)},
  };
  for (const Case& c : refused) {
    const auto refusal = checked_backup(c.body, c.digest);
    ASSERT_FALSE(refusal.ok()) << c.label;
    EXPECT_EQ(refusal.error(), CommandError::invalid) << c.label;
  }
}

// Both sizes around the limit encode to 69,905,068 characters, so the length of the text cannot
// tell them apart and the decoded size must be checked too. The last body has a length divisible
// by four and a well-formed digest, so neither of those is what refuses it.
TEST(BackupCheck, SizeBoundaries) {
  const Bytes largest = fit_bytes(52'428'800);
  ASSERT_TRUE(checked_backup(base64_encode(largest), sha256_hex(largest)).ok());
  const Bytes over = fit_bytes(52'428'801);
  EXPECT_FALSE(checked_backup(base64_encode(over), sha256_hex(over)).ok());
  // A body over 73,400,320 bytes is refused before decoding.
  EXPECT_FALSE(checked_backup(std::string(73'400'324, 'A'), std::string(64, '0')).ok());
}

TEST(OpenLinkAllowList, ExactEntriesOnly) {
  const LinkAllowList list = make_link_allow_list("player.test", "site.test", "accounts.test");
  // The order is part of the comparison; the deployment test below also picks entries by index.
  EXPECT_EQ(list, (LinkAllowList{"https://player.test/", "https://site.test/privacy", "https://site.test/privacidad",
                                 "https://accounts.test/corvanta/delete-account",
                                 "https://accounts.test/corvanta/eliminar-cuenta"}));
  for (const std::string& url : list) EXPECT_TRUE(link_allowed(list, url)) << url;
  // Several of these would open the same page in a browser, such as the one with port 443 or the
  // host in another case. They are refused because the text is compared as it stands, with no
  // normalising.
  const char* refused[] = {
      "https://site.test/privacy/",     "https://site.test/PRIVACY",  "HTTPS://site.test/privacy",
      "http://site.test/privacy",       "https://site.test/privacy?x=1", " https://site.test/privacy",
      "https://site.test/privacy ",     "https://Site.test/privacy",  "https://player.test",
      "https://site.test/privacy#top",  "https://site.test:443/privacy", "",
  };
  for (const char* url : refused) EXPECT_FALSE(link_allowed(list, url)) << url;
}

// Hosts are left unchecked here; only the scheme of each entry and the path endings of two are
// fixed.
TEST(OpenLinkAllowList, DeploymentListHoldsFiveHttpsPages) {
  const LinkAllowList& list = open_link_allow_list();
  for (const std::string& url : list) EXPECT_TRUE(url.starts_with("https://")) << url;
  EXPECT_TRUE(list[1].ends_with("/privacy"));
  EXPECT_TRUE(list[4].ends_with("/corvanta/eliminar-cuenta"));
}

}  // namespace
}  // namespace corvanta::shell
