// corvanta-harness: the real setup and dispatcher over the simulated platform, driven by JSON lines.
//
//   in:  {"id": N, "cmd": NAME, "args": {...}}     a channel argument is {"$channel": K}
//   out: {"id": N, "ok": REPLY} | {"id": N, "error": TEXT} | {"channel": K, "message": MESSAGE}
//        | {"opened": URL} for each link the launcher opens
//
// --backend-port P --backend-ca FILE point the backend at the test project served on 127.0.0.1:P,
// trusted through the CA in FILE.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <fstream>
#include <iterator>
#include <iostream>
#include <mutex>
#include <string>

#include <gio/gio.h>
#include <gio/gunixinputstream.h>

#include "main/app.h"
#include "main/startup.h"
#include "main/test_backend.h"
#include "platform/sim/desktop.h"
#include "platform/sim/ble_sim.h"
#include "platform/sim/keychain_memory.h"
#include "platform/sim/shell_sim.h"
#include "shell/keep_awake.h"

namespace {

using namespace corvanta;

// A backend_port of 0 stands for no test backend. drop_trainer_link_after has an effect only
// together with simulated_devices.
struct Flags {
  std::string data_dir;
  std::string keychain_file;
  bool simulated_devices = false;
  std::optional<std::chrono::milliseconds> drop_trainer_link_after;
  bool refuse_keep_awake = false;
  int backend_port = 0;
  std::string backend_ca;
};

// Accepts a whole, non-negative number and leaves `out` alone on failure. "1500" passes; "15s"
// fails because parsing stops at the s, an empty text because nothing was consumed, and a value
// too large for long long through errno. errno is cleared first since strtoll does not reset it on
// success.
bool parse_milliseconds(const char* text, std::chrono::milliseconds& out) {
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 0) return false;
  out = std::chrono::milliseconds(value);
  return true;
}

// A flag that takes a value matches only if another argument follows, so a trailing --data-dir
// falls through to the usage text. The following argument is consumed as the value even if it
// looks like a flag.
bool parse_flags(int argc, char** argv, Flags& flags) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--data-dir" && i + 1 < argc) {
      flags.data_dir = argv[++i];
    } else if (arg == "--keychain-file" && i + 1 < argc) {
      flags.keychain_file = argv[++i];
    } else if (arg == "--simulated-devices") {
      flags.simulated_devices = true;
    } else if (arg == "--drop-trainer-link-after-ms" && i + 1 < argc) {
      std::chrono::milliseconds after{};
      if (!parse_milliseconds(argv[++i], after)) {
        std::cerr << "corvanta-harness: --drop-trainer-link-after-ms takes whole milliseconds\n";
        return false;
      }
      flags.drop_trainer_link_after = after;
    } else if (arg == "--refuse-keep-awake") {
      flags.refuse_keep_awake = true;
    } else if (arg == "--backend-port" && i + 1 < argc) {
      flags.backend_port = std::atoi(argv[++i]);
    } else if (arg == "--backend-ca" && i + 1 < argc) {
      flags.backend_ca = argv[++i];
    } else {
      std::cerr << "usage: corvanta-harness --data-dir DIR [--keychain-file PATH] [--simulated-devices]"
                   " [--drop-trainer-link-after-ms N] [--refuse-keep-awake] [--backend-port P --backend-ca FILE]\n";
      return false;
    }
  }
  // The first comparison is true when exactly one of the two is given: port 8443 without a CA
  // gives true != false and is refused. The range test matters because load_test_backend narrows
  // the port to 16 bits, where 70000 would become 4464.
  if ((flags.backend_port != 0) != !flags.backend_ca.empty() || flags.backend_port < 0 || flags.backend_port > 65535) {
    std::cerr << "corvanta-harness: --backend-port and --backend-ca go together\n";
    return false;
  }
  if (flags.data_dir.empty()) {
    std::cerr << "corvanta-harness: --data-dir is required\n";
    return false;
  }
  return true;
}

// The in-memory keychain item, read from and written back to `path` when one is given.
void load_keychain(platform::MemoryKeychain& keychain, const std::string& path) {
  // No path, or a file that cannot be opened, leaves the keychain without an item, which is the
  // normal state on a first run.
  if (path.empty()) return;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  keychain.set_item(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

bool save_keychain(const platform::MemoryKeychain& keychain, const std::string& path) {
  if (path.empty()) return true;
  std::optional<Bytes> item = keychain.item();
  if (!item) {
    // With no item left the file goes too, or the next run would load the removed item again.
    // Removing a file that does not exist is not an error.
    std::filesystem::remove(path);
    return true;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Narrowed to the owner before the item's bytes are written.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  out.write(reinterpret_cast<const char*>(item->data()), static_cast<std::streamsize>(item->size()));
  return static_cast<bool>(out);
}

// One lock covers the text, the newline and the flush, so lines printed from different threads do
// not mix. The flush matters when stdout is a pipe, where the reading program would otherwise wait
// on buffered replies.
void print_line(const std::string& line) {
  static std::mutex lines;
  std::lock_guard hold(lines);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Records each link like the simulated launcher and reports it as an {"opened": URL} line.
class PrintingUrlLauncher final : public platform::UrlLauncher {
 public:
  void open(const std::string& url, std::function<void(bool)> done) override {
    // Printed before the link is passed on, so this line precedes whatever `done` sets off, such
    // as the reply to the command.
    print_line("{\"opened\":" + dump_json(Json(url)) + "}");
    sim_.open(url, std::move(done));
  }

 private:
  platform::SimUrlLauncher sim_;
};

// Reads commands from standard input one line at a time through GIO and passes them to the App.
// Its address is handed to pending reads and reply callbacks, so it must stay in place until the
// loop has ended. eof_ and pending_ are plain fields, so replies have to arrive on the thread that
// reads.
class LineReader {
 public:
  LineReader(app::App& app, platform::SimShell& shell) : app_(app), shell_(shell) {
    // FALSE keeps descriptor 0 open when the stream is freed. The data stream holds its own
    // reference, which is why the local one can be dropped.
    GInputStream* in = g_unix_input_stream_new(0, FALSE);
    stream_ = g_data_input_stream_new(in);
    g_object_unref(in);
  }
  ~LineReader() { g_object_unref(stream_); }

  void start() { read_next(); }

 private:
  // Each callback asks for the next line after handling the current one, so there is one
  // outstanding read at a time, as GIO requires of a stream.
  void read_next() {
    g_data_input_stream_read_line_async(
        stream_, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer self) {
          auto* reader = static_cast<LineReader*>(self);
          gsize length = 0;
          char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &length, nullptr);
          // Null means end of input or a read error; both count as the end, and no further read is
          // started.
          if (line == nullptr) {
            reader->eof_ = true;
            reader->finish_if_done();
            return;
          }
          std::string text(line, length);
          g_free(line);
          reader->handle(text);
          reader->read_next();
        },
        this);
  }

  void handle(const std::string& text) {
    // Blank lines get no reply. The \r covers input with CRLF endings, since the stream splits at
    // \n by default.
    if (text.find_first_not_of(" \t\r") == std::string::npos) return;
    Result<Json, std::string> parsed = parse_json(text);
    // Stays null if parsing failed, and the null test then stops the next expression before it
    // touches `parsed`.
    const Json* id = parsed && parsed->is_object() && parsed->contains("id") ? &(*parsed)["id"] : nullptr;
    bool well_formed = id != nullptr && id->is_number_integer() && parsed->contains("cmd") && (*parsed)["cmd"].is_string() &&
                       (!parsed->contains("args") || (*parsed)["args"].is_object());
    if (!well_formed) {
      // Answers with a null id and does not touch pending_, as no command was started.
      std::string reason = parsed ? "expected {\"id\": N, \"cmd\": NAME, \"args\": {...}}" : parsed.error();
      print_line("{\"id\":null,\"error\":" + dump_json(Json("invalid harness line: " + reason)) + "}");
      return;
    }
    // Copied as text because `parsed` is gone by the time the reply callback runs.
    std::string id_text = dump_json(*id);
    app::Payload payload;
    if (parsed->contains("args")) payload.object = (*parsed)["args"];
    // Counted before the call, so a reply that arrives during it still brings the count back to
    // zero.
    ++pending_;
    app_.call("main", (*parsed)["cmd"].get<std::string>(), std::move(payload), [this, id_text](bool ok, std::string reply) {
      // `reply` is inserted unquoted and so has to be JSON text already.
      print_line("{\"id\":" + id_text + (ok ? ",\"ok\":" : ",\"error\":") + reply + "}");
      --pending_;
      finish_if_done();
    });
  }

  void finish_if_done() {
    // Called at end of input and after each reply, so whichever comes last ends the loop. With two
    // commands still open at end of input, the second reply exits.
    if (eof_ && pending_ == 0) shell_.exit(0);
  }

  app::App& app_;
  platform::SimShell& shell_;
  GDataInputStream* stream_;
  bool eof_ = false;
  int pending_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Flags flags;
  if (!parse_flags(argc, argv, flags)) return 2;

  app::ContextBuild built = app::build_context_on_thread([] { return context::build_app_context(); });
  if (!built.context) {
    std::cerr << built.message << std::endl;
    return built.exit_code;
  }

  // The App gets raw pointers to the shell and the runtime, so both are declared before it and
  // destroyed after it.
  platform::SimShell shell;
  std::unique_ptr<Runtime> runtime = Runtime::start();
  app::App::Options options;
  options.context = std::move(*built.context);
  options.shell = &shell;
  options.runtime = runtime.get();
  auto dialogs = std::make_shared<platform::SimDialogs>();
  auto power = std::make_shared<platform::SimPowerAssertions>();
  if (flags.refuse_keep_awake) {
    power->refuse(platform::PowerAssertion::prevent_idle_display_sleep);
    power->refuse(platform::PowerAssertion::prevent_idle_system_sleep);
  }
  options.desktop = shell::Desktop{runtime.get(), shell.main_context(), dialogs, std::make_shared<PrintingUrlLauncher>(),
                                   std::make_shared<platform::SimPrivacyPanes>(), shell::KeepAwake::make(power)};
  // main keeps its own reference so that the item can be written back after the App has run.
  auto keychain = std::make_shared<platform::MemoryKeychain>();
  load_keychain(*keychain, flags.keychain_file);
  options.keychain = keychain;
  if (flags.simulated_devices) {
    platform::SimulatedDevicesOptions devices;
    if (flags.drop_trainer_link_after) {
      devices.trainer_fault = platform::TrainerFault::link_loss;
      devices.link_loss_after = *flags.drop_trainer_link_after;
      devices.link_loss_once = true;
    }
    options.ble_central = platform::make_simulated_central(runtime->context(), devices);
  }
  // Setup asks for the directory through this function, which here returns the flag's path
  // unchanged.
  options.setup.data_dir = [dir = flags.data_dir]() -> Result<std::filesystem::path, std::string> {
    return std::filesystem::path(dir);
  };
  if (flags.backend_port != 0) {
    options.setup.load_backend = [port = flags.backend_port, ca = flags.backend_ca](Runtime& rt) {
      return app::load_test_backend(rt, port, ca);
    };
  }
  options.deliver = [](std::int64_t channel, const std::string& message) {
    // `message` is inserted as it is and must be JSON text.
    print_line("{\"channel\":" + std::to_string(channel) + ",\"message\":" + message + "}");
  };
  app::App app(std::move(options));

  // Lines are read once setup has created window "main", as the page would only call from then on.
  LineReader reader(app, shell);
  GSource* start = g_idle_source_new();
  // GLib runs a low-priority idle source only when no source of higher priority is ready, which
  // puts the first read behind work already waiting on the context.
  g_source_set_priority(start, G_PRIORITY_LOW);
  g_source_set_callback(
      start,
      [](gpointer data) -> gboolean {
        static_cast<LineReader*>(data)->start();
        // One shot: a second start would begin a read while the first is pending.
        return G_SOURCE_REMOVE;
      },
      &reader, nullptr);
  g_source_attach(start, shell.main_context());
  g_source_unref(start);
  int status = app.run();
  if (!save_keychain(*keychain, flags.keychain_file)) {
    std::cerr << "corvanta-harness: cannot write " << flags.keychain_file << std::endl;
    // A failed save turns status 0 into 1 but does not hide an earlier failure: status 3 stays 3.
    return status == 0 ? 1 : status;
  }
  return status;
}
