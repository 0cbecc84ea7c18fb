/*
 * Provides a fixture that runs the Bluetooth service over a simulated central and lets a test
 * thread talk to it synchronously. Each request is spawned on the runtime with a resolver that
 * fulfils a promise, and the test gets the reply as an Answer, either by blocking or through a
 * future. Events take a second path: the service sends them to a RecordingChannel, which stores
 * them under a lock until the test asks for them. The runtime, central and service must be built
 * before a request is made, and open hands the service the channel that the event helpers read.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ble/ble.h"
#include "ble/commands.h"
#include "ble/gatt.h"
#include "ble/messages.h"
#include "common/channel.h"
#include "common/json.h"
#include "common/resolver.h"
#include "common/runtime.h"
#include "platform/sim/ble_sim.h"

namespace corvanta::ble::testing {

using namespace std::chrono_literals;

// A tenth of the real limits.
inline BleTimeLimits fast_limits() {
  BleTimeLimits l;
  l.open_adapter = 800ms;
  l.event_stream = 300ms;
  l.adapter_state = 300ms;
  l.stop_scan = 200ms;
  l.start_scan = 400ms;
  l.list_peripherals = 200ms;
  l.search_scan = 300ms;
  l.search_wait = 500ms;
  l.search_pause = 18ms;
  l.connect = 1200ms;
  l.disconnect = 300ms;
  l.discover_services = 900ms;
  l.notification_stream = 300ms;
  l.subscribe = 400ms;
  l.read = 300ms;
  l.write = 400ms;
  l.is_connected = 100ms;
  return l;
}

// Nothing removes a stored message, so counts are totals over the whole test and not since the
// last wait.
class RecordingChannel : public Channel {
 public:
  void send(const Json& message) override {
    std::lock_guard<std::mutex> hold(mutex_);
    messages_.push_back(message);
    changed_.notify_all();
  }

  // Returns a copy, so the caller can go through it while further messages arrive.
  std::vector<Json> messages() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return messages_;
  }

  std::vector<Json> of_kind(const std::string& kind) const {
    std::vector<Json> out;
    for (auto& m : messages()) {
      if (m.value("kind", "") == kind) out.push_back(m);
    }
    return out;
  }

  // Waits until at least `count` messages of `kind` arrived (at most `limit`).
  std::vector<Json> wait_for(const std::string& kind, std::size_t count, std::chrono::milliseconds limit = 5s) {
    std::unique_lock<std::mutex> hold(mutex_);
    // The result of the wait is ignored: after a timeout the caller simply gets the messages that
    // did arrive, so it has to check the size.
    changed_.wait_for(hold, limit, [&] {
      std::size_t n = 0;
      for (auto& m : messages_) n += m.value("kind", "") == kind ? 1 : 0;
      return n >= count;
    });
    // of_kind takes the same mutex, which is not recursive; keeping it locked here would deadlock.
    hold.unlock();
    return of_kind(kind);
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Json> messages_;
};

struct Answer {
  bool ok = false;
  std::string text;  // JSON text of the reply or the rejection
  Json json() const { return Json::parse(text); }
};

// Dereferences the parse result unchecked, so the text must be a valid UUID.
inline Uuid uuid(const std::string& text) { return *parse_uuid(text); }

inline const Uuid kOwner = uuid("11111111-1111-4111-8111-111111111111");
inline const Uuid kOtherOwner = uuid("22222222-2222-4222-8222-222222222222");
inline const Uuid kLink = uuid("33333333-3333-4333-8333-333333333333");
inline const Uuid kLink2 = uuid("44444444-4444-4444-8444-444444444444");
inline const Uuid kScan = uuid("55555555-5555-4555-8555-555555555555");
inline const Uuid kScan2 = uuid("66666666-6666-4666-8666-666666666666");

inline const std::string kTrainerId = device_id(platform::kSimTrainerIdentifier);
inline const std::string kStrapId = device_id(platform::kSimStrapIdentifier);

class BleFixture : public ::testing::Test {
 protected:
  void SetUp() override { make(platform::SimulatedDevicesOptions{}); }

  // Replaces the simulated central (before anything was opened).
  void make(platform::SimulatedDevicesOptions options, BleTimeLimits limits = fast_limits()) {
    // The old service is released before its central is replaced. The runtime is created once and
    // then reused, so a test can call make again after SetUp to choose other options or limits.
    ble.reset();
    if (!runtime) runtime = Runtime::start();
    sim = platform::SimulatedCentral::create(runtime->context(), options);
    ble = make_ble(*runtime, sim, limits);
  }

  // Closes for the owner that opened last, while the service can still answer. The service is then
  // released before the central, and the runtime goes last.
  void TearDown() override {
    if (ble) call([this](Resolver r) { ble_operation(*ble, owner_open, op::Close{}, std::move(r)); });
    ble.reset();
    sim.reset();
    runtime.reset();
  }

  // Bounds every wait for an outcome; reaching it means the outcome never came.
  static constexpr std::chrono::seconds kPatience{20};

  // Polls `done` until it holds, for at most kPatience.
  static bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
      // The deadline is looked at only after `done` has failed, so the condition is tested at
      // least once.
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  // Waits until every call of these kinds made so far has been answered and handled, including the
  // calls the handling made in turn.
  bool all_answered(std::initializer_list<platform::SimCall> kinds) const {
    return eventually([&] {
      for (auto kind : kinds) {
        if (sim->answered(kind) != sim->calls(kind)) return false;
      }
      return true;
    });
  }

  // Sends an unchanged adapter state after everything emitted so far and waits for it on `events`:
  // once it arrives, every earlier event has been handled, so what did not reach `events` never will.
  void settle(RecordingChannel& events) {
    // The marker is recognised only by its position, one past the states seen so far. No other
    // state change may still be on its way when this is called, or it would be taken for the
    // marker.
    const std::size_t before = events.of_kind("state").size();
    sim->set_adapter_state(sim->adapter_state());
    ASSERT_EQ(events.wait_for("state", before + 1, kPatience).size(), before + 1) << "the marker state never came";
  }
  void settle() { settle(*channel); }

  // Blocks the test thread until the resolver answers. After `limit` it records a failure and
  // returns a rejected Answer, so the test goes on to its next check. The shared promise stays
  // valid for an answer that comes later.
  Answer call(std::function<void(Resolver)> body, std::chrono::milliseconds limit = 10s) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    runtime->spawn([promise, body = std::move(body)]() mutable {
      body(Resolver([promise](bool ok, std::string text) { promise->set_value(Answer{ok, std::move(text)}); },
                    CommandError::ble));
    });
    if (future.wait_for(limit) != std::future_status::ready) {
      ADD_FAILURE() << "no answer";
      return Answer{false, "\"no answer\""};
    }
    return future.get();
  }

  // Starts a call and hands back its pending answer.
  std::future<Answer> start(std::function<void(Resolver)> body) {
    // Unlike call, this sets no time limit, so the caller has to bound its own wait on the future.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    runtime->spawn([promise, body = std::move(body)]() mutable {
      body(Resolver([promise](bool ok, std::string text) { promise->set_value(Answer{ok, std::move(text)}); },
                    CommandError::ble));
    });
    return future;
  }

  // Without `events` the fixture's own channel is used, which is also the one that settle()
  // without an argument reads.
  Answer open(Uuid owner = kOwner, std::shared_ptr<RecordingChannel> events = nullptr) {
    if (!events) events = channel;
    // Remembered so that TearDown closes for this owner rather than for the default one.
    owner_open = owner;
    return call([this, owner, events](Resolver r) { ble_open(*ble, owner, events, std::move(r)); });
  }

  // Takes JSON, so a request passes through decode_operation before it reaches the service. A
  // request that does not decode fails the test and is never sent.
  Answer op(const Json& request, Uuid owner = kOwner) {
    auto decoded = decode_operation(request);
    EXPECT_TRUE(decoded.ok()) << request.dump();
    if (!decoded) return Answer{false, "\"undecodable\""};
    return call([this, owner, operation = decoded.value()](Resolver r) mutable {
      ble_operation(*ble, owner, std::move(operation), std::move(r));
    });
  }

  std::future<Answer> start_op(const Json& request, Uuid owner = kOwner) {
    // Takes the value without a check, so the request must be one that decodes.
    auto operation = decode_operation(request).value();
    return start([this, owner, operation](Resolver r) mutable {
      ble_operation(*ble, owner, std::move(operation), std::move(r));
    });
  }

  public:
  // Builds the fields that link operations have in common; for a read or a write the test adds the
  // service, the characteristic and any bytes.
  static Json link_request(const std::string& opname, const std::string& id, const Uuid& link = kLink) {
    return Json{{"op", opname}, {"id", id}, {"link", link.to_string()}};
  }

  static Json scan_request(const Uuid& service, const Uuid& scan = kScan) {
    return Json{{"op", "scan"}, {"service", service.to_string()}, {"scan", scan.to_string()}};
  }

  static Answer ok_null() { return Answer{true, "null"}; }

  // A rejection is JSON text too, so the kind is wrapped in quotes: error("ble") expects the five
  // characters "ble" with its quotes.
  static Answer error(const char* kind) { return Answer{false, std::string("\"") + kind + "\""}; }

  protected:
  std::unique_ptr<Runtime> runtime;
  std::shared_ptr<platform::SimulatedCentral> sim;
  std::shared_ptr<Ble> ble;
  // Survives a call to make, so messages from an earlier service stay in it.
  std::shared_ptr<RecordingChannel> channel = std::make_shared<RecordingChannel>();
  Uuid owner_open = kOwner;
};

// Compares the JSON text itself, so the spacing and key order of a reply matter.
inline bool operator==(const Answer& a, const Answer& b) { return a.ok == b.ok && a.text == b.text; }
inline std::ostream& operator<<(std::ostream& os, const Answer& a) {
  return os << (a.ok ? "ok " : "err ") << a.text;
}

}  // namespace corvanta::ble::testing
