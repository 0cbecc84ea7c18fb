// The BlueZ backend against python3-dbusmock's bluez5 template on a private bus, driven through the
// Bluetooth service.
#include <thread>

#include <sys/prctl.h>

#include <csignal>

#include <gio/gio.h>

#include "ble_test_support.h"
#include "platform/linux/bluez_central.h"

namespace corvanta::ble::testing {
namespace {

// The mock derives these paths from the adapter name and device address given in add_trainer, so
// the two places must change together.
const char* kAdapter = "/org/bluez/hci0";
const char* kDevice = "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_01";
const std::string kService = std::string(kDevice) + "/service0010";
const std::string kFeature = kService + "/char0011";
const std::string kBikeData = kService + "/char0013";
const std::string kControlPoint = kService + "/char0015";

// A private bus with the mock BlueZ on it; both processes end with the fixture.
class MockBluez {
 public:
  // The bluez5 template, or a bare object manager at "/" when `bare`.
  explicit MockBluez(bool bare = false) {
    GError* error = nullptr;
    // The daemon prints its address on standard output, so that stream is piped while its errors
    // are silenced.
    GSubprocessLauncher* daemon_launcher =
        g_subprocess_launcher_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    // The setup function runs in the child between fork and exec, and on Linux the setting
    // survives the exec. The kernel sends the signal when the thread that spawned the child ends,
    // so the spawning thread has to last as long as the child is needed.
    g_subprocess_launcher_set_child_setup(daemon_launcher, end_with_parent, nullptr, nullptr);
    // With --nofork the daemon stays the direct child, so the handle kept here can end it.
    // --print-address=1 writes to descriptor 1, the pipe read below.
    daemon_ = g_subprocess_launcher_spawn(daemon_launcher, &error, "dbus-daemon", "--session", "--nofork",
                                          "--print-address=1", nullptr);
    g_object_unref(daemon_launcher);
    if (!daemon_) throw std::runtime_error(error->message);
    GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
    // Blocks until the daemon has printed its address, which the mock and the test connection both
    // need. A null line means that the output ended without one.
    gchar* line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
    g_object_unref(lines);
    if (!line) throw std::runtime_error("dbus-daemon printed no address");
    address = line;
    g_free(line);

    mock_ = spawn_mock(bare, &error);
    if (!mock_) throw std::runtime_error(error->message);

    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus_) throw std::runtime_error(error->message);
    // A started process does not own its bus name yet, so this polls for up to 200 times 50 ms,
    // about 10 s.
    for (int i = 0; i < 200 && !has_owner(); ++i) std::this_thread::sleep_for(50ms);
    if (!has_owner()) throw std::runtime_error("mock BlueZ did not start");
  }

  // Ends the mock before the bus that it is connected to. Either process can be null here: the
  // mock is after stop_bluez. Waiting after the kill reaps the child.
  ~MockBluez() {
    if (bus_) g_object_unref(bus_);
    for (auto* process : {mock_, daemon_}) {
      if (!process) continue;
      g_subprocess_force_exit(process);
      g_subprocess_wait(process, nullptr, nullptr);
      g_object_unref(process);
    }
  }

  // A call on the mock; fails the test on error.
  GVariant* call(const std::string& path, const char* iface, const char* method, GVariant* params) {
    GError* error = nullptr;
    // The call consumes a floating `params`, so callers pass a freshly built variant and do not
    // release it.
    GVariant* reply = g_dbus_connection_call_sync(bus_, "org.bluez", path.c_str(), iface, method, params, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) {
      ADD_FAILURE() << method << ": " << error->message;
      g_error_free(error);
    }
    // The caller owns the reply and has to release it; after an error it is null, so it must be
    // checked before use.
    return reply;
  }

  // For calls made for their effect: releases the reply, and does nothing more when the call has
  // already failed the test.
  void run(const std::string& path, const char* iface, const char* method, GVariant* params) {
    if (GVariant* reply = call(path, iface, method, params)) g_variant_unref(reply);
  }

  // In dbusmock this also emits PropertiesChanged, which is how the tests play events coming from
  // a device or an adapter.
  void update(const std::string& path, const char* iface, GVariant* properties) {
    run(path, "org.freedesktop.DBus.Mock", "UpdateProperties", g_variant_new("(s@a{sv})", iface, properties));
  }

  // `uuid` is the 16-bit form, so 0x2AD2 becomes 00002ad2-0000-1000-8000-00805f9b34fb. `flags` is
  // GVariant text such as ['read'], and `read_code` is Python that the mock runs for ReadValue,
  // returning what it assigns to `ret`. The other three methods have empty bodies, so they succeed
  // without doing anything.
  void add_characteristic(const std::string& path, std::uint16_t uuid, const char* flags, const char* read_code) {
    // The text takes 36 characters and a terminator, which fits.
    char text[40];
    std::snprintf(text, sizeof text, "0000%04x-0000-1000-8000-00805f9b34fb", uuid);
    // The Service property always names kService, so a characteristic given another parent path
    // would contradict it.
    GVariant* params = g_variant_new_parsed(
        "(%s, 'org.bluez.GattCharacteristic1', {'UUID': <%s>, 'Service': <objectpath %o>, 'Flags': <%@as>,"
        " 'Value': <@ay []>, 'Notifying': <false>},"
        " [('ReadValue', 'a{sv}', 'ay', %s), ('WriteValue', 'aya{sv}', '', ''), ('StartNotify', '', '', ''),"
        "  ('StopNotify', '', '', '')])",
        path.c_str(), text, kService.c_str(), g_variant_new_parsed(flags), read_code);
    run("/", "org.freedesktop.DBus.Mock", "AddObject", params);
  }

  // BlueZ leaves the bus: the mock ends and its name has no owner.
  void stop_bluez() {
    // The wait reaps the killed process, and clearing the pointer keeps the destructor from ending
    // it again. A mock must be running when this is called.
    g_subprocess_force_exit(mock_);
    g_subprocess_wait(mock_, nullptr, nullptr);
    g_clear_object(&mock_);
    // The bus gives up the name only once it notices the closed connection, so this polls instead
    // of checking once.
    for (int i = 0; i < 200 && has_owner(); ++i) std::this_thread::sleep_for(50ms);
    if (has_owner()) ADD_FAILURE() << "mock BlueZ kept its name";
  }

  // A fresh bluez5 mock on the same bus.
  void start_bluez() {
    // Overwrites mock_, so the previous mock must have been stopped first. The new one knows
    // nothing of the old one's objects; the adapter and the trainer have to be added again.
    GError* error = nullptr;
    mock_ = spawn_mock(false, &error);
    if (!mock_) throw std::runtime_error(error->message);
    for (int i = 0; i < 200 && !has_owner(); ++i) std::this_thread::sleep_for(50ms);
    if (!has_owner()) throw std::runtime_error("mock BlueZ did not start");
  }

  // The address of the private bus, which the tests pass to the backend through BluezOptions.
  std::string address;

 private:
  GSubprocess* spawn_mock(bool bare, GError** error) {
    GSubprocessLauncher* launcher =
        g_subprocess_launcher_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    g_subprocess_launcher_set_child_setup(launcher, end_with_parent, nullptr, nullptr);
    // Both forms of the mock use the system bus, and this variable redirects them to the private
    // one. Without it they would try to claim org.bluez on the machine's real system bus.
    g_subprocess_launcher_setenv(launcher, "DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), TRUE);
    GSubprocess* mock = bare ? g_subprocess_launcher_spawn(launcher, error, "/usr/bin/python3", "-m", "dbusmock", "--system",
                                                           "org.bluez", "/", "org.freedesktop.DBus.ObjectManager", nullptr)
                             : g_subprocess_launcher_spawn(launcher, error, "/usr/bin/python3", "-m", "dbusmock",
                                                           "--template", "bluez5", nullptr);
    g_object_unref(launcher);
    return mock;
  }

  // A child that outlives a crashed test would keep its pipes and bus alive.
  static void end_with_parent(gpointer) { prctl(PR_SET_PDEATHSIG, SIGKILL); }

  // Asks the bus daemon and not the mock, so it gives an answer whether or not the mock is
  // running. A failed or late call counts as no owner, which suits the polling loops.
  bool has_owner() {
    GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", "org.bluez"),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
  }

  GSubprocess* daemon_ = nullptr;
  // Null between stop_bluez and start_bluez.
  GSubprocess* mock_ = nullptr;
  GDBusConnection* bus_ = nullptr;
};

// Puts the real backend in the place of the simulated central. `sim` stays null in these tests, so
// the inherited settle and all_answered, which dereference it, cannot be used here.
class Bluez : public BleFixture {
 protected:
  // Does not call the base SetUp, which would build a simulated central. The mock comes first
  // because the backend needs its bus address.
  void SetUp() override {
    runtime = Runtime::start();
    mock = std::make_unique<MockBluez>();
    add_trainer();
    central = platform::make_bluez_central(platform::BluezOptions{mock->address});
    ble = make_ble(*runtime, central, BLE_TIME_LIMITS);
  }

  // The adapter hci0 with one trainer and its fitness machine service.
  void add_trainer() {
    // The order matters: the adapter must exist before a device can be added to it. The name hci0
    // and the address AA:BB:CC:DD:EE:01 together give the path in kDevice.
    mock->run("/", "org.bluez.Mock", "AddAdapter", g_variant_new("(ss)", "hci0", "corvanta-test"));
    mock->run("/", "org.bluez.Mock", "AddDevice", g_variant_new("(sss)", "hci0", "AA:BB:CC:DD:EE:01", "Mock Trainer"));
    // Gives the device the fitness machine service UUID, the same one that the scan filters on.
    mock->update(kDevice, "org.bluez.Device1",
                 g_variant_new_parsed("{'UUIDs': <['00001826-0000-1000-8000-00805f9b34fb']>}"));
    // The empty method list carries an explicit type, because GVariant text cannot infer the
    // element type of [].
    GVariant* service = g_variant_new_parsed(
        "(%s, 'org.bluez.GattService1', {'UUID': <'00001826-0000-1000-8000-00805f9b34fb'>,"
        " 'Device': <objectpath %o>, 'Primary': <true>}, @a(ssss) [])",
        kService.c_str(), kDevice);
    mock->run("/", "org.freedesktop.DBus.Mock", "AddObject", service);
    // ReadValue returns these eight bytes, and the read in FullPathOverDbus expects exactly the
    // same ones.
    mock->add_characteristic(kFeature, 0x2ACC, "['read']", "ret = [2, 64, 0, 0, 8, 32, 0, 0]");
    mock->add_characteristic(kBikeData, 0x2AD2, "['notify']", "ret = []");
    mock->add_characteristic(kControlPoint, 0x2AD9, "['write', 'indicate']", "ret = []");
  }

  // The base closes the service first, while the mock bus is still there to answer it.
  void TearDown() override {
    BleFixture::TearDown();
    mock.reset();
  }

  std::unique_ptr<MockBluez> mock;
  std::shared_ptr<platform::BleCentral> central;
};

// Walks one link through its whole life: scan, connect, discover, read, write, notification and
// loss. Each step depends on the ones before it, and the mock plays BlueZ's part between the
// requests.
TEST_F(Bluez, FullPathOverDbus) {
  ASSERT_EQ(open(), ok_null());
  EXPECT_EQ(op(Json{{"op", "state"}}), Answer({true, "\"powered-on\""}));

  // The scan sets a discovery filter on the scan's service; a known device is a candidate on sighting.
  ASSERT_EQ(op(scan_request(gatt::fitness_machine)), ok_null());
  GVariant* filter = mock->call(kAdapter, "org.freedesktop.DBus.Properties", "Get",
                                g_variant_new("(ss)", "org.bluez.Adapter1", "DiscoveryFilter"));
  ASSERT_NE(filter, nullptr);
  // The filter is a dictionary nested in variants, so the test prints it and searches the text for
  // the UUID instead of unpacking it.
  gchar* printed = g_variant_print(filter, FALSE);
  EXPECT_NE(std::string(printed).find("00001826-0000-1000-8000-00805f9b34fb"), std::string::npos) << printed;
  g_free(printed);
  g_variant_unref(filter);
  // A changed signal strength counts as the sighting that yields the candidate. The @n gives the
  // number the 16-bit type that BlueZ uses for RSSI.
  mock->update(kDevice, "org.bluez.Device1", g_variant_new_parsed("{'RSSI': <@n -50>}"));
  auto candidates = channel->wait_for("candidate", 1);
  ASSERT_FALSE(candidates.empty());
  // The service assigns this id, and the later link requests have to carry it.
  const std::string id = candidates[0]["device"]["id"];
  EXPECT_EQ(candidates[0]["device"]["name"], "Mock Trainer");
  ASSERT_EQ(op(Json{{"op", "stopScan"}, {"scan", kScan.to_string()}}), ok_null());

  ASSERT_EQ(op(link_request("connect", id)), ok_null());
  // In BlueZ this property turns true once the GATT objects of a connected device are available;
  // here the test sets it before asking to discover.
  mock->update(kDevice, "org.bluez.Device1", g_variant_new_parsed("{'ServicesResolved': <true>}"));
  auto discovered = op(link_request("discover", id));
  ASSERT_TRUE(discovered.ok) << discovered;
  // The feature characteristic is on the bus as well but is not part of the reply, although it can
  // be read, as the next step shows.
  EXPECT_EQ(discovered.json(), Json::array({gatt::indoor_bike_data.to_string(), gatt::control_point.to_string()}));

  auto read = link_request("read", id);
  read["service"] = gatt::fitness_machine.to_string();
  read["characteristic"] = gatt::fitness_machine_feature.to_string();
  EXPECT_EQ(op(read), Answer({true, "[2,64,0,0,8,32,0,0]"}));

  auto write = link_request("write", id);
  write["service"] = gatt::fitness_machine.to_string();
  write["characteristic"] = gatt::control_point.to_string();
  write["bytes"] = Json::array({5, 200, 0});
  EXPECT_EQ(op(write), ok_null());
  // The mock logs the method calls it receives, so this checks what arrived over D-Bus and not
  // only the service's answer.
  GVariant* calls = mock->call(kControlPoint, "org.freedesktop.DBus.Mock", "GetMethodCalls",
                               g_variant_new("(s)", "WriteValue"));
  ASSERT_NE(calls, nullptr);
  {
    // a(tav): one call whose arguments are the value and the options.
    GVariant* value = nullptr;
    GVariant* options = nullptr;
    GVariantIter* list = nullptr;
    // This format allocates the iterator, and so does the one inside the loop step below; both
    // have to be freed.
    g_variant_get(calls, "(a(tav))", &list);
    ASSERT_EQ(g_variant_iter_n_children(list), 1u);
    guint64 stamp = 0;
    GVariantIter* args = nullptr;
    ASSERT_TRUE(g_variant_iter_next(list, "(tav)", &stamp, &args));
    ASSERT_TRUE(g_variant_iter_next(args, "v", &value));
    ASSERT_TRUE(g_variant_iter_next(args, "v", &options));
    gsize size = 0;
    // With an element size of 1 the returned size is a number of bytes. The pointer refers into
    // `value`, so the bytes are compared before that is released.
    const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(value, &size, 1));
    EXPECT_EQ(Bytes(data, data + size), (Bytes{0x05, 0xC8, 0x00}));
    const gchar* type = nullptr;
    // The string is borrowed from `options`, which must therefore outlive the comparison. If the
    // key were missing, `type` would stay null and the comparison would fail.
    EXPECT_TRUE(g_variant_lookup(options, "type", "&s", &type));
    EXPECT_STREQ(type, "request");
    g_variant_unref(options);
    g_variant_unref(value);
    g_variant_iter_free(args);
    g_variant_iter_free(list);
    g_variant_unref(calls);
  }

  // BlueZ reports a notification as a change of the Value property, so updating it stands for the
  // device sending these three bytes.
  mock->update(kBikeData, "org.bluez.GattCharacteristic1", g_variant_new_parsed("{'Value': <[byte 0x44, 0x00, 0x10]>}"));
  auto values = channel->wait_for("value", 1);
  ASSERT_EQ(values.size(), 1u);
  // The whole text is compared, which also fixes the set of keys; 0x44, 0x00, 0x10 appear as 68,
  // 0, 16.
  EXPECT_EQ(dump_json(values[0]), R"({"bytes":[68,0,16],"characteristic":"00002ad2-0000-1000-8000-00805f9b34fb","id":")" +
                                      id + R"(","kind":"value","link":")" + kLink.to_string() + R"("})");

  mock->update(kAdapter, "org.bluez.Adapter1", g_variant_new_parsed("{'Powered': <false>}"));
  auto states = channel->wait_for("state", 1);
  // Exactly one message shows that neither opening nor the earlier state request put a state on
  // the channel.
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]["state"], "powered-off");
  EXPECT_EQ(op(Json{{"op", "state"}}), Answer({true, "\"powered-off\""}));

  // The device drops the link: a "disconnected" message for the link.
  mock->run("/", "org.bluez.Mock", "DisconnectDevice", g_variant_new("(ss)", "hci0", "AA:BB:CC:DD:EE:01"));
  auto gone = channel->wait_for("disconnected", 1);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0]["id"], id);
}

// The ways a connected device's object can vanish without a "Connected" false first.
struct Vanishing {
  // Becomes the last part of the test's name, where gtest accepts only letters, digits and
  // underscores. The test also compares it, so renaming bluez_leaves_the_bus affects the recovery
  // step.
  const char* name;
  std::function<void(MockBluez&)> act;
};

// Without this gtest would print the raw bytes of the struct.
void PrintTo(const Vanishing& vanishing, std::ostream* os) { *os << vanishing.name; }

class BluezVanishing : public Bluez, public ::testing::WithParamInterface<Vanishing> {};

// Each parameter removes a connected device in its own way, and each must give the same result:
// one message for the lost link, a cancelled read, and a device that can connect again later.
TEST_P(BluezVanishing, EndsTheLinkAsALinkLoss) {
  // Replaces the service from SetUp, over the same central, with one that has short limits, so
  // that requests to the vanished device do not wait for the full ones.
  ble = make_ble(*runtime, central, fast_limits());
  ASSERT_EQ(open(), ok_null());
  ASSERT_EQ(op(scan_request(gatt::fitness_machine)), ok_null());
  mock->update(kDevice, "org.bluez.Device1", g_variant_new_parsed("{'RSSI': <@n -50>}"));
  auto candidates = channel->wait_for("candidate", 1);
  ASSERT_FALSE(candidates.empty());
  const std::string id = candidates[0]["device"]["id"];
  ASSERT_EQ(op(Json{{"op", "stopScan"}, {"scan", kScan.to_string()}}), ok_null());
  ASSERT_EQ(op(link_request("connect", id)), ok_null());
  mock->update(kDevice, "org.bluez.Device1", g_variant_new_parsed("{'ServicesResolved': <true>}"));
  ASSERT_TRUE(op(link_request("discover", id)).ok);

  GetParam().act(*mock);
  auto gone = channel->wait_for("disconnected", 1);
  ASSERT_EQ(gone.size(), 1u);
  // The message names the link, so a client can tell which connection ended.
  EXPECT_EQ(dump_json(gone[0]),
            R"({"id":")" + id + R"(","kind":"disconnected","link":")" + kLink.to_string() + R"("})");
  auto read = link_request("read", id);
  read["service"] = gatt::fitness_machine.to_string();
  read["characteristic"] = gatt::fitness_machine_feature.to_string();
  // The link is gone, so a request that still names it is cancelled; a connect under a new link is
  // tried and fails with "ble" instead.
  EXPECT_EQ(op(read), error("cancelled"));
  // The device is unreachable now, but no longer held.
  EXPECT_EQ(op(link_request("connect", id, kLink2)), error("ble"));

  // BlueZ comes back: the web app opens again and the device connects.
  if (std::string(GetParam().name) != "bluez_leaves_the_bus") mock->stop_bluez();
  mock->start_bluez();
  add_trainer();
  // Opens once more with the same owner and channel, so the earlier messages are still stored.
  ASSERT_EQ(open(), ok_null());
  EXPECT_EQ(op(link_request("connect", id)), ok_null());
  // Still the one from the loss: neither the restart nor the new connection reported another.
  EXPECT_EQ(channel->of_kind("disconnected").size(), 1u);
}

// The last argument turns each name into the test's suffix in place of a plain index.
INSTANTIATE_TEST_SUITE_P(
    Ways, BluezVanishing,
    ::testing::Values(
        Vanishing{"adapter_removed",
                  [](MockBluez& m) { m.run("/", "org.bluez.Mock", "RemoveAdapter", g_variant_new("(s)", "hci0")); }},
        Vanishing{"adapter_removed_with_its_devices",
                  [](MockBluez& m) {
                    m.run("/", "org.bluez.Mock", "RemoveAdapterWithDevices", g_variant_new("(s)", "hci0"));
                  }},
        Vanishing{"device_removed",
                  [](MockBluez& m) { m.run(kAdapter, "org.bluez.Adapter1", "RemoveDevice", g_variant_new("(o)", kDevice)); }},
        Vanishing{"bluez_leaves_the_bus", [](MockBluez& m) { m.stop_bluez(); }}),
    [](const ::testing::TestParamInfo<Vanishing>& info) { return std::string(info.param.name); });

TEST_F(Bluez, NoBluezMeansNoAdapter) {
  // The mock keeps its bus name and loses only the adapter. Opening still succeeds, and the
  // missing adapter shows in the state.
  mock->run("/", "org.bluez.Mock", "RemoveAdapter", g_variant_new("(s)", "hci0"));
  ASSERT_EQ(open(), ok_null());
  EXPECT_EQ(op(Json{{"op", "state"}}), Answer({true, "\"unsupported\""}));
}


// Needs the bare mock, so it builds its own runtime, bus and service instead of using the Bluez
// fixture.
TEST(BluezAccess, RefusedObjectTreeIsUnauthorized) {
  auto runtime = Runtime::start();
  MockBluez mock(true);
  // Makes GetManagedObjects raise AccessDenied, the D-Bus error for a call that the caller is not
  // permitted to make.
  mock.run("/", "org.freedesktop.DBus.Mock", "AddMethod",
           g_variant_new("(sssss)", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", "", "a{oa{sa{sv}}}",
                         "raise dbus.exceptions.DBusException('denied', name='org.freedesktop.DBus.Error.AccessDenied')"));
  auto ble = make_ble(*runtime, platform::make_bluez_central(platform::BluezOptions{mock.address}), BLE_TIME_LIMITS);
  // Does the work of BleFixture::call, which is not available outside the fixture.
  auto call = [&](std::function<void(Resolver)> body) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    runtime->spawn([promise, body] {
      body(Resolver([promise](bool ok, std::string text) { promise->set_value(Answer{ok, std::move(text)}); },
                    CommandError::ble));
    });
    EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
    return future.get();
  };
  auto events = std::make_shared<RecordingChannel>();
  // The refusal does not fail the opening; it only becomes visible as the adapter state asked for
  // next.
  EXPECT_EQ(call([&](Resolver r) { ble_open(*ble, kOwner, events, std::move(r)); }), (Answer{true, "null"}));
  EXPECT_EQ(call([&](Resolver r) { ble_operation(*ble, kOwner, op::State{}, std::move(r)); }),
            (Answer{true, "\"unauthorized\""}));
}

}  // namespace
}  // namespace corvanta::ble::testing
