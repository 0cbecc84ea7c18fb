/*
 * Plays Bluetooth devices in memory, by default a bike trainer and a heart rate strap, behind the
 * same central, adapter and peripheral interfaces that the app uses. All state sits in one shared
 * Impl, and the adapter and peripheral objects are thin handles to it. Each scripted call goes
 * through Impl::complete, which counts it, looks up its script and answers later on the main
 * context. Connecting a device starts timers that feed measurements to its notification streams,
 * and dropping it ends them. State changes happen under one mutex, while callbacks, stream pushes
 * and observers run after it is released, since they may call back in.
 */
#include "platform/sim/ble_sim.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <random>

#include "common/runtime.h"

namespace corvanta::platform {
namespace {

// Puts a 16-bit id into bytes 2 and 3 of the Bluetooth base UUID, high byte first: 0x2AD2 becomes
// 00002ad2-0000-1000-8000-00805f9b34fb.
constexpr Uuid short_uuid(std::uint16_t id) {
  return Uuid{{0x00, 0x00, static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id & 0xFF), 0x00, 0x00,
               0x10, 0x00, 0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB}};
}

constexpr Uuid kFitnessMachine = short_uuid(0x1826);
constexpr Uuid kHeartRate = short_uuid(0x180D);
constexpr Uuid kDeviceInformation = short_uuid(0x180A);
constexpr Uuid kBattery = short_uuid(0x180F);
constexpr Uuid kIndoorBikeData = short_uuid(0x2AD2);
constexpr Uuid kControlPoint = short_uuid(0x2AD9);
constexpr Uuid kMachineStatus = short_uuid(0x2ADA);
constexpr Uuid kHeartRateMeasurement = short_uuid(0x2A37);

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// In each entry the service comes first and the characteristic second. Both are Uuid, so swapping
// them still compiles, but read() would then find no match.
std::vector<SimCharacteristic> device_information(std::string_view model) {
  return {
      {kDeviceInformation, short_uuid(0x2A29), kPropertyRead, text_bytes("Corvanta Labs")},
      {kDeviceInformation, short_uuid(0x2A24), kPropertyRead, text_bytes(model)},
      {kDeviceInformation, short_uuid(0x2A25), kPropertyRead, text_bytes("SIM-0001")},
      {kDeviceInformation, short_uuid(0x2A26), kPropertyRead, text_bytes("1.0.0")},
      {kDeviceInformation, short_uuid(0x2A27), kPropertyRead, text_bytes("A")},
  };
}

// The identifier matters as much as the characteristics: start_data, schedule_data and write
// compare against kSimTrainerIdentifier to choose bike data and control point handling. With
// `known` set, peripherals() lists the device before a scan has sighted it.
SimDevice trainer_device(bool known) {
  SimDevice device{kSimTrainerIdentifier, "Corvanta Sim Trainer", {kFitnessMachine}, device_information("Sim Trainer"),
                   known, true};
  // Features: cadence and power measurement; targets: power and indoor bike simulation.
  device.characteristics.push_back(
      {kFitnessMachine, short_uuid(0x2ACC), kPropertyRead, {0x02, 0x40, 0x00, 0x00, 0x08, 0x20, 0x00, 0x00}});
  // The value stays empty because this characteristic is not served from the table; schedule_data
  // builds each measurement and pushes it to the streams.
  device.characteristics.push_back({kFitnessMachine, kIndoorBikeData, kPropertyNotify, {}});
  // 0 to 2000 W in steps of 1 W.
  device.characteristics.push_back(
      {kFitnessMachine, short_uuid(0x2AD8), kPropertyRead, {0x00, 0x00, 0xD0, 0x07, 0x01, 0x00}});
  // Writes here are interpreted by Impl::control, and the answer comes back as a notification on
  // this same characteristic, so a client must subscribe to it before it writes to see the
  // response.
  device.characteristics.push_back({kFitnessMachine, kControlPoint, kPropertyWrite | kPropertyIndicate, {}});
  device.characteristics.push_back({kFitnessMachine, kMachineStatus, kPropertyNotify, {}});
  device.characteristics.push_back({kBattery, short_uuid(0x2A19), kPropertyRead | kPropertyNotify, {100}});
  return device;
}

// The strap has no control point, so writes to it are only recorded. Its heart rate values come
// from Impl::heart_rate on the timer.
SimDevice strap_device(bool known) {
  SimDevice device{kSimStrapIdentifier, "Corvanta Sim HR", {kHeartRate}, device_information("Sim HR"), known, true};
  device.characteristics.push_back({kHeartRate, kHeartRateMeasurement, kPropertyNotify, {}});
  device.characteristics.push_back({kBattery, short_uuid(0x2A19), kPropertyRead | kPropertyNotify, {87}});
  return device;
}

}  // namespace

// Must be owned by a shared_ptr, because complete() and the timers call shared_from_this().
// Handles and pending scripted calls hold strong references, so they keep working after the
// SimulatedCentral is gone; the repeating data timers hold weak ones.
struct SimulatedCentral::Impl : std::enable_shared_from_this<SimulatedCentral::Impl> {
  struct DeviceState {
    SimDevice device;
    // Set by the first matching scan and kept after the scan stops, so peripherals() goes on
    // listing the device.
    bool seen = false;
    bool connected = false;
    // Set by discover_services and not reset by drop(), unlike the subscriptions and trainer
    // control.
    bool discovered = false;
    // Holds characteristic UUIDs without their service, so a subscription is matched by
    // characteristic alone. Cleared when the link drops, so a client has to subscribe again after
    // reconnecting.
    std::vector<Uuid> subscribed;
    // A log of accepted writes, oldest first, that carries on across reconnections.
    std::vector<Bytes> writes;
    // Weak, so the caller owns the stream: once it lets go of its pointer, delivery skips the
    // stream.
    std::vector<std::weak_ptr<NotificationStream>> streams;
    // Trainer state.
    bool has_control = false;
    int target_watts = 0;
    // The smoothed output that follows target_watts; see bike_data.
    double power = 0;
    // Raised on connect and again on drop. A first connection runs as 1, its drop makes it 2 and
    // the next connection is 3, so a timer holding 1 finds a mismatch and ends.
    unsigned connection = 0;  // generation, so that timers of an older connection stop
  };

  Impl(GMainContext* context, SimulatedDevicesOptions options)
      : context(context), options(options), random(options.seed) {}

  // The context and the options do not change after construction, which is why start_data may read
  // options without the mutex. The mutable state below needs it.
  GMainContext* context;
  SimulatedDevicesOptions options;
  mutable std::mutex mutex;
  std::map<SimCall, SimScript> scripts;
  std::map<SimCall, int> counts;
  // Raised only after the callback has returned, so it trails counts while a call is pending and
  // stays behind for good when the call hangs.
  std::map<SimCall, int> answered;
  std::map<std::string, DeviceState> devices;
  // Identifiers in the order they were added. The map sorts by identifier, so scans and
  // peripherals() walk this list to report devices in that order. Each entry must have a matching
  // key in devices, because both use at().
  std::vector<std::string> order;
  std::vector<std::weak_ptr<AdapterEventStream>> event_streams;
  // Empty optional when no scan runs. An empty list is a running scan that matches no device.
  std::optional<std::vector<Uuid>> scanning;
  int adapter_state = 1;
  bool link_lost = false;  // the link_loss fault has dropped a link
  // Seeded from the options so that runs can be repeated. Both measurement builders draw from it,
  // so it is used under the mutex only.
  std::mt19937 random;
  std::function<void(const std::string&, const Bytes&)> write_observer;

  // Completes a scripted call: `make` produces the value on success (under the lock).
  template <class T>
  void complete(SimCall call, BleCallback<T> done, std::function<Result<T, BleError>()> make) {
    // The script is copied when the call is made, so changing it later does not affect calls
    // already waiting. A call with no entry gets the default-constructed SimScript.
    SimScript script;
    {
      std::lock_guard<std::mutex> hold(mutex);
      ++counts[call];
      if (auto it = scripts.find(call); it != scripts.end()) script = it->second;
    }
    // The call has been counted, but its callback is dropped here and will not run.
    if (script.outcome == SimOutcome::hang) return;
    auto self = shared_from_this();
    // Neither `done` nor `make` runs with the mutex held. Those that touch the state lock it
    // themselves, and std::mutex is not recursive, so holding it here would deadlock.
    invoke_after(context, script.delay, [self, call, script, done = std::move(done), make = std::move(make)] {
      if (script.outcome == SimOutcome::fail) {
        done(Err(BleError{BleErrorKind::other, "scripted failure"}));
      } else if (script.outcome == SimOutcome::permission_denied) {
        done(Err(BleError{BleErrorKind::permission_denied, "scripted refusal"}));
      } else {
        done(make());
      }
      // Counting comes last, so whoever sees answered() go up knows that the callback has
      // finished, including the state changes made inside it.
      std::lock_guard<std::mutex> hold(self->mutex);
      ++self->answered[call];
    });
  }

  // Runs on the context.
  void push_event(AdapterEvent event) {
    // Strong pointers are gathered under the lock and used after it, which keeps each stream alive
    // during the push and lets its listener call back into the simulator. deliver, drop and
    // end_event_streams follow the same pattern.
    std::vector<std::shared_ptr<AdapterEventStream>> live;
    {
      std::lock_guard<std::mutex> hold(mutex);
      for (auto& weak : event_streams) {
        if (auto stream = weak.lock()) live.push_back(std::move(stream));
      }
    }
    for (auto& stream : live) push_adapter_event(*stream, event);
  }

  void emit_on_context(AdapterEvent event) {
    auto self = shared_from_this();
    invoke_after(context, std::chrono::milliseconds(0), [self, event = std::move(event)] { self->push_event(event); });
  }

  // Runs on the context. `raw`: deliver whether subscribed or not.
  void deliver(const std::string& identifier, const Uuid& service, const Uuid& characteristic, Bytes value, bool raw) {
    std::vector<std::shared_ptr<NotificationStream>> live;
    {
      std::lock_guard<std::mutex> hold(mutex);
      auto it = devices.find(identifier);
      if (it == devices.end()) return;
      auto& state = it->second;
      // An ordinary notification is silently discarded unless the device is connected and the
      // characteristic subscribed, as a real link would do. Raw delivery skips both checks and
      // only needs a known identifier.
      if (!raw) {
        if (!state.connected) return;
        if (std::find(state.subscribed.begin(), state.subscribed.end(), characteristic) == state.subscribed.end()) {
          return;
        }
      }
      // A stream belongs to the whole device: it gets the values of every subscribed
      // characteristic and tells them apart by the UUID in the notification.
      for (auto& weak : state.streams) {
        if (auto stream = weak.lock()) live.push_back(std::move(stream));
      }
    }
    for (auto& stream : live) stream->push(BleNotification{characteristic, service, value});
  }

  // Runs on the context: the device is gone from the link.
  void drop(const std::string& identifier) {
    std::vector<std::shared_ptr<NotificationStream>> live;
    {
      std::lock_guard<std::mutex> hold(mutex);
      auto it = devices.find(identifier);
      // Makes a second drop harmless: an unknown or already disconnected device closes no stream
      // and raises no event.
      if (it == devices.end() || !it->second.connected) return;
      auto& state = it->second;
      state.connected = false;
      state.has_control = false;
      state.subscribed.clear();
      // Ends the data and link loss timers of this connection at their next tick, even if the
      // device has reconnected by then.
      ++state.connection;
      for (auto& weak : state.streams) {
        if (auto stream = weak.lock()) live.push_back(std::move(stream));
      }
      state.streams.clear();
    }
    // Streams close before the disconnect event goes out, so a listener handling the event finds
    // the notifications already ended.
    for (auto& stream : live) stream->close();
    AdapterEvent event;
    event.kind = AdapterEventKind::device_disconnected;
    event.peripheral = identifier;
    push_event(event);
  }

  void sighted(const std::string& identifier) {
    AdapterEvent event;
    event.kind = AdapterEventKind::device_discovered;
    event.peripheral = identifier;
    push_event(event);
  }

  // Under the lock: devices of the running scan's filter become seen; returns their identifiers.
  std::vector<std::string> sight_matching() {
    // Devices seen earlier are returned again, so each new scan reports them anew. One shared
    // service is enough for a match.
    std::vector<std::string> sighted_ids;
    if (!scanning) return sighted_ids;
    for (auto& id : order) {
      auto& state = devices.at(id);
      bool match = false;
      for (auto& service : state.device.services) {
        match = match || std::find(scanning->begin(), scanning->end(), service) != scanning->end();
      }
      if (!match) continue;
      state.seen = true;
      sighted_ids.push_back(id);
    }
    return sighted_ids;
  }

  // Called once per new connection, after connect has raised the generation and released the
  // mutex. Any device other than the trainer gets the heart rate interval.
  void start_data(const std::string& identifier) {
    unsigned generation;
    std::chrono::milliseconds interval;
    {
      std::lock_guard<std::mutex> hold(mutex);
      auto& state = devices.at(identifier);
      generation = state.connection;
      interval = identifier == kSimTrainerIdentifier ? options.indoor_bike_data_interval : options.heart_rate_interval;
    }
    schedule_data(identifier, generation, interval);
    // The fault cuts the link link_loss_after from now, but only if this same connection is still
    // up. With link_loss_once the first loss sets link_lost and later connections survive;
    // otherwise each connection is cut in turn.
    if (identifier == kSimTrainerIdentifier && options.trainer_fault == TrainerFault::link_loss) {
      std::weak_ptr<Impl> weak = shared_from_this();
      invoke_after(context, options.link_loss_after, [weak, identifier, generation] {
        auto self = weak.lock();
        if (!self) return;
        {
          std::lock_guard<std::mutex> hold(self->mutex);
          if (self->devices.at(identifier).connection != generation) return;
          if (self->options.link_loss_once && self->link_lost) return;
          self->link_lost = true;
        }
        self->drop(identifier);
      });
    }
  }

  // Sends one measurement after `interval` and then schedules itself again, so the first value
  // arrives one interval after connecting. The weak pointer keeps this endless chain from holding
  // the Impl alive.
  void schedule_data(const std::string& identifier, unsigned generation, std::chrono::milliseconds interval) {
    std::weak_ptr<Impl> weak = shared_from_this();
    invoke_after(context, interval, [weak, identifier, generation, interval] {
      auto self = weak.lock();
      if (!self) return;
      std::optional<Bytes> value;
      Uuid service, characteristic;
      {
        std::lock_guard<std::mutex> hold(self->mutex);
        auto& state = self->devices.at(identifier);
        // The only way the chain stops while the Impl lives: the link is down or belongs to a
        // newer connection, which has its own chain.
        if (state.connection != generation || !state.connected) return;
        if (identifier == kSimTrainerIdentifier) {
          service = kFitnessMachine, characteristic = kIndoorBikeData;
          // The silence fault leaves the value empty, but the timer keeps running and the link
          // stays up, so the client sees a connected trainer that sends nothing.
          if (self->options.trainer_fault != TrainerFault::silence) value = self->bike_data(state);
        } else {
          service = kHeartRate, characteristic = kHeartRateMeasurement;
          value = self->heart_rate();
        }
      }
      // Outside the lock, because deliver takes the mutex itself. Values for a characteristic
      // nobody subscribed to are built and then dropped there.
      if (value) self->deliver(identifier, service, characteristic, std::move(*value), false);
      self->schedule_data(identifier, generation, interval);
    });
  }

  // Under the lock. Flags 0x0044: speed, cadence and power.
  Bytes bike_data(DeviceState& state) {
    std::uniform_real_distribution<double> noise(-3.0, 3.0);
    // Covers half of the remaining distance at each tick: from 0 with a target of 200 W the power
    // goes 100, 150, 175. Setting the target to 0 makes it fade out the same way.
    state.power += (state.target_watts - state.power) * 0.5;
    // The noise of up to 3 W is added to the reported value only, so it does not build up in
    // state.power. The clamp keeps a negative target or noise near zero from wrapping in the
    // unsigned bytes.
    const int watts = std::max(0, static_cast<int>(state.power + (state.target_watts > 0 ? noise(random) : 0)));
    const int cadence = state.target_watts > 0 ? 180 : 0;  // 90 rpm in half rpm
    // Speed grows with power and is sent low byte first: 100 W gives 3100, which is 0x0C1C, so the
    // bytes are 1C 0C. With no positive target, speed and cadence are zero even while the power is
    // still fading.
    const int speed = state.target_watts > 0 ? 3000 + watts : 0;
    return {0x44, 0x00, static_cast<std::uint8_t>(speed & 0xFF), static_cast<std::uint8_t>(speed >> 8),
            static_cast<std::uint8_t>(cadence & 0xFF), static_cast<std::uint8_t>(cadence >> 8),
            static_cast<std::uint8_t>(watts & 0xFF), static_cast<std::uint8_t>((watts >> 8) & 0xFF)};
  }

  // Under the lock.
  Bytes heart_rate() {
    std::uniform_int_distribution<int> bpm(118, 124);
    return {0x00, static_cast<std::uint8_t>(bpm(random))};
  }

  // Under the lock: the trainer's answer to a control point command and the status it reports.
  std::pair<Bytes, std::optional<Bytes>> control(DeviceState& state, const Bytes& command) {
    // An empty command is treated as opcode 0xFF, which no case handles, so it is answered with an
    // error instead of reading past the end.
    const std::uint8_t opcode = command.empty() ? 0xFF : command[0];
    auto response = [opcode](std::uint8_t result) { return Bytes{0x80, opcode, result}; };
    // Checked before all else, so this fault can even hide the request for control, opcode 0x00.
    if (options.trainer_fault == TrainerFault::unsupported_operation && opcode == options.unsupported_opcode) {
      return {response(0x02), std::nullopt};
    }
    if (opcode == 0x00) {
      if (options.trainer_fault == TrainerFault::refused_control) return {response(0x05), std::nullopt};
      state.has_control = true;
      return {response(0x01), std::nullopt};
    }
    // Each command below needs control first. Control is lost on a reset and whenever the link
    // drops, so a client must send 0x00 again after either.
    if (!state.has_control) return {response(0x05), std::nullopt};
    switch (opcode) {
      case 0x01:
        state.target_watts = 0;
        state.has_control = false;
        return {response(0x01), Bytes{0x01}};
      case 0x05: {
        if (command.size() != 3) return {response(0x03), std::nullopt};
        // The target is a signed 16-bit number, low byte first: 05 C8 00 sets 200 W, and 05 9C FF
        // gives -100, which bike_data reports as 0 W. The status repeats the same two bytes.
        state.target_watts = static_cast<std::int16_t>(command[1] | (command[2] << 8));
        return {response(0x01), Bytes{0x08, command[1], command[2]}};
      }
      case 0x07:
        return {response(0x01), Bytes{0x04}};
      case 0x08:
        if (command.size() != 2 || (command[1] != 0x01 && command[1] != 0x02)) return {response(0x03), std::nullopt};
        return {response(0x01), Bytes{0x02, command[1]}};
      case 0x11:
        // The opcode and six parameter bytes. The parameters are only echoed in the status; they
        // do not shape the simulated power, which falls towards 0 because the power target is
        // cleared.
        if (command.size() != 7) return {response(0x03), std::nullopt};
        state.target_watts = 0;
        return {response(0x01), Bytes{0x12, command[1], command[2], command[3], command[4], command[5], command[6]}};
      default:
        return {response(0x02), std::nullopt};
    }
  }
};

namespace {

using Impl = SimulatedCentral::Impl;

// Holds no device state of its own, so several handles for one identifier act alike. Devices are
// not removed from the map, so at() finds the identifier for as long as the handle exists.
class SimPeripheral : public BlePeripheral {
 public:
  SimPeripheral(std::shared_ptr<Impl> impl, std::string identifier)
      : impl_(std::move(impl)), identifier_(std::move(identifier)) {}

  std::string identifier() const override { return identifier_; }

  // Shares SimCall::peripheral with the adapter's lookup by identifier, so one script steers both
  // and their calls are counted together.
  void properties(BleCallback<std::optional<PeripheralProperties>> done) override {
    auto impl = impl_;
    auto id = identifier_;
    impl_->complete<std::optional<PeripheralProperties>>(
        SimCall::peripheral, std::move(done), [impl, id]() -> Result<std::optional<PeripheralProperties>, BleError> {
          std::lock_guard<std::mutex> hold(impl->mutex);
          auto& device = impl->devices.at(id).device;
          if (!device.advertises_properties) return std::optional<PeripheralProperties>{};
          return std::optional<PeripheralProperties>{PeripheralProperties{device.name, device.services}};
        });
  }

  void connect(GCancellable*, BleCallback<Unit> done) override {
    auto impl = impl_;
    auto id = identifier_;
    // The state changes in this wrapper and not in `make`, because start_data and push_event take
    // the mutex again and must run once it is free. A scripted failure skips the whole block and
    // leaves the device disconnected.
    impl_->complete<Unit>(SimCall::connect, [impl, id, done = std::move(done)](Result<Unit, BleError> r) {
      if (r) {
        bool started = false;
        {
          std::lock_guard<std::mutex> hold(impl->mutex);
          auto& state = impl->devices.at(id);
          // Connecting again while connected succeeds without a second event or a second chain of
          // data timers.
          if (!state.connected) {
            state.connected = true;
            ++state.connection;
            started = true;
          }
        }
        if (started) {
          impl->start_data(id);
          AdapterEvent event;
          event.kind = AdapterEventKind::device_connected;
          event.peripheral = id;
          // The connected event reaches listeners before the caller's own callback runs.
          impl->push_event(event);
        }
      }
      done(std::move(r));
    }, [] { return Result<Unit, BleError>(Unit{}); });
  }

  void disconnect(GCancellable*, BleCallback<Unit> done) override {
    auto impl = impl_;
    auto id = identifier_;
    impl_->complete<Unit>(SimCall::disconnect, [impl, id, done = std::move(done)](Result<Unit, BleError> r) {
      // Runs before the callback, so by then the streams are closed and the event is sent.
      // Disconnecting a device that is not connected succeeds as well.
      if (r) impl->drop(id);
      done(std::move(r));
    }, [] { return Result<Unit, BleError>(Unit{}); });
  }

  void is_connected(GCancellable*, BleCallback<bool> done) override {
    auto impl = impl_;
    auto id = identifier_;
    impl_->complete<bool>(SimCall::is_connected, std::move(done), [impl, id]() -> Result<bool, BleError> {
      std::lock_guard<std::mutex> hold(impl->mutex);
      return impl->devices.at(id).connected;
    });
  }

  void discover_services(GCancellable*, BleCallback<Unit> done) override {
    auto impl = impl_;
    auto id = identifier_;
    impl_->complete<Unit>(SimCall::discover_services, std::move(done), [impl, id]() -> Result<Unit, BleError> {
      std::lock_guard<std::mutex> hold(impl->mutex);
      auto& state = impl->devices.at(id);
      if (!state.connected) return Err(BleError{BleErrorKind::other, "not connected"});
      state.discovered = true;
      return Unit{};
    });
  }

  // Answers at once and is neither scripted nor counted. The list is empty until discover_services
  // has succeeded, and it carries no values; those come from read().
  std::vector<BleCharacteristic> characteristics() override {
    std::vector<BleCharacteristic> out;
    std::lock_guard<std::mutex> hold(impl_->mutex);
    auto& state = impl_->devices.at(identifier_);
    if (!state.discovered) return out;
    for (const auto& c : state.device.characteristics) out.push_back({c.uuid, c.service, c.properties});
    std::sort(out.begin(), out.end(), characteristic_before);
    return out;
  }

  // Needs no connection, so a client can open the stream before it connects. The next drop closes
  // the stream and forgets it, so a fresh one is needed for the following connection.
  void notifications(GCancellable*, BleCallback<std::shared_ptr<NotificationStream>> done) override {
    auto impl = impl_;
    auto id = identifier_;
    impl_->complete<std::shared_ptr<NotificationStream>>(
        SimCall::notifications, std::move(done), [impl, id]() -> Result<std::shared_ptr<NotificationStream>, BleError> {
          auto stream = std::make_shared<NotificationStream>();
          std::lock_guard<std::mutex> hold(impl->mutex);
          impl->devices.at(id).streams.push_back(stream);
          return stream;
        });
  }

  void subscribe(const BleCharacteristic& characteristic, GCancellable*, BleCallback<Unit> done) override {
    auto impl = impl_;
    auto id = identifier_;
    auto uuid = characteristic.uuid;
    impl_->complete<Unit>(SimCall::subscribe, std::move(done), [impl, id, uuid]() -> Result<Unit, BleError> {
      std::lock_guard<std::mutex> hold(impl->mutex);
      auto& state = impl->devices.at(id);
      if (!state.connected) return Err(BleError{BleErrorKind::other, "not connected"});
      // Keeps the list free of duplicates when a client subscribes twice; the second call still
      // succeeds.
      if (std::find(state.subscribed.begin(), state.subscribed.end(), uuid) == state.subscribed.end()) {
        state.subscribed.push_back(uuid);
      }
      return Unit{};
    });
  }

  void read(const BleCharacteristic& characteristic, GCancellable*, BleCallback<Bytes> done) override {
    auto impl = impl_;
    auto id = identifier_;
    auto wanted = characteristic;
    impl_->complete<Bytes>(SimCall::read, std::move(done), [impl, id, wanted]() -> Result<Bytes, BleError> {
      std::lock_guard<std::mutex> hold(impl->mutex);
      auto& state = impl->devices.at(id);
      if (!state.connected) return Err(BleError{BleErrorKind::other, "not connected"});
      for (const auto& c : state.device.characteristics) {
        // Both UUIDs must match. The result is the fixed value from the device table, for example
        // 87 for the strap's battery; live measurements are not stored there.
        if (c.uuid == wanted.uuid && c.service == wanted.service) return c.value;
      }
      return Err(BleError{BleErrorKind::other, "no such characteristic"});
    });
  }

  void write(const BleCharacteristic& characteristic, Bytes value, GCancellable*, BleCallback<Unit> done) override {
    auto impl = impl_;
    auto id = identifier_;
    auto uuid = characteristic.uuid;
    auto service = characteristic.service;
    impl_->complete<Unit>(
        SimCall::write,
        [impl, id, uuid, service, value, done = std::move(done)](Result<Unit, BleError> r) {
          std::optional<Bytes> response, status;
          std::function<void(const std::string&, const Bytes&)> observer;
          if (r) {
            std::lock_guard<std::mutex> hold(impl->mutex);
            auto& state = impl->devices.at(id);
            if (!state.connected) {
              // Turns the scripted success into an error, so nothing is recorded, no observer runs
              // and no response follows.
              r = Err(BleError{BleErrorKind::other, "not connected"});
            } else {
              state.writes.push_back(value);
              // Copied under the lock and called after it, so on_write can swap the observer at
              // any time and the observer may itself query the central, such as through writes().
              observer = impl->write_observer;
              if (uuid == kControlPoint && id == kSimTrainerIdentifier) {
                auto answer = impl->control(state, value);
                response = std::move(answer.first);
                status = std::move(answer.second);
              }
            }
          }
          if (observer) observer(id, value);
          // The write is confirmed first, then come the control point response and the status, so
          // a client sees its write complete before the answer to it. Both go out only if their
          // characteristics are subscribed.
          done(std::move(r));
          if (response) impl->deliver(id, service, kControlPoint, std::move(*response), false);
          if (status) impl->deliver(id, service, kMachineStatus, std::move(*status), false);
        },
        [] { return Result<Unit, BleError>(Unit{}); });
  }

 private:
  std::shared_ptr<Impl> impl_;
  std::string identifier_;
};

class SimAdapter : public BleAdapter {
 public:
  explicit SimAdapter(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

  void state(GCancellable*, BleCallback<int> done) override {
    auto impl = impl_;
    impl_->complete<int>(SimCall::state, std::move(done), [impl]() -> Result<int, BleError> {
      std::lock_guard<std::mutex> hold(impl->mutex);
      return impl->adapter_state;
    });
  }

  // The stream is held weakly, so the caller must keep it. Events sent before it was opened are
  // not replayed.
  void events(GCancellable*, BleCallback<std::shared_ptr<AdapterEventStream>> done) override {
    auto impl = impl_;
    impl_->complete<std::shared_ptr<AdapterEventStream>>(
        SimCall::events, std::move(done), [impl]() -> Result<std::shared_ptr<AdapterEventStream>, BleError> {
          auto stream = std::make_shared<AdapterEventStream>();
          std::lock_guard<std::mutex> hold(impl->mutex);
          impl->event_streams.push_back(stream);
          return stream;
        });
  }

  void start_scan(std::vector<Uuid> services, GCancellable*, BleCallback<Unit> done) override {
    auto impl = impl_;
    impl_->complete<Unit>(SimCall::start_scan, [impl, services, done = std::move(done)](Result<Unit, BleError> r) {
      std::vector<std::string> sighted;
      if (r) {
        std::lock_guard<std::mutex> hold(impl->mutex);
        // Replaces the filter of a scan that is already running.
        impl->scanning = services;
        sighted = impl->sight_matching();
      }
      // The caller learns that the scan has started before the first sighting arrives. The
      // sightings wait until the lock is released, because push_event takes it.
      done(std::move(r));
      for (auto& id : sighted) impl->sighted(id);
    }, [] { return Result<Unit, BleError>(Unit{}); });
  }

  void stop_scan(GCancellable*, BleCallback<Unit> done) override {
    auto impl = impl_;
    impl_->complete<Unit>(SimCall::stop_scan, std::move(done), [impl]() -> Result<Unit, BleError> {
      std::lock_guard<std::mutex> hold(impl->mutex);
      // Only the filter goes; devices already sighted stay listed and can still be connected.
      impl->scanning.reset();
      return Unit{};
    });
  }

  void peripherals(GCancellable*, BleCallback<std::vector<PeripheralPtr>> done) override {
    auto impl = impl_;
    impl_->complete<std::vector<PeripheralPtr>>(
        SimCall::peripherals, std::move(done), [impl]() -> Result<std::vector<PeripheralPtr>, BleError> {
          std::vector<PeripheralPtr> out;
          std::lock_guard<std::mutex> hold(impl->mutex);
          for (auto& id : impl->order) {
            auto& state = impl->devices.at(id);
            if (state.seen || state.device.known) out.push_back(std::make_shared<SimPeripheral>(impl, id));
          }
          return out;
        });
  }

  void peripheral(const std::string& identifier, BleCallback<PeripheralPtr> done) override {
    auto impl = impl_;
    impl_->complete<PeripheralPtr>(SimCall::peripheral, std::move(done),
                                   [impl, identifier]() -> Result<PeripheralPtr, BleError> {
                                     std::lock_guard<std::mutex> hold(impl->mutex);
                                     // Any device that was added can be fetched by identifier,
                                     // even one that has been neither sighted nor marked as known.
                                     if (impl->devices.count(identifier) == 0) {
                                       return Err(BleError{BleErrorKind::other, "unknown peripheral"});
                                     }
                                     return PeripheralPtr(std::make_shared<SimPeripheral>(impl, identifier));
                                   });
  }

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace

// The devices are added through the ordinary add_device path. No scan is running yet, so they
// raise no discovery events here.
std::shared_ptr<SimulatedCentral> SimulatedCentral::create(GMainContext* context, SimulatedDevicesOptions options) {
  auto impl = std::make_shared<Impl>(context, options);
  auto central = std::shared_ptr<SimulatedCentral>(new SimulatedCentral(impl));
  if (options.trainer) central->add_device(trainer_device(options.devices_known));
  if (options.heart_rate_strap) central->add_device(strap_device(options.devices_known));
  return central;
}

SimulatedCentral::SimulatedCentral(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
SimulatedCentral::~SimulatedCentral() = default;

void SimulatedCentral::adapters(GCancellable*, BleCallback<std::vector<AdapterPtr>> done) {
  auto impl = impl_;
  impl_->complete<std::vector<AdapterPtr>>(SimCall::adapters, std::move(done),
                                           [impl]() -> Result<std::vector<AdapterPtr>, BleError> {
                                             return std::vector<AdapterPtr>{std::make_shared<SimAdapter>(impl)};
                                           });
}

// Applies to each later call of this kind until it is replaced; it is not used up by the first.
void SimulatedCentral::script(SimCall call, SimScript script) {
  std::lock_guard<std::mutex> hold(impl_->mutex);
  impl_->scripts[call] = script;
}

void SimulatedCentral::add_device(SimDevice device) {
  std::vector<std::string> sighted;
  {
    std::lock_guard<std::mutex> hold(impl_->mutex);
    // A copy, since `device` is moved from below. Adding an identifier again resets all its state,
    // including the link and the write log, but keeps its place in the order.
    const auto id = device.identifier;
    if (impl_->devices.count(id) == 0) impl_->order.push_back(id);
    impl_->devices[id] = Impl::DeviceState{std::move(device)};
    // If a scan is running, the new device may match it at once. The check covers all devices, so
    // the others are filtered out to avoid reporting them again.
    for (auto& seen : impl_->sight_matching()) {
      if (seen == id) sighted.push_back(seen);
    }
  }
  auto impl = impl_;
  for (auto& id : sighted) invoke_after(impl_->context, std::chrono::milliseconds(0), [impl, id] { impl->sighted(id); });
}

void SimulatedCentral::emit(AdapterEvent event) { impl_->emit_on_context(std::move(event)); }

// Closes the adapter's event streams and forgets them, while notification streams stay open. A
// later events() call opens a new one.
void SimulatedCentral::end_event_streams() {
  auto impl = impl_;
  invoke_after(impl_->context, std::chrono::milliseconds(0), [impl] {
    std::vector<std::shared_ptr<AdapterEventStream>> live;
    {
      std::lock_guard<std::mutex> hold(impl->mutex);
      for (auto& weak : impl->event_streams) {
        if (auto stream = weak.lock()) live.push_back(std::move(stream));
      }
      impl->event_streams.clear();
    }
    for (auto& stream : live) stream->close();
  });
}

void SimulatedCentral::notify(const std::string& identifier, const Uuid& service, const Uuid& characteristic,
                              Bytes value) {
  auto impl = impl_;
  invoke_after(impl_->context, std::chrono::milliseconds(0),
             [impl, identifier, service, characteristic, value = std::move(value)]() mutable {
               // Raw delivery, so a value can arrive without a connection or subscription. An
               // unknown identifier is ignored.
               impl->deliver(identifier, service, characteristic, std::move(value), true);
             });
}

// The state is stored before the event is posted, so a listener that asks for it on receiving the
// event gets the new value. Links and a running scan are left as they are.
void SimulatedCentral::set_adapter_state(int state) {
  {
    std::lock_guard<std::mutex> hold(impl_->mutex);
    impl_->adapter_state = state;
  }
  AdapterEvent event;
  event.kind = AdapterEventKind::adapter_state_update;
  event.adapter_state = state;
  emit(event);
}

int SimulatedCentral::adapter_state() const {
  std::lock_guard<std::mutex> hold(impl_->mutex);
  return impl_->adapter_state;
}

// Takes the same path as a requested disconnect but without a scripted call, so clients see a link
// that ended without their asking.
void SimulatedCentral::lose_link(const std::string& identifier) {
  auto impl = impl_;
  invoke_after(impl_->context, std::chrono::milliseconds(0), [impl, identifier] { impl->drop(identifier); });
}

bool SimulatedCentral::connected(const std::string& identifier) const {
  std::lock_guard<std::mutex> hold(impl_->mutex);
  auto it = impl_->devices.find(identifier);
  return it != impl_->devices.end() && it->second.connected;
}

std::vector<Bytes> SimulatedCentral::writes(const std::string& identifier) const {
  std::lock_guard<std::mutex> hold(impl_->mutex);
  auto it = impl_->devices.find(identifier);
  return it == impl_->devices.end() ? std::vector<Bytes>{} : it->second.writes;
}

std::vector<Uuid> SimulatedCentral::subscriptions(const std::string& identifier) const {
  std::lock_guard<std::mutex> hold(impl_->mutex);
  auto it = impl_->devices.find(identifier);
  return it == impl_->devices.end() ? std::vector<Uuid>{} : it->second.subscribed;
}

// No value means that no scan is running.
std::optional<std::vector<Uuid>> SimulatedCentral::scan_filter() const {
  std::lock_guard<std::mutex> hold(impl_->mutex);
  return impl_->scanning;
}

// Includes calls that are still waiting and those scripted to hang; answered() leaves both out.
int SimulatedCentral::calls(SimCall call) const {
  std::lock_guard<std::mutex> hold(impl_->mutex);
  auto it = impl_->counts.find(call);
  return it == impl_->counts.end() ? 0 : it->second;
}

int SimulatedCentral::answered(SimCall call) const {
  std::lock_guard<std::mutex> hold(impl_->mutex);
  auto it = impl_->answered.find(call);
  return it == impl_->answered.end() ? 0 : it->second;
}

// There is one observer at a time, and an empty function turns it off. It runs on the context
// after the write is logged and before the writer's callback.
void SimulatedCentral::on_write(std::function<void(const std::string&, const Bytes&)> observer) {
  std::lock_guard<std::mutex> hold(impl_->mutex);
  impl_->write_observer = std::move(observer);
}

std::shared_ptr<BleCentral> make_simulated_central(GMainContext* context, SimulatedDevicesOptions options) {
  return SimulatedCentral::create(context, options);
}

}  // namespace corvanta::platform
