// The Bluetooth service end to end over the simulated central, with scaled-down time limits.
#include <thread>

#include "ble_test_support.h"

namespace corvanta::ble::testing {
namespace {

using platform::SimCall;
using platform::SimOutcome;
using platform::SimScript;

// The simulator is addressed by platform identifier, while requests and channel messages carry the
// ids kTrainerId and kStrapId. Keep the two apart: sim calls take these constants, op calls the
// others.
const std::string kTrainer = platform::kSimTrainerIdentifier;
const std::string kStrap = platform::kSimStrapIdentifier;

// Extends the id and link of link_request with the two UUIDs. The link defaults to kLink, so tests
// with a second link must pass kLink2 here as well as to connect.
Json read_request(const std::string& id, const Uuid& service, const Uuid& characteristic, const Uuid& link = kLink) {
  auto r = BleFixture::link_request("read", id, link);
  r["service"] = service.to_string();
  r["characteristic"] = characteristic.to_string();
  return r;
}

// Service and characteristic are fixed to the fitness machine control point, so callers vary only
// the bytes, the id and the link.
Json write_request(const std::string& id, const Bytes& bytes, const Uuid& link = kLink) {
  auto r = BleFixture::link_request("write", id, link);
  r["service"] = gatt::fitness_machine.to_string();
  r["characteristic"] = gatt::control_point.to_string();
  r["bytes"] = bytes;
  return r;
}

// Starts each test with devices the adapter already knows, so connect needs no search. Tests about
// searching, or about exact candidate counts, call make again with other options before open,
// which replaces this setup.
class Service : public BleFixture {
 protected:
  void SetUp() override {
    platform::SimulatedDevicesOptions options;
    options.devices_known = true;
    make(options);
  }

  // ASSERT returns from this helper only. After a failed connect the calling test carries on, so
  // later failures in it may just be consequences.
  void connect(const std::string& id, const Uuid& link = kLink) {
    ASSERT_EQ(op(link_request("connect", id, link)), ok_null());
  }

  // Returns the list of subscribed characteristics, or a null Json after recording the failure. It
  // can't use ASSERT because it returns a value.
  Json discover(const std::string& id, const Uuid& link = kLink) {
    auto answer = op(link_request("discover", id, link));
    EXPECT_TRUE(answer.ok) << answer;
    return answer.ok ? answer.json() : Json();
  }
};

// ---- owner session ----

TEST_F(Service, NoSessionAndForeignOwnerAreCancelled) {
  // Before open even "close" is refused, because there is no owner to match.
  EXPECT_EQ(op(Json{{"op", "state"}}), error("cancelled"));
  EXPECT_EQ(op(Json{{"op", "close"}}), error("cancelled"));
  ASSERT_EQ(open(), ok_null());
  EXPECT_EQ(op(Json{{"op", "close"}}, kOtherOwner), error("cancelled"));
  // Shows that the refused close of the other owner left the session running.
  EXPECT_EQ(op(Json{{"op", "state"}}), Answer({true, "\"powered-on\""}));
}

// The same owner may open again without closing. The old link must be down by the time open
// answers, and neither the old nor the new channel hears of it, because the host itself took the
// link down.
TEST_F(Service, ReopenBySameOwnerTearsDownWithoutMessages) {
  ASSERT_EQ(open(), ok_null());
  connect(kTrainerId);
  EXPECT_TRUE(sim->connected(kTrainer));
  auto second = std::make_shared<RecordingChannel>();
  ASSERT_EQ(open(kOwner, second), ok_null());
  EXPECT_FALSE(sim->connected(kTrainer));
  // Gives a late disconnection message time to arrive; without the wait the two empty checks could
  // pass too early.
  settle(*second);
  EXPECT_TRUE(channel->of_kind("disconnected").empty());
  EXPECT_TRUE(second->of_kind("disconnected").empty());
  // The new session has an empty registry: the same device and link connect again.
  connect(kTrainerId);
  EXPECT_TRUE(sim->connected(kTrainer));
}

TEST_F(Service, ReopenByAnotherOwnerCancelsTheFirst) {
  ASSERT_EQ(open(kOwner), ok_null());
  ASSERT_EQ(open(kOtherOwner), ok_null());
  EXPECT_EQ(op(Json{{"op", "state"}}, kOwner), error("cancelled"));
  EXPECT_EQ(op(Json{{"op", "state"}}, kOtherOwner), Answer({true, "\"powered-on\""}));
  // The session now belongs to kOtherOwner, and an operation sent as kOwner would answer
  // "cancelled", so the fixture's record of the owner has to follow.
  owner_open = kOtherOwner;
}

// One adapter call is scripted with one outcome. The state is JSON text with its quotes, as it is
// compared with the raw answer.
struct AdapterCase {
  const char* name;
  SimCall call;
  SimOutcome outcome;
  const char* state;
};

// Opening succeeds in all five cases; the trouble only shows in the state and in later operations.
// Without a usable adapter the state is "unsupported" or "unauthorized", while an adapter whose
// state can't be read gives "unknown".
TEST_F(Service, AdapterOutcomes) {
  const std::vector<AdapterCase> cases = {
      {"no adapter", SimCall::adapters, SimOutcome::fail, "\"unsupported\""},
      {"permission denied", SimCall::adapters, SimOutcome::permission_denied, "\"unauthorized\""},
      {"hang", SimCall::adapters, SimOutcome::hang, "\"unsupported\""},
      {"adapter state fails", SimCall::state, SimOutcome::fail, "\"unknown\""},
      {"adapter state hangs", SimCall::state, SimOutcome::hang, "\"unknown\""},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh simulator, and the script is set before open so that it applies to
    // the calls open makes.
    make(platform::SimulatedDevicesOptions{});
    sim->script(c.call, SimScript{c.outcome});
    ASSERT_EQ(open(), ok_null()) << c.name;
    EXPECT_EQ(op(Json{{"op", "state"}}), Answer({true, c.state})) << c.name;
    // Only the cases without an adapter refuse to scan or connect. Discover answers "cancelled"
    // instead of "ble" because the failed connect left no registry entry to discover on.
    if (c.call == SimCall::adapters) {
      EXPECT_EQ(op(scan_request(gatt::heart_rate)), error("ble")) << c.name;
      EXPECT_EQ(op(link_request("connect", kTrainerId)), error("ble")) << c.name;
      EXPECT_EQ(op(link_request("discover", kTrainerId)), error("cancelled")) << c.name;
    }
  }
}

// Updates are passed on without comparing them to the previous one: 2, 2, 1 must give powered-off,
// powered-off, powered-on. Dropping repeats would leave two messages.
TEST_F(Service, StateUpdatesReachTheChannelEveryTime) {
  ASSERT_EQ(open(), ok_null());
  sim->set_adapter_state(2);
  sim->set_adapter_state(2);
  sim->set_adapter_state(1);
  auto states = channel->wait_for("state", 3);
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[0]["state"], "powered-off");
  EXPECT_EQ(states[1]["state"], "powered-off");
  EXPECT_EQ(states[2]["state"], "powered-on");
}

TEST_F(Service, FailedEventStreamLeavesOperationsWorking) {
  // A stream that fails and one that never answers must both let open succeed.
  for (auto outcome : {SimOutcome::fail, SimOutcome::hang}) {
    make(platform::SimulatedDevicesOptions{.devices_known = true});
    sim->script(SimCall::events, SimScript{outcome});
    // A new channel per round keeps the check for no messages at all limited to this round.
    channel = std::make_shared<RecordingChannel>();
    ASSERT_EQ(open(), ok_null());
    sim->set_adapter_state(2);
    connect(kTrainerId);
    sim->lose_link(kTrainer);
    // Waits until the link is really gone, so that the empty channel below means the loss went
    // unreported and not that it hadn't happened yet.
    ASSERT_TRUE(eventually([&] { return !sim->connected(kTrainer); }));
    EXPECT_TRUE(channel->messages().empty());
    EXPECT_EQ(op(link_request("disconnect", kTrainerId)), ok_null());
  }
}

TEST_F(Service, EndedEventStreamStopsEventsOnly) {
  ASSERT_EQ(open(), ok_null());
  sim->end_event_streams();
  sim->set_adapter_state(2);
  // Both run on the runtime's context before the state operation does.
  EXPECT_EQ(op(Json{{"op", "state"}}), Answer({true, "\"powered-off\""}));
  // The state operation still sees powered-off although no event arrived, so it doesn't depend on
  // the event stream.
  EXPECT_TRUE(channel->of_kind("state").empty());
}

// ---- scan and candidates ----

TEST_F(Service, ScanFiltersOnTwoServices) {
  ASSERT_EQ(open(), ok_null());
  EXPECT_EQ(op(scan_request(gatt::device_information)), error("invalid"));
  // The refused service never reached the adapter: no scan filter was set.
  EXPECT_FALSE(sim->scan_filter().has_value());
  auto upper = scan_request(gatt::heart_rate);
  // The same UUID in upper case and without hyphens. It must parse to the value of
  // gatt::heart_rate, as the filter below shows.
  upper["service"] = "0000180D00001000800000805F9B34FB";
  EXPECT_EQ(op(upper), ok_null());
  EXPECT_EQ(sim->scan_filter(), (std::vector<Uuid>{gatt::heart_rate}));
}

TEST_F(Service, CandidatesCarryTheScanServiceAndAreReportedOnEverySighting) {
  // Default options, so the single candidate below comes from the strap being sighted once the
  // scan starts.
  make(platform::SimulatedDevicesOptions{});
  ASSERT_EQ(open(), ok_null());
  ASSERT_EQ(op(scan_request(gatt::heart_rate)), ok_null());
  auto candidates = channel->wait_for("candidate", 1);
  ASSERT_EQ(candidates.size(), 1u);
  // The whole message is compared as text, so an extra field fails the test too. The service list
  // holds just the service that was scanned for.
  EXPECT_EQ(dump_json(candidates[0]),
            R"({"device":{"id":")" + kStrapId +
                R"(","name":"Corvanta Sim HR","serviceUuids":["0000180d-0000-1000-8000-00805f9b34fb"]},"kind":"candidate","scan":")" +
                kScan.to_string() + R"("})");
  platform::AdapterEvent trainer_seen{platform::AdapterEventKind::device_updated, kTrainer};
  sim->emit(trainer_seen);  // a trainer during a heart-rate scan
  // A second sighting, through a different event kind, is reported again: the service keeps no
  // list of devices already reported during the scan.
  platform::AdapterEvent strap_seen{platform::AdapterEventKind::services_advertisement, kStrap};
  sim->emit(strap_seen);
  channel->wait_for("candidate", 2);
  // Waiting for two messages would return before a wrong third one arrived, so the count is taken
  // after things have settled.
  settle();
  candidates = channel->of_kind("candidate");
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[1]["device"]["id"], kStrapId);
}

TEST_F(Service, ReplacingAScanReportsOnlyTheNewScan) {
  ASSERT_EQ(open(), ok_null());
  ASSERT_EQ(op(scan_request(gatt::fitness_machine, kScan)), ok_null());
  ASSERT_EQ(op(scan_request(gatt::fitness_machine, kScan2)), ok_null());
  // Starting the second scan stops the first one, exactly once.
  EXPECT_EQ(sim->calls(SimCall::stop_scan), 1);
  settle();
  // Starting a scan can itself produce sightings, so the count is taken after settling, and the
  // next candidate must be number before + 1.
  auto before = channel->of_kind("candidate").size();
  sim->emit({platform::AdapterEventKind::device_discovered, kTrainer});
  auto candidates = channel->wait_for("candidate", before + 1);
  EXPECT_EQ(candidates.back()["scan"], kScan2.to_string());
  // A stale stopScan answers null and leaves the current scan running.
  EXPECT_EQ(op(Json{{"op", "stopScan"}, {"scan", kScan.to_string()}}), ok_null());
  EXPECT_TRUE(sim->scan_filter().has_value());
  EXPECT_EQ(op(Json{{"op", "stopScan"}, {"scan", kScan2.to_string()}}), ok_null());
  // Only a stopScan that names the current scan clears the filter. Sightings after it must leave
  // the count at its value in the next line.
  EXPECT_FALSE(sim->scan_filter().has_value());
  const auto after = channel->of_kind("candidate").size();
  sim->emit({platform::AdapterEventKind::device_discovered, kTrainer});
  settle();
  EXPECT_EQ(channel->of_kind("candidate").size(), after);
}

TEST_F(Service, ScanFailures) {
  ASSERT_EQ(open(), ok_null());
  // The start never answers, so the request ends at its time limit with "ble". Setting an empty
  // SimScript puts the normal behaviour back.
  sim->script(SimCall::start_scan, SimScript{SimOutcome::hang});
  EXPECT_EQ(op(scan_request(gatt::fitness_machine)), error("ble"));
  sim->script(SimCall::start_scan, SimScript{});
  // The failed scan left no active scan: a search may run.
  connect(kTrainerId);
  ASSERT_EQ(op(scan_request(gatt::fitness_machine)), ok_null());
  sim->script(SimCall::stop_scan, SimScript{SimOutcome::fail});
  // Replacing kScan has to stop it first; when that stop fails, the new scan is refused. A
  // stopScan for kScan2 answers null all the same.
  EXPECT_EQ(op(scan_request(gatt::fitness_machine, kScan2)), error("ble"));
  EXPECT_EQ(op(Json{{"op", "stopScan"}, {"scan", kScan2.to_string()}}), ok_null());
}

// A scan start that completes after its limit leaves the adapter scanning for nobody unless it is
// stopped; a scan started since keeps the adapter.
TEST_F(Service, LateScanStartIsStopped) {
  make(platform::SimulatedDevicesOptions{});
  ASSERT_EQ(open(), ok_null());
  // The search of a connect to an unseen device, then a scan.
  sim->script(SimCall::start_scan, SimScript{SimOutcome::succeed, 600ms});
  EXPECT_EQ(op(link_request("connect", kTrainerId)), error("ble"));
  sim->script(SimCall::start_scan, SimScript{});
  // Waits until the late start and the stop that undoes it have both been answered. Checking the
  // filter earlier could see the adapter before the late start took effect.
  ASSERT_TRUE(all_answered({SimCall::start_scan, SimCall::stop_scan}));
  EXPECT_FALSE(sim->scan_filter().has_value());

  // The same lateness for a scan request instead of a connect's search; both must clean up after
  // themselves.
  sim->script(SimCall::start_scan, SimScript{SimOutcome::succeed, 600ms});
  EXPECT_EQ(op(scan_request(gatt::fitness_machine)), error("ble"));
  sim->script(SimCall::start_scan, SimScript{});
  ASSERT_TRUE(all_answered({SimCall::start_scan, SimCall::stop_scan}));
  EXPECT_FALSE(sim->scan_filter().has_value());

  sim->script(SimCall::start_scan, SimScript{SimOutcome::succeed, 600ms});
  EXPECT_EQ(op(scan_request(gatt::fitness_machine)), error("ble"));
  sim->script(SimCall::start_scan, SimScript{});
  // This scan starts while the earlier start is still pending, so the late completion must not
  // stop it.
  ASSERT_EQ(op(scan_request(gatt::fitness_machine, kScan2)), ok_null());
  ASSERT_TRUE(all_answered({SimCall::start_scan, SimCall::stop_scan}));
  EXPECT_TRUE(sim->scan_filter().has_value());
  sim->emit({platform::AdapterEventKind::device_discovered, kTrainer});
  auto candidates = channel->wait_for("candidate", 1);
  ASSERT_FALSE(candidates.empty());
  // The filter alone wouldn't show whose scan survived; the candidate's scan id does.
  EXPECT_EQ(candidates.back()["scan"], kScan2.to_string());
}

// For the advertised name nullopt means the device sends none. For the expected one it means the
// key is absent, which is not the same as an empty text.
struct NameCase {
  const char* name;
  std::optional<std::string> advertised;
  std::optional<std::string> expected;
};

TEST_F(Service, CandidateNames) {
  // Control characters are removed, and 200 characters are cut to 96. A name of control characters
  // only becomes empty but is still sent. The bell's literal is split because "\x07c" would be
  // read as one longer escape.
  const std::vector<NameCase> cases = {
      {"bell removed", std::string("Ab\x07" "c"), std::string("Abc")},
      {"cut to 96", std::string(200, 'n'), std::string(96, 'n')},
      {"only controls", std::string("\x01\x02"), std::string("")},
      {"no name", std::nullopt, std::nullopt},
  };
  make(platform::SimulatedDevicesOptions{.trainer = false, .heart_rate_strap = false});
  ASSERT_EQ(open(), ok_null());
  ASSERT_EQ(op(scan_request(gatt::heart_rate)), ok_null());
  int n = 0;
  for (const auto& c : cases) {
    platform::SimDevice device;
    // The appended digit completes a twelve-digit last group, which works for up to ten cases.
    // After the increment n equals the number of devices added so far, so the wait below expects
    // one candidate per device.
    device.identifier = "9a000000-0000-4000-8000-00000000000" + std::to_string(n++);
    device.name = c.advertised;
    // Battery is advertised as well and listed first, yet the candidate must name only the scanned
    // service.
    device.services = {gatt::battery, gatt::heart_rate};
    sim->add_device(device);
    auto candidates = channel->wait_for("candidate", static_cast<std::size_t>(n));
    ASSERT_EQ(candidates.size(), static_cast<std::size_t>(n)) << c.name;
    const auto& found = candidates.back()["device"];
    EXPECT_EQ(found["id"], device_id(device.identifier)) << c.name;
    EXPECT_EQ(found["serviceUuids"], Json::array({gatt::heart_rate.to_string()})) << c.name;
    if (c.expected) {
      // The default "<absent>" turns a missing name into a readable mismatch.
      EXPECT_EQ(found.value("name", "<absent>"), *c.expected) << c.name;
    } else {
      EXPECT_FALSE(found.contains("name")) << c.name;
    }
  }
}

TEST_F(Service, NoCandidatesWithoutScanOrWithoutAdvertisedServices) {
  make(platform::SimulatedDevicesOptions{.trainer = false, .heart_rate_strap = false});
  ASSERT_EQ(open(), ok_null());
  platform::SimDevice strap{"9b000000-0000-4000-8000-000000000001", "Strap", {gatt::heart_rate}, {}, true, true};
  sim->add_device(strap);
  // Sighted with no scan running, so this must not produce a candidate, neither now nor as an
  // extra one after the scan starts.
  sim->emit({platform::AdapterEventKind::device_discovered, strap.identifier});
  platform::SimDevice quiet{"9b000000-0000-4000-8000-000000000002", "Quiet", {gatt::heart_rate}, {}, true, false};
  sim->add_device(quiet);
  ASSERT_EQ(op(scan_request(gatt::heart_rate)), ok_null());
  // The heart-rate service is in this device's list, but its last flag is false where the strap's
  // is true, and its sighting must not be reported.
  sim->emit({platform::AdapterEventKind::device_discovered, quiet.identifier});
  channel->wait_for("candidate", 1);
  settle();
  auto candidates = channel->of_kind("candidate");
  ASSERT_EQ(candidates.size(), 1u);  // the strap, sighted when the scan started
  EXPECT_EQ(candidates[0]["device"]["id"], device_id(strap.identifier));
}

// ---- connect ----

TEST_F(Service, ConnectToAKnownDeviceDoesNotScanEvenDuringAScan) {
  ASSERT_EQ(open(), ok_null());
  ASSERT_EQ(op(scan_request(gatt::heart_rate)), ok_null());
  // Taken after the heart-rate scan has started, so an unchanged count proves that connect started
  // no search of its own.
  const int scans = sim->calls(SimCall::start_scan);
  connect(kTrainerId);
  EXPECT_EQ(sim->calls(SimCall::start_scan), scans);
  EXPECT_TRUE(sim->connected(kTrainer));
}

// Nothing is known to the adapter, so connect scans for the device itself. Afterwards the search
// must be stopped, and its sightings must not appear as candidates, because the web side asked for
// no scan.
TEST_F(Service, ConnectSearchesForAnUnseenDevice) {
  make(platform::SimulatedDevicesOptions{});
  ASSERT_EQ(open(), ok_null());
  connect(kStrapId);
  EXPECT_TRUE(sim->connected(kStrap));
  EXPECT_FALSE(sim->scan_filter().has_value());
  EXPECT_TRUE(channel->of_kind("candidate").empty());
}

TEST_F(Service, ConnectToAnUnseenDeviceDuringAScanIsBusy) {
  make(platform::SimulatedDevicesOptions{});
  ASSERT_EQ(open(), ok_null());
  ASSERT_EQ(op(scan_request(gatt::heart_rate)), ok_null());
  // The search would need the adapter's scan, which the web side is using. The connect is refused
  // and the running scan isn't replaced.
  EXPECT_EQ(op(link_request("connect", kTrainerId)), error("busy"));
  // No entry is left behind: the same id connects once the scan is stopped.
  ASSERT_EQ(op(Json{{"op", "stopScan"}, {"scan", kScan.to_string()}}), ok_null());
  connect(kTrainerId);
}

TEST_F(Service, ConnectIdRules) {
  ASSERT_EQ(open(), ok_null());
  // An id needs 64 characters, so 63 and 65 are invalid; the third has the right length but "z" is
  // no hex digit.
  EXPECT_EQ(op(link_request("connect", std::string(63, 'a'))), error("invalid"));
  EXPECT_EQ(op(link_request("connect", std::string(65, 'a'))), error("invalid"));
  EXPECT_EQ(op(link_request("connect", std::string(63, 'a') + "z")), error("invalid"));
  std::string upper = kTrainerId;
  // std::toupper is undefined for negative char values, hence the cast to unsigned char first.
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // Upper-case hex passes the form check but matches no device, so the answer is "ble" and not
  // "invalid".
  EXPECT_EQ(op(link_request("connect", upper)), error("ble"));
  EXPECT_FALSE(sim->connected(kTrainer));
  // Unregistered ids: disconnect answers null, the others "cancelled".
  EXPECT_EQ(op(link_request("disconnect", "xyz")), ok_null());
  EXPECT_EQ(op(link_request("discover", "xyz")), error("cancelled"));
  // Uses a characteristic that may be read, and below a command that may be written, because the
  // allow lists are checked before the registry; a forbidden one would answer "invalid".
  EXPECT_EQ(op(read_request("xyz", gatt::battery, gatt::battery_level)), error("cancelled"));
  EXPECT_EQ(op(write_request("xyz", {0x00})), error("cancelled"));
}

TEST_F(Service, RegistryHoldsTwoLinks) {
  ASSERT_EQ(open(), ok_null());
  connect(kTrainerId, kLink);
  // A device can be held by one link only, so this is busy even though the registry still has room
  // for a second entry.
  EXPECT_EQ(op(link_request("connect", kTrainerId, kLink2)), error("busy"));
  connect(kStrapId, kLink2);
  const std::string absent(64, 'c');
  // Two entries are the limit. The third connect is refused for that reason, before it matters
  // whether such a device exists.
  EXPECT_EQ(op(link_request("connect", absent, uuid("77777777-7777-4777-8777-777777777777"))), error("busy"));
  // Id and link must both match. With the wrong link the answer is null, as for an unknown id, and
  // the connection stays up.
  EXPECT_EQ(op(link_request("disconnect", kStrapId, kLink)), ok_null());  // another link holds it
  EXPECT_TRUE(sim->connected(kStrap));
  EXPECT_EQ(op(link_request("disconnect", kStrapId, kLink2)), ok_null());
  EXPECT_FALSE(sim->connected(kStrap));
}

// A connect takes its registry entry before its search begins, so two searches that find nothing
// already fill the registry.
TEST_F(Service, ThirdConnectIsBusyWhileTwoAreStillSearching) {
  make(platform::SimulatedDevicesOptions{.trainer = false, .heart_rate_strap = false});
  ASSERT_EQ(open(), ok_null());
  auto first = start_op(link_request("connect", std::string(64, 'a'), kLink));
  auto second = start_op(link_request("connect", std::string(64, 'b'), kLink2));
  ASSERT_TRUE(eventually([&] { return sim->calls(SimCall::start_scan) >= 1; }));
  // kScan serves only as a third distinct link id here.
  EXPECT_EQ(op(link_request("connect", std::string(64, 'c'), kScan)), error("busy"));
  EXPECT_EQ(first.get(), error("ble"));
  EXPECT_EQ(second.get(), error("ble"));
  // Failed connects leave no entries.
  EXPECT_EQ(op(link_request("connect", std::string(64, 'c'), kScan)), error("ble"));
}

TEST_F(Service, DisconnectDuringTheSearchCancelsTheConnect) {
  make(platform::SimulatedDevicesOptions{.trainer = false, .heart_rate_strap = false});
  ASSERT_EQ(open(), ok_null());
  const std::string id(64, 'a');
  auto connecting = start_op(link_request("connect", id));
  // The disconnect must arrive while the search is running; sent earlier, it might find no entry
  // and answer null without cancelling anything.
  ASSERT_TRUE(eventually([&] { return sim->calls(SimCall::start_scan) >= 1; }));
  EXPECT_EQ(op(link_request("disconnect", id)), ok_null());
  EXPECT_EQ(connecting.get(), error("cancelled"));
  // Cancelling the connect also has to stop the scan it had started.
  EXPECT_FALSE(sim->scan_filter().has_value());
}

TEST_F(Service, DisconnectionEventOfASearchingConnectIsIgnored) {
  make(platform::SimulatedDevicesOptions{.trainer = false, .heart_rate_strap = false});
  ASSERT_EQ(open(), ok_null());
  platform::SimDevice late{"9c000000-0000-4000-8000-000000000001", "Late", {gatt::heart_rate}, {}, false, true};
  const std::string id = device_id(late.identifier);
  auto connecting = start_op(link_request("connect", id));
  ASSERT_TRUE(eventually([&] { return sim->calls(SimCall::start_scan) >= 1; }));
  // The id is in the registry but not connected yet, so this event can't be about its link.
  // Dropping the entry here would make the connect fail when the device shows up.
  sim->emit({platform::AdapterEventKind::device_disconnected, late.identifier});
  settle();
  sim->add_device(late);  // shows up in the running search
  EXPECT_EQ(connecting.get(), ok_null());
  // The web side must not be told of a lost link it never had.
  EXPECT_TRUE(channel->of_kind("disconnected").empty());
}

TEST_F(Service, ConnectTimeoutLeavesNoEntryAndUndoesALateConnection) {
  ASSERT_EQ(open(), ok_null());
  // 1600ms is longer than the limit for connecting, so the caller gets "ble" while the adapter's
  // attempt goes on and later succeeds.
  sim->script(SimCall::connect, SimScript{SimOutcome::succeed, 1600ms});
  EXPECT_EQ(op(link_request("connect", kTrainerId)), error("ble"));
  sim->script(SimCall::connect, SimScript{});
  // The late success arrives and is undone.
  ASSERT_TRUE(all_answered({SimCall::connect, SimCall::disconnect}));
  EXPECT_FALSE(sim->connected(kTrainer));
  // The failed attempt left no entry, so the same device can connect under another link.
  connect(kTrainerId, kLink2);
  EXPECT_TRUE(sim->connected(kTrainer));
}

// The counterpart of the test above: the late success is normally undone by a disconnect, but here
// kLink2 has taken the device meanwhile, and that disconnect would cut its link.
TEST_F(Service, LateConnectLeavesANewerLinkOfTheDeviceAlone) {
  ASSERT_EQ(open(), ok_null());
  sim->script(SimCall::connect, SimScript{SimOutcome::succeed, 1600ms});
  EXPECT_EQ(op(link_request("connect", kTrainerId)), error("ble"));
  sim->script(SimCall::connect, SimScript{});
  connect(kTrainerId, kLink2);
  discover(kTrainerId, kLink2);
  ASSERT_TRUE(all_answered({SimCall::connect, SimCall::disconnect}));  // the first connect's late success
  EXPECT_TRUE(sim->connected(kTrainer));
  EXPECT_TRUE(channel->of_kind("disconnected").empty());
  // Reading works only on a discovered link, so this shows that kLink2 is still usable in the
  // service and not merely connected in the simulator.
  EXPECT_TRUE(op(read_request(kTrainerId, gatt::battery, gatt::battery_level, kLink2)).ok);
}

// A replaced owner's connect that completes in time, or after its limit, leaves the new owner's
// link of the same device alone.
TEST_F(Service, ReplacedOwnersConnectLeavesTheNewOwnersLinkAlone) {
  // The first delay is within the connect limit, so the teardown decides the answer; the second is
  // past it, so the limit does.
  const std::vector<std::pair<std::chrono::milliseconds, Answer>> cases = {
      {600ms, error("cancelled")},  // completes after the teardown
      {1600ms, error("ble")},       // completes after its limit
  };
  for (const auto& [delay, answer] : cases) {
    SCOPED_TRACE(delay.count());
    ASSERT_EQ(open(kOwner), ok_null());
    sim->script(SimCall::connect, SimScript{SimOutcome::succeed, delay});
    // The simulator is kept across the cases, so the wait below compares with the count from
    // before this connect.
    const int connects = sim->calls(SimCall::connect);
    auto connecting = start_op(link_request("connect", kTrainerId));
    ASSERT_TRUE(eventually([&] { return sim->calls(SimCall::connect) > connects; }));
    // May be reset only after the first connect has reached the simulator; otherwise that connect
    // would run without its delay and the overlap would be lost.
    sim->script(SimCall::connect, SimScript{});
    auto events = std::make_shared<RecordingChannel>();
    // Opening as another owner tears down the first session while its connect is still pending.
    ASSERT_EQ(open(kOtherOwner, events), ok_null());
    ASSERT_EQ(op(link_request("connect", kTrainerId, kLink2), kOtherOwner), ok_null());
    ASSERT_TRUE(op(link_request("discover", kTrainerId, kLink2), kOtherOwner).ok);
    EXPECT_EQ(connecting.get(), answer);
    ASSERT_TRUE(all_answered({SimCall::connect, SimCall::disconnect}));  // A's connect has completed
    EXPECT_TRUE(sim->connected(kTrainer));
    EXPECT_TRUE(events->of_kind("disconnected").empty());
    EXPECT_TRUE(op(read_request(kTrainerId, gatt::battery, gatt::battery_level, kLink2), kOtherOwner).ok);
    // Ends the session and its link, so the next case starts with a free trainer.
    ASSERT_EQ(op(Json{{"op", "close"}}, kOtherOwner), ok_null());
  }
}

TEST_F(Service, TeardownDuringConnectCancelsIt) {
  ASSERT_EQ(open(), ok_null());
  sim->script(SimCall::connect, SimScript{SimOutcome::succeed, 300ms});
  auto connecting = start_op(link_request("connect", kTrainerId));
  // Closing before the adapter call has begun would test a different path, one with no late
  // success to undo.
  ASSERT_TRUE(eventually([&] { return sim->calls(SimCall::connect) >= 1; }));
  ASSERT_EQ(op(Json{{"op", "close"}}), ok_null());
  EXPECT_EQ(connecting.get(), error("cancelled"));
  // The late success arrives and is undone.
  ASSERT_TRUE(all_answered({SimCall::connect, SimCall::disconnect}));
  EXPECT_FALSE(sim->connected(kTrainer));
}

// The device doesn't exist, so the connect can end only through its limit or the close.
// "cancelled" rather than "ble" tells that the close ended it.
TEST_F(Service, TeardownDuringSearchCancelsIt) {
  make(platform::SimulatedDevicesOptions{.trainer = false, .heart_rate_strap = false});
  ASSERT_EQ(open(), ok_null());
  auto connecting = start_op(link_request("connect", std::string(64, 'a')));
  ASSERT_TRUE(eventually([&] { return sim->calls(SimCall::start_scan) >= 1; }));
  ASSERT_EQ(op(Json{{"op", "close"}}), ok_null());
  EXPECT_EQ(connecting.get(), error("cancelled"));
}

// ---- discover, read, write ----

TEST_F(Service, DiscoverSubscribesByProperties) {
  ASSERT_EQ(open(), ok_null());
  connect(kTrainerId);
  // The answer lists what was subscribed, in a fixed order: bike data, control point, status.
  EXPECT_EQ(discover(kTrainerId), Json::array({gatt::indoor_bike_data.to_string(), gatt::control_point.to_string(),
                                               gatt::fitness_machine_status.to_string()}));
  connect(kStrapId, kLink2);
  EXPECT_EQ(discover(kStrapId, kLink2), Json::array({gatt::heart_rate_measurement.to_string()}));
}

TEST_F(Service, DiscoverSkipsAControlPointWithoutIndicate) {
  make(platform::SimulatedDevicesOptions{.trainer = false, .heart_rate_strap = false});
  platform::SimDevice trainer{"9d000000-0000-4000-8000-000000000001", "T", {gatt::fitness_machine}, {}, true, true};
  // Status is listed first, yet the answer starts with bike data, so the order is the host's and
  // not the device's. The control point offers notify but not indicate and is skipped. Battery
  // level offers notify but isn't among the values the host subscribes to.
  trainer.characteristics = {
      {gatt::fitness_machine, gatt::fitness_machine_status, platform::kPropertyNotify, {}},
      {gatt::fitness_machine, gatt::control_point, platform::kPropertyWrite | platform::kPropertyNotify, {}},
      {gatt::fitness_machine, gatt::indoor_bike_data, platform::kPropertyNotify, {}},
      {gatt::battery, gatt::battery_level, platform::kPropertyNotify, {}},
  };
  sim->add_device(trainer);
  ASSERT_EQ(open(), ok_null());
  const std::string id = device_id(trainer.identifier);
  connect(id);
  EXPECT_EQ(discover(id), Json::array({gatt::indoor_bike_data.to_string(), gatt::fitness_machine_status.to_string()}));
  // Checks the device's side too: what discover reports is what was subscribed, in the same order.
  EXPECT_EQ(sim->subscriptions(trainer.identifier), (std::vector<Uuid>{gatt::indoor_bike_data, gatt::fitness_machine_status}));
}

TEST_F(Service, FailedSubscribeIsSkippedAndFailedDiscoveryIsBle) {
  ASSERT_EQ(open(), ok_null());
  connect(kStrapId);
  sim->script(SimCall::discover_services, SimScript{SimOutcome::hang});
  // A failed discovery must not mark the link as discovered; otherwise the second discover below
  // would answer "busy".
  EXPECT_EQ(op(link_request("discover", kStrapId)), error("ble"));
  sim->script(SimCall::discover_services, SimScript{});
  sim->script(SimCall::subscribe, SimScript{SimOutcome::fail});
  // A characteristic that can't be subscribed is left out without failing the operation. The strap
  // has just one, so the list is empty.
  EXPECT_EQ(discover(kStrapId), Json::array());
}

TEST_F(Service, SecondDiscoverIsBusyAndTheFirstKeepsForwarding) {
  ASSERT_EQ(open(), ok_null());
  connect(kStrapId);
  discover(kStrapId);
  EXPECT_EQ(op(link_request("discover", kStrapId)), error("busy"));
  // The refused second discover must not disturb the subscription made by the first.
  sim->notify(kStrap, gatt::heart_rate, gatt::heart_rate_measurement, {0x00, 0x48});
  auto values = channel->wait_for("value", 1);
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values.back()["link"], kLink.to_string());
}

TEST_F(Service, ReadAndWriteNeedADiscoveredLink) {
  ASSERT_EQ(open(), ok_null());
  // The allow list comes before the registry: there is no link yet, but the answer is "invalid"
  // and not "cancelled".
  EXPECT_EQ(op(read_request(kTrainerId, gatt::device_information, gatt::software_revision)), error("invalid"));
  // Command 0x05 carries the target power as a signed 16-bit little-endian number. 0x00 0x80 is
  // -32768 and refused, while 0xFF 0x7F further down is 32767 and accepted.
  EXPECT_EQ(op(write_request(kTrainerId, {0x05, 0x00, 0x80})), error("invalid"));
  connect(kTrainerId);
  // Connected but not discovered answers "ble", which differs from the "cancelled" of an
  // unregistered link.
  EXPECT_EQ(op(read_request(kTrainerId, gatt::battery, gatt::battery_level)), error("ble"));
  EXPECT_EQ(op(write_request(kTrainerId, {0x00})), error("ble"));
  discover(kTrainerId);
  EXPECT_EQ(op(read_request(kTrainerId, gatt::battery, gatt::battery_level)), Answer({true, "[100]"}));
  // Three little-endian 16-bit numbers: minimum 0, maximum 208 + 7 * 256 = 2000, step 1.
  EXPECT_EQ(op(read_request(kTrainerId, gatt::fitness_machine, gatt::supported_power_range)),
            Answer({true, "[0,0,208,7,1,0]"}));
  EXPECT_EQ(op(read_request(kTrainerId, gatt::device_information, gatt::model_number, kLink2)), error("cancelled"));
  EXPECT_EQ(op(write_request(kTrainerId, {0x00})), ok_null());
  EXPECT_EQ(op(write_request(kTrainerId, {0x05, 0xFF, 0x7F})), ok_null());
  // Only the two accepted writes reached the trainer; the refused one and the one before discovery
  // did not.
  EXPECT_EQ(sim->writes(kTrainer), (std::vector<Bytes>{{0x00}, {0x05, 0xFF, 0x7F}}));
  sim->script(SimCall::read, SimScript{SimOutcome::hang});
  EXPECT_EQ(op(read_request(kTrainerId, gatt::battery, gatt::battery_level)), error("ble"));
  sim->script(SimCall::write, SimScript{SimOutcome::fail});
  EXPECT_EQ(op(write_request(kTrainerId, {0x07})), error("ble"));
}

TEST_F(Service, ControlPointIndicationsAndStatusReachTheChannel) {
  ASSERT_EQ(open(), ok_null());
  connect(kTrainerId);
  discover(kTrainerId);
  ASSERT_EQ(op(write_request(kTrainerId, {0x00})), ok_null());
  ASSERT_EQ(op(write_request(kTrainerId, {0x05, 0xC8, 0x00})), ok_null());
  auto values = channel->wait_for("value", 3);
  std::vector<Json> control;
  for (auto& v : channel->of_kind("value")) {
    // Bike data arrives at its own pace between the control answers, so it is left out before the
    // order is checked.
    if (v["characteristic"] != gatt::indoor_bike_data.to_string()) control.push_back(v["bytes"]);
  }
  ASSERT_GE(control.size(), 3u);
  // An indication is 0x80, the command it answers and a result, with 0x01 for success. The third
  // value is the status message 0x08 for a changed target power, 0xC8 0x00, which is 200 watts.
  EXPECT_EQ(control[0], Json::array({0x80, 0x00, 0x01}));
  EXPECT_EQ(control[1], Json::array({0x80, 0x05, 0x01}));
  EXPECT_EQ(control[2], Json::array({0x08, 0xC8, 0x00}));
}

// ---- notifications and disconnections ----

TEST_F(Service, NotificationsBySizeKindAndOrder) {
  // The interval of one hour keeps the strap's own measurements out, so the values counted below
  // come from the notify calls alone.
  make(platform::SimulatedDevicesOptions{.trainer = false, .heart_rate_interval = 1h, .devices_known = true});
  ASSERT_EQ(open(), ok_null());
  connect(kStrapId);
  discover(kStrapId);
  // 512 bytes is the longest value an attribute can have and must pass; the 513 bytes after it
  // must be dropped without ending the stream.
  sim->notify(kStrap, gatt::heart_rate, gatt::heart_rate_measurement, Bytes(512, 1));
  sim->notify(kStrap, gatt::heart_rate, gatt::heart_rate_measurement, Bytes(513, 2));
  sim->notify(kStrap, gatt::battery, gatt::battery_level, Bytes{50});
  // The characteristic is right but the service is wrong, so it must not pass as a heart-rate
  // measurement.
  sim->notify(kStrap, gatt::fitness_machine, gatt::heart_rate_measurement, Bytes{1});
  for (int i = 0; i < 200; ++i) {
    sim->notify(kStrap, gatt::heart_rate, gatt::heart_rate_measurement, Bytes{0x00, static_cast<std::uint8_t>(i)});
  }
  channel->wait_for("value", 201);
  settle();
  auto values = channel->of_kind("value");
  // One long value plus 200 short ones. The oversized value, the battery level and the wrong
  // service add nothing.
  ASSERT_EQ(values.size(), 201u);
  EXPECT_EQ(values[0]["bytes"], Json(Bytes(512, 1)));
  for (std::size_t i = 1; i < values.size(); ++i) {
    // Index 0 holds the long value, so value i must carry the counter i - 1; a lost or reordered
    // notification breaks this at once.
    EXPECT_EQ(values[i]["bytes"], Json::array({0, static_cast<int>(i - 1)}));
    EXPECT_EQ(values[i]["characteristic"], gatt::heart_rate_measurement.to_string());
    EXPECT_EQ(values[i]["id"], kStrapId);
    EXPECT_EQ(values[i]["link"], kLink.to_string());
  }
}

TEST_F(Service, LinkLossReportsDisconnectedOnce) {
  ASSERT_EQ(open(), ok_null());
  connect(kTrainerId);
  discover(kTrainerId);
  sim->lose_link(kTrainer);
  auto gone = channel->wait_for("disconnected", 1);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(dump_json(gone[0]),
            R"({"id":")" + kTrainerId + R"(","kind":"disconnected","link":")" + kLink.to_string() + R"("})");
  // The loss removed the registry entry, so the link now counts as unknown.
  EXPECT_EQ(op(read_request(kTrainerId, gatt::battery, gatt::battery_level)), error("cancelled"));
  // A repeated event for the same device finds no entry and must not produce a second message.
  sim->emit({platform::AdapterEventKind::device_disconnected, kTrainer});
  settle();
  EXPECT_EQ(channel->of_kind("disconnected").size(), 1u);
}

TEST_F(Service, DisconnectionEventOfAConnectedDeviceIsIgnored) {
  ASSERT_EQ(open(), ok_null());
  connect(kTrainerId);
  // A disconnection event isn't believed as it stands: the service asks whether the device is
  // connected and ignores the event if so. Waiting for that question makes sure the event was
  // handled before the channel is checked.
  const int tests = sim->calls(SimCall::is_connected);
  sim->emit({platform::AdapterEventKind::device_disconnected, kTrainer});
  ASSERT_TRUE(eventually([&] { return sim->calls(SimCall::is_connected) > tests; }));
  settle();
  EXPECT_TRUE(channel->of_kind("disconnected").empty());
  // An unanswered connection test counts as disconnected.
  sim->script(SimCall::is_connected, SimScript{SimOutcome::hang});
  sim->emit({platform::AdapterEventKind::device_disconnected, kTrainer});
  EXPECT_EQ(channel->wait_for("disconnected", 1).size(), 1u);
}

// A disconnect the web app asked for is answered by the operation itself, so no message follows on
// the channel.
TEST_F(Service, NoDisconnectedAfterTheWebAppDisconnected) {
  ASSERT_EQ(open(), ok_null());
  connect(kTrainerId);
  ASSERT_EQ(op(link_request("disconnect", kTrainerId)), ok_null());
  settle();
  EXPECT_TRUE(channel->of_kind("disconnected").empty());
}

TEST_F(Service, SimulatedTrainerFollowsTheTargetPower) {
  platform::SimulatedDevicesOptions options;
  options.devices_known = true;
  options.indoor_bike_data_interval = 10ms;
  make(options);
  ASSERT_EQ(open(), ok_null());
  connect(kTrainerId);
  discover(kTrainerId);
  ASSERT_EQ(op(write_request(kTrainerId, {0x00})), ok_null());
  ASSERT_EQ(op(write_request(kTrainerId, {0x05, 0xC8, 0x00})), ok_null());
  // Stays at -1 if no bike data arrived, which the failure message then shows.
  int last_power = -1;
  const bool reached = eventually([&] {
    for (auto& v : channel->of_kind("value")) {
      // The size check guards the two indexes below.
      if (v["characteristic"] != gatt::indoor_bike_data.to_string() || v["bytes"].size() != 8u) continue;
      // The last two of the eight bytes are the power, low byte first: 0xC8 and 0x00 give 200. The
      // range of 195 to 205 leaves room for a simulated value that isn't exact.
      last_power = v["bytes"][6].get<int>() | (v["bytes"][7].get<int>() << 8);
    }
    return last_power >= 195 && last_power <= 205;
  });
  EXPECT_TRUE(reached) << "last power " << last_power;
  for (auto& v : channel->of_kind("value")) {
    if (v["characteristic"] != gatt::indoor_bike_data.to_string()) continue;
    ASSERT_EQ(v["bytes"].size(), 8u);
    // 0x44 sets bits 2 and 6 of the flags, for cadence and power. With two bytes each for flags,
    // speed, cadence and power this makes the eight bytes checked above.
    EXPECT_EQ(v["bytes"][0], 0x44);
  }
}


// The command is what gets written, and the indication is the answer the channel must carry.
struct FaultCase {
  const char* name;
  platform::TrainerFault fault;
  Bytes command;
  Bytes indication;
};

TEST_F(Service, TrainerFaultScripts) {
  // Result 0x05 means control isn't permitted and 0x02 that the command isn't supported. The last
  // case needs no fault, since a command without a prior request for control is refused anyway.
  const std::vector<FaultCase> cases = {
      {"refused control", platform::TrainerFault::refused_control, {0x00}, {0x80, 0x00, 0x05}},
      {"unsupported operation", platform::TrainerFault::unsupported_operation,
       {0x11, 0x00, 0x00, 0x00, 0x00, 0x28, 0x33}, {0x80, 0x11, 0x02}},
      {"control not requested", platform::TrainerFault::none, {0x07}, {0x80, 0x07, 0x05}},
  };
  for (const auto& c : cases) {
    platform::SimulatedDevicesOptions options;
    options.devices_known = true;
    options.trainer_fault = c.fault;
    make(options);
    channel = std::make_shared<RecordingChannel>();
    ASSERT_EQ(open(), ok_null()) << c.name;
    connect(kTrainerId);
    discover(kTrainerId);
    // Only the 0x11 case asks for control first. 0x00 is that request itself, and 0x07 must be
    // sent without it to be refused.
    if (c.command[0] != 0x00 && c.command[0] != 0x07) ASSERT_EQ(op(write_request(kTrainerId, {0x00})), ok_null());
    // The write succeeds even though the trainer refuses the command; the refusal arrives
    // separately as an indication.
    ASSERT_EQ(op(write_request(kTrainerId, c.command)), ok_null()) << c.name;
    EXPECT_TRUE(eventually([&] {
      for (auto& v : channel->of_kind("value")) {
        if (v["bytes"] == Json(c.indication)) return true;
      }
      return false;
    })) << c.name;
  }
}

TEST_F(Service, SilentTrainerAndLinkLoss) {
  platform::SimulatedDevicesOptions options;
  options.devices_known = true;
  options.indoor_bike_data_interval = 10ms;
  options.trainer_fault = platform::TrainerFault::silence;
  make(options);
  ASSERT_EQ(open(), ok_null());
  connect(kTrainerId);
  discover(kTrainerId);
  // At an interval of 10ms a trainer that wasn't silent would have sent several values by now.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(channel->of_kind("value").empty());
  ASSERT_EQ(op(Json{{"op", "close"}}), ok_null());

  options.trainer_fault = platform::TrainerFault::link_loss;
  // The loss comes about ten data intervals after the start, so some values must arrive before it.
  // The 10ms interval set above still applies.
  options.link_loss_after = 100ms;
  make(options);
  channel = std::make_shared<RecordingChannel>();
  ASSERT_EQ(open(), ok_null());
  connect(kTrainerId);
  discover(kTrainerId);
  EXPECT_EQ(channel->wait_for("disconnected", 1).size(), 1u);
  EXPECT_FALSE(channel->of_kind("value").empty());
  EXPECT_FALSE(sim->connected(kTrainer));
  ASSERT_EQ(op(Json{{"op", "close"}}), ok_null());

  // Once only: the link made after the loss stays.
  options.link_loss_once = true;
  make(options);
  channel = std::make_shared<RecordingChannel>();
  ASSERT_EQ(open(), ok_null());
  connect(kTrainerId);
  discover(kTrainerId);
  ASSERT_EQ(channel->wait_for("disconnected", 1).size(), 1u);
  // The same id and link can be used again, because the loss removed their entry.
  connect(kTrainerId);
  discover(kTrainerId);
  // Three times the delay of 100ms after which the first link was lost, so a second loss would
  // show by now.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(channel->of_kind("disconnected").size(), 1u);
  EXPECT_TRUE(sim->connected(kTrainer));
}

}  // namespace
}  // namespace corvanta::ble::testing
