// Wire formats and fixed tables: Operation decoding, allow-lists, names, device ids, messages.
#include <gtest/gtest.h>

#include "ble/commands.h"
#include "ble/gatt.h"
#include "ble/messages.h"
#include "ble/session.h"
#include "common/json.h"
#include "platform/ble_central.h"

namespace corvanta::ble {
namespace {

// Sixty-four hex digits, the one id length insert_link accepts below.
const std::string kId(64, 'a');
// Written in the lower-case hyphenated form that to_string() yields, so the decoded link can be
// compared with it directly.
const std::string kLinkText = "33333333-3333-4333-8333-333333333333";
const std::string kHr = "0000180d-0000-1000-8000-00805f9b34fb";
const std::string kFtms = "00001826-0000-1000-8000-00805f9b34fb";
const std::string kCp = "00002ad9-0000-1000-8000-00805f9b34fb";

// One row of the decode table. error_contains is matched as a substring, and only when decoding
// fails, so a row pins the telling part of a message and not its full wording.
struct DecodeCase {
  const char* name;
  Json request;
  bool accepted;
  const char* error_contains;
};

// Strictness depends on the operation: state and close let extra keys pass, while scan names the
// first key it does not know. An id is only checked for being a string here, so "not hex" decodes;
// the hex and length rules belong to insert_link. Each entry of bytes must be an integer from 0 to
// 255, which is why 256, -1 and 1.5 all fail with the same "expected u8" text.
TEST(OperationDecode, Table) {
  const std::vector<DecodeCase> cases = {
      {"state", Json{{"op", "state"}}, true, ""},
      {"state ignores other keys", Json{{"op", "state"}, {"extra", 1}}, true, ""},
      {"close ignores other keys", Json{{"op", "close"}, {"id", "x"}}, true, ""},
      {"scan", Json{{"op", "scan"}, {"service", kHr}, {"scan", kLinkText}}, true, ""},
      {"scan upper-case and simple forms", Json{{"op", "scan"}, {"service", "0000180D00001000800000805F9B34FB"},
                                                {"scan", "{33333333-3333-4333-8333-333333333333}"}}, true, ""},
      {"scan with extra key", Json{{"op", "scan"}, {"service", kHr}, {"scan", kLinkText}, {"id", "x"}}, false,
       "unknown field `id`"},
      {"scan missing field", Json{{"op", "scan"}, {"service", kHr}}, false, "missing field `scan`"},
      {"scan malformed uuid", Json{{"op", "scan"}, {"service", "180d"}, {"scan", kLinkText}}, false, "UUID"},
      {"stopScan", Json{{"op", "stopScan"}, {"scan", kLinkText}}, true, ""},
      {"connect any id text", Json{{"op", "connect"}, {"id", "not hex"}, {"link", kLinkText}}, true, ""},
      {"connect id of wrong type", Json{{"op", "connect"}, {"id", 5}, {"link", kLinkText}}, false,
       "invalid type: integer `5`, expected a string"},
      {"disconnect", Json{{"op", "disconnect"}, {"id", kId}, {"link", kLinkText}}, true, ""},
      {"discover", Json{{"op", "discover"}, {"id", kId}, {"link", kLinkText}}, true, ""},
      {"read", Json{{"op", "read"}, {"id", kId}, {"link", kLinkText}, {"service", kFtms}, {"characteristic", kCp}},
       true, ""},
      {"read missing characteristic", Json{{"op", "read"}, {"id", kId}, {"link", kLinkText}, {"service", kFtms}},
       false, "struct variant Operation::Read"},
      {"write", Json{{"op", "write"}, {"id", kId}, {"link", kLinkText}, {"service", kFtms}, {"characteristic", kCp},
                     {"bytes", {0, 255}}}, true, ""},
      {"write byte 256", Json{{"op", "write"}, {"id", kId}, {"link", kLinkText}, {"service", kFtms},
                              {"characteristic", kCp}, {"bytes", {256}}}, false, "expected u8"},
      {"write byte -1", Json{{"op", "write"}, {"id", kId}, {"link", kLinkText}, {"service", kFtms},
                             {"characteristic", kCp}, {"bytes", {-1}}}, false, "expected u8"},
      {"write fractional byte", Json{{"op", "write"}, {"id", kId}, {"link", kLinkText}, {"service", kFtms},
                                     {"characteristic", kCp}, {"bytes", {1.5}}}, false, "expected u8"},
      {"write bytes not an array", Json{{"op", "write"}, {"id", kId}, {"link", kLinkText}, {"service", kFtms},
                                        {"characteristic", kCp}, {"bytes", "AAE="}}, false, "expected a sequence"},
      {"unknown op", Json{{"op", "pair"}}, false, "unknown variant `pair`"},
      {"op of wrong case", Json{{"op", "stopscan"}, {"scan", kLinkText}}, false, "unknown variant"},
      {"missing op", Json{{"scan", kLinkText}}, false, "missing field `op`"},
      {"op not a string", Json{{"op", 1}}, false, "invalid type: integer `1`"},
      {"not an object", Json::array({"state"}), false, "expected internally tagged enum Operation"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_operation(c.request);
    EXPECT_EQ(decoded.ok(), c.accepted) << c.name;
    // The guard keeps error() from being called on a successful result. A row that is wrongly
    // accepted has already failed on the ok() comparison.
    if (!decoded.ok()) EXPECT_NE(decoded.error().find(c.error_contains), std::string::npos) << c.name << ": " << decoded.error();
  }
}

// The table above only proves acceptance, so this checks that each value reaches its own member.
// Every text field differs from the others, which makes a swap of service and characteristic, for
// example, visible.
TEST(OperationDecode, FieldsLandInTheVariant) {
  auto decoded = decode_operation(Json{{"op", "write"}, {"id", kId}, {"link", kLinkText}, {"service", kFtms},
                                       {"characteristic", kCp}, {"bytes", {5, 200, 0}}});
  // Must stay an ASSERT: value() is only meaningful after success, and going on would hide the
  // decode error behind a second failure.
  ASSERT_TRUE(decoded.ok());
  // std::get throws if the variant holds another alternative, so this line also checks that
  // "write" selects op::Write.
  const auto& write = std::get<op::Write>(decoded.value());
  EXPECT_EQ(write.id, kId);
  EXPECT_EQ(write.link.to_string(), kLinkText);
  EXPECT_EQ(write.service, gatt::fitness_machine);
  EXPECT_EQ(write.characteristic, gatt::control_point);
  EXPECT_EQ(write.bytes, (Bytes{5, 200, 0}));
}

// A payload and whether it may be sent when service and characteristic are the right pair.
struct WriteCase {
  Bytes bytes;
  bool allowed;
};

// The first byte selects the rule, and the length must then match exactly: 0x00 and 0x07 stand
// alone, 0x08 takes one byte that must be 1 or 2, 0x05 takes two and 0x11 takes six. Multi-byte
// values are little-endian and signed. For 0x05, FF 7F is 32767 and passes, while 00 80 has the
// sign bit set and is refused. For 0x11, bytes 3 and 4 must lie in -400 to 600: 70 FE is 0xFE70,
// or 65136 - 65536 = -400, and 58 02 is 0x0258 = 600. The remaining bytes of 0x11 have to equal
// fixed values.
TEST(ControlPointRules, PayloadsAtTheirBoundaries) {
  const std::vector<WriteCase> cases = {
      {{0x00}, true}, {{0x07}, true}, {{0x01}, false}, {{}, false},
      {{0x08, 0x01}, true}, {{0x08, 0x02}, true}, {{0x08, 0x03}, false}, {{0x08, 0x00}, false},
      {{0x05, 0x00, 0x00}, true}, {{0x05, 0xFF, 0x7F}, true}, {{0x05, 0x00, 0x80}, false},
      {{0x05, 0xC8}, false}, {{0x05, 0xC8, 0x00, 0x00}, false},
      {{0x11, 0x00, 0x00, 0x70, 0xFE, 0x28, 0x33}, true},   // -400
      {{0x11, 0x00, 0x00, 0x58, 0x02, 0x28, 0x33}, true},   // 600
      {{0x11, 0x00, 0x00, 0x00, 0x00, 0x28, 0x33}, true},   // 0
      {{0x11, 0x00, 0x00, 0x6F, 0xFE, 0x28, 0x33}, false},  // -401
      {{0x11, 0x00, 0x00, 0x59, 0x02, 0x28, 0x33}, false},  // 601
      {{0x11, 0x01, 0x00, 0x00, 0x00, 0x28, 0x33}, false},  // wind speed
      {{0x11, 0x00, 0x00, 0x00, 0x00, 0x29, 0x33}, false},  // rolling resistance
      {{0x11, 0x00, 0x00, 0x00, 0x00, 0x28, 0x34}, false},  // wind resistance
      {{0x11, 0x00, 0x00, 0x00, 0x00, 0x28}, false},
      {{0x11, 0x00, 0x00, 0x00, 0x00, 0x28, 0x33, 0x00}, false},
      {{0x07, 0x00, 0x00, 0x00}, false}, {{0x07, 0x00, 0x00, 0x00, 0x00}, false},
  };
  for (const auto& c : cases) {
    // The pair is held constant here so that the payload alone decides the result.
    EXPECT_EQ(is_allowed_control_point_write(gatt::fitness_machine, gatt::control_point, c.bytes), c.allowed)
        << ::testing::PrintToString(c.bytes);
  }
  // The payload 0x00 passes in the table, so these two refusals come from the pair alone: both the
  // service and the characteristic have to match.
  EXPECT_FALSE(is_allowed_control_point_write(gatt::fitness_machine, gatt::indoor_bike_data, Bytes{0x00}));
  EXPECT_FALSE(is_allowed_control_point_write(gatt::heart_rate, gatt::control_point, Bytes{0x00}));
}

// The decision is made on the pair, not on the characteristic alone: 0x2A19 is readable under
// battery but not under device_information. The list is not a plain range either, since 0x2A28 is
// refused between two readable neighbours. The control point is refused here although it can be
// written.
TEST(ReadableCharacteristics, Table) {
  struct Case {
    Uuid service;
    std::uint16_t characteristic;
    bool readable;
  };
  const std::vector<Case> cases = {
      {gatt::device_information, 0x2A24, true}, {gatt::device_information, 0x2A25, true},
      {gatt::device_information, 0x2A26, true}, {gatt::device_information, 0x2A27, true},
      {gatt::device_information, 0x2A28, false}, {gatt::device_information, 0x2A29, true},
      {gatt::battery, 0x2A19, true}, {gatt::device_information, 0x2A19, false},
      {gatt::fitness_machine, 0x2ACC, true}, {gatt::fitness_machine, 0x2AD8, true},
      {gatt::fitness_machine, 0x2AD9, false}, {gatt::fitness_machine, 0x2AD2, false},
      {gatt::heart_rate, 0x2A37, false},
  };
  for (const auto& c : cases) {
    // gatt_uuid turns the 16-bit number into the full Uuid that the function compares. std::hex
    // affects just the failure message, so that it shows the number as the table spells it.
    EXPECT_EQ(is_readable_characteristic(c.service, gatt_uuid(c.characteristic)), c.readable)
        << c.service.to_string() << " " << std::hex << c.characteristic;
  }
}

// The control point is the case where the property bits decide: indicate is required and notify
// does not stand in for it. Indoor bike data is subscribed even with no bits set. Pairs off the
// list stay unsubscribed whatever they offer, as battery level does with notify, and a listed
// characteristic under the wrong service counts as off the list.
TEST(Subscriptions, ControlPointOnlyWithIndicate) {
  using platform::kPropertyIndicate;
  using platform::kPropertyNotify;
  using platform::kPropertyWrite;
  EXPECT_TRUE(should_subscribe(gatt::fitness_machine, gatt::control_point, kPropertyWrite | kPropertyIndicate));
  EXPECT_FALSE(should_subscribe(gatt::fitness_machine, gatt::control_point, kPropertyWrite | kPropertyNotify));
  EXPECT_TRUE(should_subscribe(gatt::fitness_machine, gatt::indoor_bike_data, 0));
  EXPECT_TRUE(should_subscribe(gatt::heart_rate, gatt::heart_rate_measurement, kPropertyNotify));
  EXPECT_FALSE(should_subscribe(gatt::battery, gatt::battery_level, kPropertyNotify));
  EXPECT_FALSE(should_subscribe(gatt::heart_rate, gatt::indoor_bike_data, kPropertyNotify));
}

// Control characters and bytes that are not valid UTF-8 are removed rather than replaced, so a
// name made up of control characters ends up empty. The limit counts characters, not bytes: 95
// letters plus two two-byte characters make 97 characters, and the result keeps 96 of them in 97
// bytes. Cutting by bytes would split the last character.
TEST(DeviceNames, Sanitising) {
  struct Case {
    std::string name;
    std::string expected;
  };
  // Some literals are split in two because a hex escape takes in every hex digit that follows;
  // "\x07cd" would be read as one escape.
  const std::vector<Case> cases = {
      {"Kickr", "Kickr"},
      {std::string("Ab\x07" "cd"), "Abcd"},
      {std::string(200, 'x'), std::string(96, 'x')},
      {std::string("\x01\x02\x1f\x7f"), ""},
      {"\xC2\x80\xC2\x9F" "ok\xC2\xA0", "ok\xC2\xA0"},          // C1 controls dropped, NBSP kept
      {std::string(95, 'a') + "\xC3\xA9\xC3\xA9", std::string(95, 'a') + "\xC3\xA9"},  // counted in characters
      {"bad\xFF" "byte", "badbyte"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_device_name(c.name, MAX_DEVICE_NAME_CHARS), c.expected) << c.name;
}

// Pins the exact output for one identifier, so a change to what goes into the hash shows up here.
// The result is 64 lower-case hex digits and thus has the shape insert_link demands of an id.
TEST(DeviceId, HashOfPrefixedIdentifier) {
  EXPECT_EQ(device_id("5a1d0000-0000-4000-8000-000000000001"),
            "6e3f6ec4b1ea34d12490cf4156e4a6bc7f4d1a505b6442b4a8c9cd1bd781003b");
}

// Compares whole strings, so key order, spelling and the absence of extra keys are all part of the
// contract. Keys come out in alphabetical order, not in the order they were set.
TEST(ChannelMessages, GoldenJson) {
  // Parsed from upper case on purpose: the messages below must still print it in lower case.
  const Uuid scan = *parse_uuid("ABCDEF00-0000-4000-8000-000000000001");
  const Uuid link = *parse_uuid("abcdef00-0000-4000-8000-000000000002");
  EXPECT_EQ(dump_json(candidate_message(kId, std::string("Trainer"), gatt::heart_rate, scan)),
            R"({"device":{"id":")" + kId + R"(","name":"Trainer","serviceUuids":["0000180d-0000-1000-8000-00805f9b34fb"]},"kind":"candidate","scan":"abcdef00-0000-4000-8000-000000000001"})");
  // Without a name the key is left out altogether; it is not sent as null or as empty text.
  EXPECT_EQ(dump_json(candidate_message(kId, std::nullopt, gatt::fitness_machine, scan)),
            R"({"device":{"id":")" + kId + R"(","serviceUuids":["00001826-0000-1000-8000-00805f9b34fb"]},"kind":"candidate","scan":"abcdef00-0000-4000-8000-000000000001"})");
  EXPECT_EQ(dump_json(disconnected_message(kId, link)),
            R"({"id":")" + kId + R"(","kind":"disconnected","link":"abcdef00-0000-4000-8000-000000000002"})");
  // States 1 and 2 have their own names, and 0 is reported as unknown.
  EXPECT_EQ(dump_json(state_message(1)), R"({"kind":"state","state":"powered-on"})");
  EXPECT_EQ(dump_json(state_message(2)), R"({"kind":"state","state":"powered-off"})");
  EXPECT_EQ(dump_json(state_message(0)), R"({"kind":"state","state":"unknown"})");
  // Bytes travel as plain decimal numbers in an array, so 0x44 becomes 68 and 0xFF becomes 255.
  const Bytes value{0x44, 0x00, 0xFF};
  EXPECT_EQ(dump_json(value_message(kId, link, gatt::indoor_bike_data, value)),
            R"({"bytes":[68,0,255],"characteristic":"00002ad2-0000-1000-8000-00805f9b34fb","id":")" + kId +
                R"(","kind":"value","link":"abcdef00-0000-4000-8000-000000000002"})");
}

// The steps share one registry and build on each other, so their order matters. An id must be
// exactly 64 hex digits in either case, and an id can be held by one link at a time.
TEST(LinkRegistryLimits, InsertRules) {
  const Uuid a = *parse_uuid("33333333-3333-4333-8333-333333333333");
  const Uuid b = *parse_uuid("44444444-4444-4444-8444-444444444444");
  LinkRegistry registry;
  EXPECT_EQ(insert_link(registry, std::string(63, 'a'), a).error(), CommandError::invalid);
  EXPECT_EQ(insert_link(registry, std::string(65, 'a'), a).error(), CommandError::invalid);
  EXPECT_EQ(insert_link(registry, std::string(63, 'a') + "g", a).error(), CommandError::invalid);
  EXPECT_TRUE(insert_link(registry, std::string(64, 'A'), a).ok());
  // The id is already registered, so a different link value does not get it a second entry.
  EXPECT_EQ(insert_link(registry, std::string(64, 'A'), b).error(), CommandError::busy);
  EXPECT_TRUE(insert_link(registry, std::string(64, '0'), b).ok());
  // The registry now holds two links, which is MAX_LINKS, and a further id is turned away as busy.
  EXPECT_EQ(insert_link(registry, std::string(64, '1'), b).error(), CommandError::busy);
  EXPECT_EQ(registry.links.size(), MAX_LINKS);
  // Removal needs the matching link as well as the id. With the wrong link nothing is removed,
  // which the successful removal with b further down confirms, so an outdated link cannot take
  // down the current one.
  EXPECT_FALSE(remove_link(registry, std::string(64, '0'), a).has_value());
  EXPECT_EQ(check_link(registry, std::string(64, '0'), a).error(), CommandError::cancelled);
  EXPECT_TRUE(remove_link(registry, std::string(64, '0'), b).has_value());
  // The same insert that was busy before succeeds once an entry has been freed.
  EXPECT_TRUE(insert_link(registry, std::string(64, '1'), b).ok());
}

// Nothing is popped while events are pushed, which stands for a consumer that has stalled. Without
// merging, the queue would grow by one entry for every signal update.
TEST(EventQueue, CoalescesSignalStrengthOfAStalledConsumer) {
  platform::AdapterEventStream stream;
  for (int i = 0; i < 1000; ++i) {
    platform::AdapterEvent event;
    event.kind = platform::AdapterEventKind::signal_strength_update;
    // Even values of i go to a and odd ones to b, so the last values are -998 for a and -999 for
    // b.
    event.peripheral = i % 2 == 0 ? "a" : "b";
    event.signal_strength = static_cast<std::int16_t>(-i);
    platform::push_adapter_event(stream, event);
  }
  // Disconnects must not be merged, even when they are identical. One merged signal entry per
  // peripheral plus two disconnects gives the four entries expected.
  platform::AdapterEvent disconnected;
  disconnected.kind = platform::AdapterEventKind::device_disconnected;
  disconnected.peripheral = "a";
  platform::push_adapter_event(stream, disconnected);
  platform::push_adapter_event(stream, disconnected);
  EXPECT_EQ(stream.size(), 4u);
  // The entry for a keeps its place at the front of the queue, yet carries the latest value and
  // not the first one.
  auto first = stream.try_pop();
  EXPECT_EQ(first->peripheral, "a");
  EXPECT_EQ(first->signal_strength, -998);
}

}  // namespace
}  // namespace corvanta::ble
