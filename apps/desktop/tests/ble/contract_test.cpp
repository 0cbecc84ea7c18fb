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
#include "common/json.h"

namespace corvanta::ble {
namespace {

Json read_fixture() {
  std::ifstream file(CORVANTA_CONTROL_POINT_WRITES);
  std::stringstream text;
  text << file.rdbuf();
  auto parsed = parse_json(text.str());
  if (!parsed.ok()) {
    ADD_FAILURE() << CORVANTA_CONTROL_POINT_WRITES << ": " << parsed.error();
    return Json::array();
  }
  return parsed.value();
}

TEST(ControlPointContract, EveryWriteOfTheWebSideIsAllowed) {
  const Json writes = read_fixture();
  ASSERT_TRUE(writes.is_array());
  std::set<std::string> commands;
  for (const Json& entry : writes) {
    const std::string command = entry.at("command").get<std::string>();
    commands.insert(command);
    // Services and characteristics travel as the web side names them: lower-case 128-bit texts.
    auto decoded = decode_operation(Json{{"op", "write"},
                                         {"id", std::string(64, 'a')},
                                         {"link", "33333333-3333-4333-8333-333333333333"},
                                         {"service", "00001826-0000-1000-8000-00805f9b34fb"},
                                         {"characteristic", "00002ad9-0000-1000-8000-00805f9b34fb"},
                                         {"bytes", entry.at("bytes")}});
    ASSERT_TRUE(decoded.ok()) << command << " " << entry.at("bytes").dump() << ": " << decoded.error();
    const auto& write = std::get<op::Write>(decoded.value());
    EXPECT_TRUE(is_allowed_control_point_write(write.service, write.characteristic, write.bytes))
        << command << " " << entry.at("bytes").dump();
  }
  // A fixture that lost a kind of command would pass without checking it.
  EXPECT_EQ(commands, (std::set<std::string>{"request-control", "start-resume", "stop", "pause", "flat-road",
                                              "road-grade", "set-target-power"}));
}

}  // namespace
}  // namespace corvanta::ble
