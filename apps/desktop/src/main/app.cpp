/*
 * Runs the desktop application on a platform shell. `run` hands the shell its callbacks, `setup`
 * fills the states and opens the window, and each page message passes through `handle_message` and
 * `call` to a framework command or to the dispatcher. Replies return as JSON text in an envelope,
 * while channel messages take their own path through the Outbox queue to the main context.
 * `listeners_` is shared by the listen, unlisten, close and page-end paths without a lock, so
 * those paths must stay on one thread.
 */
#include "main/app.h"

#include <deque>
#include <iostream>
#include <utility>

#include <glib.h>

#include "store/store.h"

namespace corvanta::app {

// Channel messages from any thread, delivered on the main thread in the order they were sent.
class App::Outbox : public std::enable_shared_from_this<App::Outbox> {
 public:
  Outbox(GMainContext* main, Delivery deliver) : main_(main), deliver_(std::move(deliver)) {}

  // The first message on an idle queue books one flush and later ones just join the queue: three
  // pushes before the main loop turns give one callback with a batch of three.
  void push(std::int64_t channel, std::string message) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (closed_) return;
    queue_.emplace_back(channel, std::move(message));
    if (scheduled_) return;
    scheduled_ = true;
    // The callback owns a reference, so the outbox stays alive until the flush has run, even if
    // App is gone by then. This needs the outbox to be held by a shared_ptr, as App's constructor
    // does.
    invoke_on(main_, [self = shared_from_this()] { self->flush(); });
  }

  // Later pushes are dropped, and a flush that is already booked returns before it reaches
  // `deliver_`.
  void close() {
    std::lock_guard<std::mutex> hold(mutex_);
    closed_ = true;
    queue_.clear();
  }

 private:
  void flush() {
    std::deque<std::pair<std::int64_t, std::string>> batch;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      // Taking the whole queue lets `deliver_` run without the mutex, so a delivery may push
      // again. `scheduled_` is cleared under the same lock: a push that comes after the swap books
      // a new flush and its message is not left behind.
      batch.swap(queue_);
      scheduled_ = false;
      if (closed_) return;
    }
    for (auto& [channel, message] : batch) deliver_(channel, message);
  }

  GMainContext* main_;
  Delivery deliver_;
  std::mutex mutex_;
  std::deque<std::pair<std::int64_t, std::string>> queue_;
  bool scheduled_ = false;
  bool closed_ = false;
};

namespace {

// The sending end that commands hold. It keeps only weak references, so a channel stored by a
// long-running task does not keep the outbox alive.
class AppChannel final : public Channel {
 public:
  AppChannel(std::weak_ptr<void> outbox, std::function<void(std::string)> push) : outbox_(std::move(outbox)), push_(std::move(push)) {}
  void send(const Json& message) override {
    // Saves the serialization when nobody can receive the text. The outbox may still go away after
    // this test, which is why the `push_` made in `make_channel` locks its own weak pointer again.
    if (outbox_.expired()) return;
    push_(dump_json(message));
  }

 private:
  std::weak_ptr<void> outbox_;
  std::function<void(std::string)> push_;
};

// `text` is pasted in unescaped and must already be JSON: true with `null` gives {"ok":null},
// false with `"busy"` gives {"err":"busy"}.
std::string reply_envelope(bool ok, const std::string& text) {
  return std::string(ok ? "{\"ok\":" : "{\"err\":") + text + "}";
}

}  // namespace

// Members initialize in the order of their declaration, and this relies on it: `outbox_` and
// `dispatcher_` read `options_`, and `dispatcher_` takes `states_`. The shell and the runtime are
// dereferenced here, so both must be set.
App::App(Options options)
    : options_(std::move(options)),
      outbox_(std::make_shared<Outbox>(
          options_.shell->main_context(),
          [this](std::int64_t channel, const std::string& message) {
            if (options_.deliver) return options_.deliver(channel, message);
            platform::Window* main = options_.shell->find_window("main");
            if (main == nullptr) return;
            // The message is JSON text placed in the script as an expression, so channel 7 with
            // {"a":1} becomes deliver(7,{"a":1}). The `&&` makes the script do nothing on a page
            // that has not defined `__corvantaIpc`.
            main->evaluate_script("window.__corvantaIpc&&window.__corvantaIpc.deliver(" + std::to_string(channel) + "," +
                                  message + ")");
          })),
      dispatcher_(states_, options_.desktop, *options_.runtime, [this](std::int64_t id) { return make_channel(id); }) {
  if (!options_.report) options_.report = [](const std::string& text) { std::cerr << text << std::endl; };
}

// A booked flush can outlive App, and the delivery function captures `this`; closing keeps such a
// flush from calling it.
App::~App() { outbox_->close(); }

// Binds the page's id to the outbox and registers nothing, so two channels made with one id
// deliver to the same place. Sends after the outbox is gone are dropped.
ChannelPtr App::make_channel(std::int64_t id) {
  std::weak_ptr<Outbox> weak = outbox_;
  return std::make_shared<AppChannel>(outbox_, [weak, id](std::string message) {
    if (auto outbox = weak.lock()) outbox->push(id, std::move(message));
  });
}

// The handlers capture `this`, so App must outlive the shell's loop.
int App::run() {
  platform::ShellHandlers handlers;
  handlers.ready = [this] {
    Status<std::string> done = setup();
    if (!done) {
      options_.report("Failed to setup app: " + done.error());
      options_.shell->exit(1);
    }
  };
  handlers.exit_requested = [this](int code) { return on_exit_requested(code); };
  handlers.second_instance = [this](std::vector<std::string>, std::string) { on_second_instance(); };
  handlers.close_requested = [this](platform::Window& window) { return on_close_requested(window); };
  // A page that is gone listens no more: its close guard must not hold the exit forever.
  auto forget_listeners = [this](const std::string& label) {
    std::erase_if(listeners_, [&](const Listener& listener) { return listener.window == label; });
  };
  handlers.window_destroyed = forget_listeners;
  handlers.page_ended = forget_listeners;
  handlers.scheme_request = [this](std::string_view path) {
    platform::SchemeResponse response;
    std::optional<context::AssetReply> asset = context::serve_asset(options_.context.assets, path, options_.context.policy);
    if (!asset) return response;
    response.found = true;
    response.content_type = asset->content_type;
    if (asset->policy) response.headers.emplace_back("Content-Security-Policy", *asset->policy);
    response.body = std::move(asset->body);
    return response;
  };
  handlers.ipc_message = [this](platform::Window& window, std::string text, platform::IpcReply reply) {
    handle_message(window, std::move(text), std::move(reply));
  };
  return options_.shell->run(std::move(handlers));
}

// The window comes last, so the states are in place before its page can call a command. A failing
// step returns at once, leaving the states added so far and no window.
Status<std::string> App::setup() {
  Result<std::filesystem::path, std::string> dir = options_.setup.data_dir();
  if (!dir) return Err{dir.error()};
  Result<std::shared_ptr<store::Store>, std::string> store = store::open_store(*dir, *options_.runtime);
  if (!store) return Err{std::string("Cannot open Corvanta storage")};
  states_.add(std::move(store).value());
  states_.add(ble::make_ble(*options_.runtime, options_.ble_central));
  states_.add(lobby::make_lobby(*options_.runtime));
  Result<std::shared_ptr<backend::Backend>, std::string> backend = options_.setup.load_backend(*options_.runtime);
  if (!backend) return Err{std::string("Cannot initialize Corvanta services")};
  states_.add(std::move(backend).value());
  states_.add(vault::make_vault(*options_.runtime, options_.keychain));

  // Only the first configured window is opened here, and the list must not be empty.
  const context::WindowEntry& entry = options_.context.windows.front();
  platform::WindowOptions window;
  window.label = entry.label;
  window.title = entry.title;
  window.url = options_.context.origin() + "/" + entry.url;
  window.width = entry.width;
  window.height = entry.height;
  window.min_width = entry.min_width;
  window.min_height = entry.min_height;
  window.centered = entry.center;
  unsigned rgb = 0;
  // Expects seven characters, a sign and six hex digits; another length leaves black. "#1A2B3C"
  // gives 0x1A2B3C, and the casts below keep the low byte of each shift: 0x1A, 0x2B, 0x3C.
  if (entry.background_color.size() == 7) rgb = static_cast<unsigned>(std::stoul(entry.background_color.substr(1), nullptr, 16));
  window.background = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                       static_cast<std::uint8_t>(rgb), 255};
  window.drag_drop = entry.drag_drop_enabled;
  window.background_throttling = entry.background_throttling;
  window.icon_size = options_.context.icon.width;
  window.icon_rgba = options_.context.icon.rgba;
  Result<platform::Window*, std::string> created = options_.shell->create_window(window);
  if (!created) return Err{created.error()};
  return Unit{};
}

// Turns an exit into a close request for "main". The result is false when that window does not
// exist or the code asks for a restart, and true otherwise.
bool App::on_exit_requested(int code) {
  platform::Window* main = options_.shell->find_window("main");
  if (main == nullptr) return false;
  main->request_close();
  return code != platform::kRestartExitCode;
}

void App::on_second_instance() {
  platform::Window* main = options_.shell->find_window("main");
  if (main == nullptr) return;
  main->unminimize();
  main->show();
  main->focus();
}

// Tells each listener of this window and returns true if there was one. Listeners of other windows
// or events do not count.
bool App::on_close_requested(platform::Window& window) {
  bool intercepted = false;
  for (const Listener& listener : listeners_) {
    if (listener.event != "close-requested" || listener.window != window.label()) continue;
    listener.channel->send(Json{{"event", "close-requested"}, {"id", listener.id}, {"payload", nullptr}});
    intercepted = true;
  }
  return intercepted;
}

// Framework commands are answered before this returns; the others answer through a resolver,
// possibly later.
void App::call(const std::string& window, std::string_view command, Payload payload, Answer answer) {
  if (command.starts_with("plugin:")) {
    framework_command(window, command, payload, answer);
    return;
  }
  GMainContext* main = options_.shell->main_context();
  // Shared so that the resolver's callback and the function it posts use one Answer instead of
  // copying its captures.
  auto shared = std::make_shared<Answer>(std::move(answer));
  Resolver resolver(
      [main, shared](bool ok, std::string text) {
        // A task may resolve on a worker thread, so the answer is posted to the main context.
        invoke_on(main, [shared, ok, text = std::move(text)] { (*shared)(ok, text); });
      },
      CommandError::busy);
  platform::Window* caller = options_.shell->find_window(window);
  platform::WindowRef ref(caller != nullptr ? caller->native_handle() : nullptr);
  if (!dispatcher_.invoke(command, std::move(payload), ref, resolver)) {
    resolver.reject_text("Command " + std::string(command) + " not found");
  }
}

void App::framework_command(const std::string& window, std::string_view command, const Payload& payload,
                            Answer& answer) {
  auto reject = [&](const std::string& text) { answer(false, dump_json(Json(text))); };
  // The permission check precedes the name lookup: an unknown plugin command gets the ACL text
  // unless the context allows it, and only then reaches "not found".
  if (!options_.context.allows(window, command)) {
    return reject("Command " + std::string(command) + " not allowed by ACL");
  }
  ArgReader args(command, payload, [this](std::int64_t id) { return make_channel(id); });
  if (command == "plugin:event|listen") {
    auto event = args.string("event");
    if (!event) return reject(event.error());
    auto handler = args.channel("handler");
    if (!handler) return reject(handler.error());
    // Ids start at 1 and are not reused. The page gets the id as its reply, sees it again in event
    // messages and passes it back as `eventId`.
    std::int64_t id = next_listener_++;
    listeners_.push_back(Listener{id, *event, window, *handler});
    return answer(true, dump_json(Json(id)));
  }
  if (command == "plugin:event|unlisten") {
    auto event = args.string("event");
    if (!event) return reject(event.error());
    auto it = payload.object.find("eventId");
    if (it == payload.object.end() || !it->is_number_integer()) {
      return reject("invalid args `eventId` for command `unlisten`: expected an event id");
    }
    std::int64_t id = it->get<std::int64_t>();
    // Both the id and the event name must match. No match still answers null, so a repeated
    // unlisten succeeds.
    std::erase_if(listeners_, [&](const Listener& listener) { return listener.id == id && listener.event == *event; });
    return answer(true, "null");
  }
  if (command == "plugin:window|destroy") {
    // The answer goes out before the window is destroyed, while its page can still take it. The
    // label is copied and looked up again because the window may be gone when the posted function
    // runs.
    answer(true, "null");
    std::string label = window;
    invoke_on(options_.shell->main_context(), [this, label] {
      if (platform::Window* target = options_.shell->find_window(label)) target->destroy();
    });
    return;
  }
  reject("Command " + std::string(command) + " not found");
}

// Needs a JSON object with a string `cmd`. An array in `args` only marks a bytes payload and its
// elements are not kept; missing or null `args` mean an empty object; a number, string or boolean
// is refused.
void App::handle_message(platform::Window& window, std::string text, platform::IpcReply reply) {
  auto answer = [reply = std::move(reply)](bool ok, const std::string& body) { reply(reply_envelope(ok, body)); };
  Result<Json, std::string> message = parse_json(text);
  if (!message || !message->is_object() || !message->contains("cmd") || !(*message)["cmd"].is_string()) {
    return answer(false, dump_json(Json("invalid IPC message")));
  }
  Payload payload;
  auto args = message->find("args");
  if (args != message->end() && args->is_array()) {
    payload.raw_bytes = true;
  } else if (args != message->end() && args->is_object()) {
    payload.object = std::move(*args);
  } else if (args != message->end() && !args->is_null()) {
    return answer(false, dump_json(Json("invalid IPC message")));
  }
  call(window.label(), (*message)["cmd"].get<std::string>(), std::move(payload), std::move(answer));
}

// Only builds the path and does not create the directory: "/data" with "app" gives "/data/app".
Result<std::filesystem::path, std::string> default_data_dir(const std::string& identifier) {
  const char* data_home = g_get_user_data_dir();
  if (data_home == nullptr || *data_home == '\0') return Err{std::string("No home directory found")};
  return std::filesystem::path(data_home) / identifier;
}

}  // namespace corvanta::app
