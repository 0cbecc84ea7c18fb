#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>

#include "platform/ble_central.h"

namespace corvanta::platform {

// How the virtual trainer misbehaves.
enum class TrainerFault {
  none,
  silence,                // sends no Indoor Bike Data
  link_loss,              // drops the link `link_loss_after` after connecting
  refused_control,        // answers Request Control with "control not permitted"
  unsupported_operation,  // answers `unsupported_opcode` with "op not supported"
};

struct SimulatedDevicesOptions {
  bool trainer = true;
  bool heart_rate_strap = true;
  std::uint32_t seed = 1;
  TrainerFault trainer_fault = TrainerFault::none;
  std::chrono::milliseconds link_loss_after{30000};
  // With link_loss: only the first connection drops; later ones keep their link.
  bool link_loss_once = false;
  std::uint8_t unsupported_opcode = 0x11;
  std::chrono::milliseconds indoor_bike_data_interval{250};
  std::chrono::milliseconds heart_rate_interval{1000};
  // Present from the start, so both are listed as known peripherals before any scan.
  bool devices_known = false;
};

// Identifiers of the built-in devices.
inline constexpr const char* kSimTrainerIdentifier = "5a1d0000-0000-4000-8000-000000000001";
inline constexpr const char* kSimStrapIdentifier = "5a1d0000-0000-4000-8000-000000000002";

// Library calls whose outcome a test can script.
enum class SimCall {
  adapters,
  events,
  state,
  start_scan,
  stop_scan,
  peripherals,
  peripheral,
  connect,
  disconnect,
  is_connected,
  discover_services,
  notifications,
  subscribe,
  read,
  write,
};

enum class SimOutcome { succeed, fail, hang, permission_denied };

struct SimScript {
  SimOutcome outcome = SimOutcome::succeed;
  std::chrono::milliseconds delay{0};  // before the outcome is delivered
};

struct SimCharacteristic {
  Uuid service;
  Uuid uuid;
  std::uint8_t properties = 0;
  Bytes value;
};

struct SimDevice {
  std::string identifier;
  std::optional<std::string> name;
  std::vector<Uuid> services;  // advertised
  std::vector<SimCharacteristic> characteristics;
  bool known = false;          // listed before any scan sees it
  bool advertises_properties = true;
};

// A central with virtual devices. Test controls are thread-safe; every library callback runs on the
// context given at creation.
class SimulatedCentral : public BleCentral {
 public:
  static std::shared_ptr<SimulatedCentral> create(GMainContext* context, SimulatedDevicesOptions options);

  ~SimulatedCentral() override;

  void adapters(GCancellable* cancellable, BleCallback<std::vector<AdapterPtr>> done) override;

  void script(SimCall call, SimScript script);
  void add_device(SimDevice device);
  // Sends an adapter event to every open event stream.
  void emit(AdapterEvent event);
  // Ends every open event stream.
  void end_event_streams();
  // Delivers a value on the device's notification streams, subscribed or not.
  void notify(const std::string& identifier, const Uuid& service, const Uuid& characteristic, Bytes value);
  void set_adapter_state(int state);
  int adapter_state() const;
  // The device drops the link: it reports disconnected and ends its notification streams.
  void lose_link(const std::string& identifier);

  bool connected(const std::string& identifier) const;
  std::vector<Bytes> writes(const std::string& identifier) const;
  std::vector<Uuid> subscriptions(const std::string& identifier) const;
  std::optional<std::vector<Uuid>> scan_filter() const;  // the running scan's services
  int calls(SimCall call) const;
  // Calls of `call` whose answer has been delivered and handled (a hung one never is).
  int answered(SimCall call) const;
  // Called on the context for each control point write that reached the trainer.
  void on_write(std::function<void(const std::string& identifier, const Bytes& value)> observer);

  struct Impl;

 private:
  explicit SimulatedCentral(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

// The central that `--simulated-devices` selects.
std::shared_ptr<BleCentral> make_simulated_central(GMainContext* context, SimulatedDevicesOptions options = {});

}  // namespace corvanta::platform
