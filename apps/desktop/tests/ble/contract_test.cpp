// Control-point writes the web application's encoders produce (a fixture the TypeScript tests write
// and check) must pass the host's write operation decoding and its control-point rules.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <variant>

#include "ble/commands.h"
#include "ble/gatt.h"
#include "ble/messages.h"
#include "common/json.h"

namespace corvanta::ble {
namespace {

// Reports a failed parse with ADD_FAILURE because gtest's ASSERT macros return void and can't be
// used in a function that returns Json. The empty array lets the caller go on with the failure
// already recorded.
Json read_json(const char* path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  auto parsed = parse_json(text.str());
  if (!parsed.ok()) {
    ADD_FAILURE() << path << ": " << parsed.error();
    return Json::array();
  }
  return parsed.value();
}

Json read_fixture() { return read_json(CORVANTA_CONTROL_POINT_WRITES); }

// A text that doesn't parse is recorded as a failure and replaced by a default Uuid, since EXPECT
// doesn't stop the test. A missing key isn't handled here.
Uuid uuid_at(const Json& object, const char* key) {
  auto parsed = parse_uuid(object.at(key).get<std::string>());
  EXPECT_TRUE(parsed.has_value()) << key << " " << object.dump();
  return parsed.value_or(Uuid{});
}

TEST(ControlPointContract, EveryWriteOfTheWebSideIsAllowed) {
  const Json writes = read_fixture();
  // An empty array passes this check; the comparison of command names at the end is what rejects
  // it.
  ASSERT_TRUE(writes.is_array());
  std::set<std::string> commands;
  for (const Json& entry : writes) {
    const std::string command = entry.at("command").get<std::string>();
    // The set merges repeats, so the fixture may hold several writes of one command with different
    // values.
    commands.insert(command);
    // Services and characteristics travel as the web side names them: lower-case 128-bit texts.
    auto decoded = decode_operation(Json{{"op", "write"},
                                         {"id", std::string(64, 'a')},
                                         {"link", "33333333-3333-4333-8333-333333333333"},
                                         {"service", "00001826-0000-1000-8000-00805f9b34fb"},
                                         {"characteristic", "00002ad9-0000-1000-8000-00805f9b34fb"},
                                         {"bytes", entry.at("bytes")}});
    // This has to stop the test: decoded.value() below needs a successful result, and std::get
    // throws unless the decoded operation is a Write.
    ASSERT_TRUE(decoded.ok()) << command << " " << entry.at("bytes").dump() << ": " << decoded.error();
    const auto& write = std::get<op::Write>(decoded.value());
    // Decoding and permission are separate checks. A write can be well formed and still be refused
    // for its service, characteristic or bytes.
    EXPECT_TRUE(is_allowed_control_point_write(write.service, write.characteristic, write.bytes))
        << command << " " << entry.at("bytes").dump();
  }
  // A fixture that lost a kind of command would pass without checking it.
  EXPECT_EQ(commands, (std::set<std::string>{"request-control", "start-resume", "stop", "pause", "flat-road",
                                              "road-grade", "set-target-power"}));
}

// The Bluetooth fixture holds the requests the web side's transport sends and the channel messages it
// reads; the TypeScript transport tests send and feed the same list.
TEST(BluetoothContract, EveryRequestOfTheWebSideDecodesAndPassesTheAllowLists) {
  const Json fixture = read_json(CORVANTA_BLE_CONTRACT);
  std::set<std::string> ops;
  for (const Json& entry : fixture.at("requests")) {
    const Json& request = entry.at("request");
    const std::string name = entry.at("name").get<std::string>();
    ops.insert(request.at("op").get<std::string>());
    auto decoded = decode_operation(request);
    ASSERT_TRUE(decoded.ok()) << name << ": " << decoded.error();
    // The variant holds one operation, so at most one of these three branches runs. Operations
    // such as "connect" or "close" have no allow list checked here and only need to decode.
    if (const auto* scan = std::get_if<op::Scan>(&decoded.value())) {
      EXPECT_TRUE(is_scan_service(scan->service)) << name;
      // The id goes from text to Uuid and back, so this fails if parsing or printing changes it.
      EXPECT_EQ(scan->scan.to_string(), fixture.at("scan").get<std::string>()) << name;
    }
    if (const auto* read = std::get_if<op::Read>(&decoded.value())) {
      EXPECT_TRUE(is_readable_characteristic(read->service, read->characteristic)) << name;
    }
    if (const auto* write = std::get_if<op::Write>(&decoded.value())) {
      EXPECT_TRUE(is_allowed_control_point_write(write->service, write->characteristic, write->bytes)) << name;
    }
  }
  // Holds the fixture to all nine operations; dropping one from it, or adding a tenth, fails here.
  EXPECT_EQ(ops, (std::set<std::string>{"state", "scan", "stopScan", "connect", "discover", "read", "write",
                                         "disconnect", "close"}));
}

TEST(BluetoothContract, ChannelMessagesAreWrittenAsTheFixtureHoldsThem) {
  const Json fixture = read_json(CORVANTA_BLE_CONTRACT);
  // Pins the id the host derives from a platform identifier to the one the web side's fixture
  // uses.
  EXPECT_EQ(device_id("5a1d0000-0000-4000-8000-000000000001"), fixture.at("device").get<std::string>());
  std::set<std::string> kinds;
  for (const Json& entry : fixture.at("messages")) {
    const Json& message = entry.at("message");
    const std::string kind = message.at("kind").get<std::string>();
    kinds.insert(kind);
    // Each message is rebuilt with the host's own builder from the fields of the fixture's
    // message, then compared as a whole.
    Json built;
    if (kind == "candidate") {
      const Json& device = message.at("device");
      std::optional<std::string> name;
      // An absent name stays nullopt, so the builder must leave the key out; writing null or an
      // empty text would make the dumps differ.
      if (device.contains("name")) name = device.at("name").get<std::string>();
      // candidate_message takes a single service, so a fixture entry with two could not be
      // rebuilt.
      ASSERT_EQ(device.at("serviceUuids").size(), 1u);
      auto service = parse_uuid(device.at("serviceUuids")[0].get<std::string>());
      ASSERT_TRUE(service.has_value());
      built = candidate_message(device.at("id").get<std::string>(), name, *service, uuid_at(message, "scan"));
    } else if (kind == "disconnected") {
      built = disconnected_message(message.at("id").get<std::string>(), uuid_at(message, "link"));
    } else if (kind == "state") {
      // Adapter state 1 is powered-on and 2 is powered-off. Any other text is built from 0 and
      // must match what state_message writes for 0.
      built = state_message(message.at("state") == "powered-on" ? 1 : message.at("state") == "powered-off" ? 2 : 0);
    } else {
      // This branch takes every remaining kind, so a new kind in the fixture must get its own
      // branch above and a place in the set below.
      const Bytes bytes = message.at("bytes").get<Bytes>();
      built = value_message(message.at("id").get<std::string>(), uuid_at(message, "link"),
                            uuid_at(message, "characteristic"), bytes);
    }
    // Compares the serialized texts, which is the form the web side receives.
    EXPECT_EQ(dump_json(built), dump_json(message)) << entry.at("name");
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"candidate", "disconnected", "state", "value"}));
}

}  // namespace
}  // namespace corvanta::ble
