// Host-side latencies of the Bluetooth service over the simulated central: a device notification to
// its channel message, and a control-point write command to the simulated trainer.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <vector>

#include "ble/ble.h"
#include "ble/commands.h"
#include "ble/gatt.h"
#include "ble/messages.h"
#include "common/resolver.h"
#include "common/runtime.h"
#include "platform/sim/ble_sim.h"

namespace {

using namespace corvanta;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Samples per measurement; the exit status is 0 only when both loops collect this many.
constexpr int kEvents = 10000;

// Signals each message's arrival time.
class TimingChannel : public Channel {
 public:
  // The time and the count change under one lock, so a waiter sees the stamp that belongs to the
  // count it reads.
  void send(const Json&) override {
    std::lock_guard<std::mutex> hold(mutex_);
    last_ = Clock::now();
    ++count_;
    changed_.notify_all();
  }

  // Here `count` is a total since the channel was made, not a number of new messages. `at`
  // receives the time of the newest message, which is the awaited one only while messages are
  // provoked one at a time. On a timeout `at` is left unset.
  bool wait(int count, Clock::time_point& at) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (!changed_.wait_for(hold, 5s, [&] { return count_ >= count; })) return false;
    at = last_;
    return true;
  }

  int count() {
    std::lock_guard<std::mutex> hold(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Clock::time_point last_;
  int count_ = 0;
};

// Runs `body` on the runtime and blocks until its resolver answers. The success flag is dropped,
// so callers recognise success by the text, such as "null". The promise is shared with the
// resolver, so it still exists if an answer comes after the 10 s wait has ended.
std::string call(Runtime& runtime, std::function<void(Resolver)> body) {
  auto promise = std::make_shared<std::promise<std::string>>();
  auto future = promise->get_future();
  runtime.spawn([promise, body = std::move(body)] {
    body(Resolver([promise](bool, std::string text) { promise->set_value(std::move(text)); }, CommandError::ble));
  });
  if (future.wait_for(10s) != std::future_status::ready) return "\"no answer\"";
  return future.get();
}

// Sorts the caller's vector in place, so the order in which the samples were taken is lost.
void report(const char* name, std::vector<double>& micros) {
  if (micros.empty()) {
    std::printf("%s: no samples\n", name);
    return;
  }
  std::sort(micros.begin(), micros.end());
  const double median = micros[micros.size() / 2];
  // Integer arithmetic picks the index: 10000 samples give 9900, and a single sample gives 0.
  const double p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  std::printf("%s: median %.1f us, p99 %.1f us over %zu events\n", name, median, p99, micros.size());
}

}  // namespace

int main() {
  auto runtime = Runtime::start();
  platform::SimulatedDevicesOptions options;
  options.devices_known = true;
  options.indoor_bike_data_interval = std::chrono::hours(1);  // only the injected values
  options.heart_rate_interval = std::chrono::hours(1);
  auto sim = platform::SimulatedCentral::create(runtime->context(), options);
  auto ble = ble::make_ble(*runtime, sim);
  auto events = std::make_shared<TimingChannel>();
  const Uuid owner = *parse_uuid("11111111-1111-4111-8111-111111111111");
  const Uuid link = *parse_uuid("33333333-3333-4333-8333-333333333333");
  const std::string id = ble::device_id(platform::kSimTrainerIdentifier);

  call(*runtime, [&](Resolver r) { ble::ble_open(*ble, owner, events, std::move(r)); });
  const auto connected = call(*runtime, [&](Resolver r) {
    ble::ble_operation(*ble, owner, ble::op::Connect{id, link}, std::move(r));
  });
  const auto discovered = call(*runtime, [&](Resolver r) {
    ble::ble_operation(*ble, owner, ble::op::Discover{id, link}, std::move(r));
  });
  // A successful connect answers null and a successful discover answers a JSON array, hence the
  // check for '['. The empty test has to come first, because it guards the access to the first
  // character.
  if (connected != "null" || discovered.empty() || discovered[0] != '[') {
    std::fprintf(stderr, "setup failed: connect %s, discover %s\n", connected.c_str(), discovered.c_str());
    return 1;
  }

  std::vector<double> notify;
  notify.reserve(kEvents);
  // Messages sent during the setup are already counted, so the loop waits for totals above this
  // baseline.
  int expected = events->count();
  for (int i = 0; i < kEvents; ++i) {
    const auto start = Clock::now();
    // Only the byte taken from i varies. It wraps after 255, but two consecutive payloads still
    // differ.
    sim->notify(platform::kSimTrainerIdentifier, ble::gatt::fitness_machine, ble::gatt::indoor_bike_data,
                Bytes{0x44, 0x00, 0x10, 0x27, 0x5A, 0x00, static_cast<std::uint8_t>(i), 0x00});
    Clock::time_point at;
    // A timeout ends the loop early, and the shortfall in samples then makes the exit status 1.
    if (!events->wait(++expected, at)) break;
    notify.push_back(std::chrono::duration<double, std::micro>(at - start).count());
  }
  report("notification -> channel message", notify);

  std::mutex mutex;
  std::condition_variable arrived;
  Clock::time_point written;
  int writes = 0;
  // The handler shares the four locals above with the main thread, so the mutex guards both the
  // stamp and the counter.
  sim->on_write([&](const std::string&, const Bytes&) {
    std::lock_guard<std::mutex> hold(mutex);
    written = Clock::now();
    ++writes;
    arrived.notify_all();
  });
  // Sent once before the timed loop; neither its answer nor its duration is recorded.
  call(*runtime, [&](Resolver r) {
    ble::ble_operation(*ble, owner,
                       ble::op::Write{id, link, ble::gatt::fitness_machine, ble::gatt::control_point, Bytes{0x00}},
                       std::move(r));
  });
  std::vector<double> write;
  write.reserve(kEvents);
  for (int i = 0; i < kEvents; ++i) {
    // Splits i into a low and a high byte: i = 1000 (0x03E8) gives 0xE8 and 0x03. The largest i,
    // 9999 or 0x270F, fits under the 0x7F mask.
    const Bytes command{0x05, static_cast<std::uint8_t>(i & 0xFF), static_cast<std::uint8_t>((i >> 8) & 0x7F)};
    // Taken before the command goes out, so that the wait below cannot count an earlier write as
    // this one.
    int before;
    {
      std::lock_guard<std::mutex> hold(mutex);
      before = writes;
    }
    const auto start = Clock::now();
    const auto answer = call(*runtime, [&](Resolver r) {
      ble::ble_operation(*ble, owner,
                         ble::op::Write{id, link, ble::gatt::fitness_machine, ble::gatt::control_point, command},
                         std::move(r));
    });
    std::unique_lock<std::mutex> hold(mutex);
    // If the write arrived before the answer, the predicate already holds and there is no wait.
    // The sample ends at the handler's stamp, so the answer's way back is not part of it.
    if (answer != "null" || !arrived.wait_for(hold, 5s, [&] { return writes > before; })) break;
    write.push_back(std::chrono::duration<double, std::micro>(written - start).count());
  }
  report("control-point write command -> simulated trainer", write);

  call(*runtime, [&](Resolver r) { ble::ble_operation(*ble, owner, ble::op::Close{}, std::move(r)); });
  return notify.size() == kEvents && write.size() == kEvents ? 0 : 1;
}
