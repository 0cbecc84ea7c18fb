/*
 * Runs the desktop commands against simulated dialogs, launcher, privacy panes and power
 * assertions, with real files in temporary directories. A test scripts what the simulation will
 * answer, passes a command to the fixture's run, and then checks the answer text together with
 * what the simulation recorded. Many tests also check the order of work: input that is refused
 * must leave no trace in the dialogs or the launcher. The store tests add a real store whose
 * lifetime matters while a read is queued.
 */
#include "shell/commands.h"

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/bytes.h"
#include "platform/sim/desktop.h"
#include "shell/link_allow_list.h"
#include "store/request.h"
#include "temp_dir.h"
#include "wait.h"

namespace corvanta::shell {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::wait_until;
using testing::write_text;

// What the resolver was called with. The text is JSON, so an error name arrives with its quotes.
struct Answer {
  bool ok;
  std::string text;
};

// The desktop commands with simulated backends: this thread's default context plays the main thread,
// the runtime's worker runs the command bodies.
class DesktopCommands : public ::testing::Test {
 protected:
  // Declared first and so destroyed last, because desktop below holds a raw pointer to it.
  std::unique_ptr<Runtime> runtime = Runtime::start();
  std::shared_ptr<platform::SimDialogs> dialogs = std::make_shared<platform::SimDialogs>();
  std::shared_ptr<platform::SimUrlLauncher> launcher = std::make_shared<platform::SimUrlLauncher>();
  std::shared_ptr<platform::SimPrivacyPanes> panes = std::make_shared<platform::SimPrivacyPanes>();
  std::shared_ptr<platform::SimPowerAssertions> power = std::make_shared<platform::SimPowerAssertions>();
  // Shares the simulated parts with the fixture, so a test can script them and read their records
  // while the commands use them.
  Desktop desktop{runtime.get(), g_main_context_default(), dialogs, launcher, panes, KeepAwake::make(power)};
  TempDir dir;

  // Runs a body as a task and waits for its one answer.
  Answer run(std::function<void(Resolver)> body) {
    // Shared with the callback rather than kept on the stack: if the wait below times out, a late
    // answer must still have somewhere valid to go.
    auto answer = std::make_shared<std::optional<Answer>>();
    auto mutex = std::make_shared<std::mutex>();
    Resolver resolver(
        [answer, mutex](bool ok, std::string text) {
          std::lock_guard hold(*mutex);
          *answer = Answer{ok, std::move(text)};
        },
        CommandError::busy);
    // The closure's captures are const, so the move-only use of the resolver goes through a shared
    // pointer, whose target can still be moved out.
    runtime->spawn([body = std::move(body), resolver = std::make_shared<Resolver>(std::move(resolver))] {
      body(std::move(*resolver));
    });
    const bool answered = wait_until([&] {
      std::lock_guard hold(*mutex);
      return answer->has_value();
    });
    EXPECT_TRUE(answered);
    std::lock_guard hold(*mutex);
    // After a timeout the expectation has already failed; the placeholder lets the caller go on
    // comparing text instead of reading an empty optional.
    return answer->value_or(Answer{false, "no answer"});
  }

  std::string confirm(std::string title, std::string message, std::string accept,
                      std::optional<std::string> cancel) {
    // Capturing by reference works because run waits for the answer before these parameters go
    // away.
    return run([&](Resolver r) {
             confirm_action(desktop, {}, title, message, accept, cancel, std::move(r));
           })
        .text;
  }
};

// Complete JSON texts, quotes included, compared directly with the answers; null is the success of
// a command that has nothing to return.
const std::string kNull = "null";
const std::string kInvalid = "\"invalid\"";
const std::string kStorage = "\"storage\"";
const std::string kCancelled = "\"cancelled\"";
const std::string kBusy = "\"busy\"";

TEST(DesktopPlatform, RepliesMacos) {
  const auto reply = desktop_platform();
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(*reply, Json("macos"));
}

TEST(PrivacyDeviceDecoding, NamesAndSingleKeyObjects) {
  EXPECT_EQ(*decode_privacy_device(Json("bluetooth")), PrivacyDevice::bluetooth);
  EXPECT_EQ(*decode_privacy_device(Json("microphone")), PrivacyDevice::microphone);
  // The object form needs exactly one known key with a null value. The refused list covers a value
  // other than null, two keys, no key, and an array.
  EXPECT_EQ(*decode_privacy_device(Json::parse(R"({"microphone":null})")), PrivacyDevice::microphone);
  for (const char* refused : {R"("Bluetooth")", R"("camera")", "5", "null", R"({"bluetooth":1})",
                              R"({"bluetooth":null,"microphone":null})", "{}", R"(["bluetooth"])"}) {
    const auto decoded = decode_privacy_device(Json::parse(refused));
    ASSERT_FALSE(decoded.ok()) << refused;
    EXPECT_FALSE(decoded.error().empty()) << refused;
  }
}

TEST_F(DesktopCommands, ConfirmLimitsInBytes) {
  // Tells bytes from characters: 256 of these make 512 bytes and fit the title, while 257 make 514
  // and are refused, though 257 characters are far below 512.
  const std::string e_acute = "\u00e9";  // two bytes
  auto repeat = [](const std::string& unit, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += unit;
    return text;
  };
  struct Case {
    const char* label;
    std::string title, message, accept;
    std::optional<std::string> cancel;
    bool shown;
  };
  // Pairs of rows sit on both sides of a limit: 512 bytes for the title, 8192 for the message, 160
  // for each button. A cancel label may not equal the accept label, compared with case, and empty
  // texts are allowed.
  const Case cases[] = {
      {"title 512", std::string(512, 't'), "m", "OK", std::nullopt, true},
      {"title 513", std::string(513, 't'), "m", "OK", std::nullopt, false},
      {"title 256 two-byte characters", repeat(e_acute, 256), "m", "OK", std::nullopt, true},
      {"title 257 two-byte characters", repeat(e_acute, 257), "m", "OK", std::nullopt, false},
      {"message 8192", "t", std::string(8'192, 'm'), "OK", std::nullopt, true},
      {"message 8193", "t", std::string(8'193, 'm'), "OK", std::nullopt, false},
      {"accept 160", "t", "m", std::string(160, 'a'), std::nullopt, true},
      {"accept 161", "t", "m", std::string(161, 'a'), std::nullopt, false},
      {"cancel 160", "t", "m", "OK", std::string(160, 'c'), true},
      {"cancel 161", "t", "m", "OK", std::string(161, 'c'), false},
      {"cancel equals accept", "t", "m", "OK", "OK", false},
      {"cancel differs in case", "t", "m", "OK", "ok", true},
      {"all empty", "", "", "", std::nullopt, true},
  };
  std::size_t shown = 0;
  for (const Case& c : cases) {
    // No answer is scripted, so a dialog that was shown gives "false", which tells it apart from a
    // refusal.
    EXPECT_EQ(confirm(c.title, c.message, c.accept, c.cancel), c.shown ? "false" : kInvalid) << c.label;
    if (c.shown) ++shown;
    // The count grows only for the accepted rows, so a refusal came before any dialog.
    EXPECT_EQ(dialogs->confirms().size(), shown) << c.label;
  }
}

TEST_F(DesktopCommands, ConfirmButtonsAndAnswer) {
  dialogs->script_confirm(true);
  EXPECT_EQ(confirm("Leave?", "The ride ends.", "Leave", std::nullopt), "true");
  dialogs->script_confirm(false);
  EXPECT_EQ(confirm("Leave?", "The ride ends.", "Leave", "Stay"), "false");
  const auto shown = dialogs->confirms();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, "Leave?");
  EXPECT_EQ(shown[0].message, "The ride ends.");
  EXPECT_EQ(shown[0].accept, "Leave");
  // A missing cancel label is passed on as missing, not replaced by a default text.
  EXPECT_EQ(shown[0].cancel, std::nullopt);
  EXPECT_EQ(shown[1].cancel, "Stay");
}

TEST_F(DesktopCommands, OpenLinkReachesTheLauncherOnlyForListedPages) {
  for (const std::string& url : open_link_allow_list()) {
    EXPECT_EQ(run([&](Resolver r) { open_link(desktop, url, std::move(r)); }).text, kNull) << url;
  }
  // Takes the second entry as the base for the variations, so the list must hold at least two.
  const std::string privacy = open_link_allow_list()[1];
  std::string upper = privacy;
  // The cast to unsigned char matters, as toupper is undefined for a negative char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Each variation is close to a listed page but not the same string. Replacing the first five
  // characters by http turns an https address into its plain http form.
  for (const std::string& url : {privacy + "/", upper, "http" + privacy.substr(5), privacy + "?utm=x",
                                 " " + privacy, std::string("file:///etc/passwd")}) {
    EXPECT_EQ(run([&](Resolver r) { open_link(desktop, url, std::move(r)); }).text, kInvalid) << url;
  }
  // Still exactly the list, in order, so none of the refused addresses reached the launcher.
  EXPECT_EQ(launcher->opened(), std::vector<std::string>(open_link_allow_list().begin(),
                                                         open_link_allow_list().end()));
  launcher->set_launch_result(false);
  EXPECT_EQ(run([&](Resolver r) { open_link(desktop, privacy, std::move(r)); }).text, kStorage);
}

TEST_F(DesktopCommands, PrivacySettingsOpensThePaneOfTheDevice) {
  EXPECT_EQ(run([&](Resolver r) { privacy_settings(desktop, PrivacyDevice::microphone, std::move(r)); }).text, kNull);
  EXPECT_EQ(panes->opened(), std::vector{PrivacyDevice::microphone});
  // A pane that fails to open is reported as a storage error, like a link that fails to launch.
  panes->set_open_result(false);
  EXPECT_EQ(run([&](Resolver r) { privacy_settings(desktop, PrivacyDevice::bluetooth, std::move(r)); }).text,
            kStorage);
}

TEST_F(DesktopCommands, KeepAwakeOnTheMainThread) {
  auto keep = [&](bool active) {
    return run([&, active](Resolver r) { keep_awake(desktop, {}, active, std::move(r)); }).text;
  };
  // Releasing when nothing is held is not an error.
  EXPECT_EQ(keep(false), kNull);
  EXPECT_EQ(keep(true), kNull);
  EXPECT_EQ(keep(true), kNull);
  // Two assertions after two activations: the repeated call added none, and the single release
  // below must drop them both.
  EXPECT_EQ(power->held().size(), 2u);
  EXPECT_EQ(keep(false), kNull);
  EXPECT_TRUE(power->held().empty());
  // With one of the assertions refused the command fails as a whole, and none may stay held.
  power->refuse(platform::PowerAssertion::prevent_idle_system_sleep);
  EXPECT_EQ(keep(true), kBusy);
  EXPECT_TRUE(power->held().empty());
}

TEST_F(DesktopCommands, KeepAwakeDroppedByTheMainThreadIsBusy) {
  // A context that no thread iterates, so work sent to it cannot run.
  GMainContext* gone = g_main_context_new();
  Desktop unreachable = desktop;
  unreachable.main = gone;
  std::optional<Answer> answer;
  // Called on the test thread without run, because the answer has to be there as soon as the
  // context is gone. The fallback given here is storage, so the busy checked below must come from
  // the command itself.
  keep_awake(unreachable, {}, true, Resolver([&](bool ok, std::string text) { answer = Answer{ok, text}; },
                                             CommandError::storage));
  // Dropping the last reference destroys the sources still queued on the context, along with the
  // data they hold.
  g_main_context_unref(gone);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->text, kBusy);
  EXPECT_TRUE(power->created().empty());
}

TEST_F(DesktopCommands, SaveCalendarWritesTheTextUnchanged) {
  // The mixed ending, a line with a lone space and a final line break, would expose trimming or a
  // change of line endings.
  const std::string calendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n \r\n";
  // The upper case extension is accepted and the chosen name is kept as it is.
  dialogs->script_path(dir / "Plan.ICS");
  EXPECT_EQ(run([&](Resolver r) { save_calendar(desktop, {}, calendar, std::move(r)); }).text, kNull);
  EXPECT_EQ(read_text(dir / "Plan.ICS"), calendar);
  const auto saves = dialogs->saves();
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].default_name, "Corvanta.ics");
  EXPECT_EQ(saves[0].filter.name, "Corvanta");
  EXPECT_EQ(saves[0].filter.extensions, std::vector<std::string>{"ics"});
}

TEST_F(DesktopCommands, SaveDialogOutcomes) {
  const std::string calendar = "BEGIN:VCALENDAR\nEND:VCALENDAR";
  auto save = [&](std::optional<std::filesystem::path> chosen) {
    dialogs->script_path(std::move(chosen));
    return run([&](Resolver r) { save_calendar(desktop, {}, calendar, std::move(r)); }).text;
  };
  // No chosen path stands for a dismissed dialog.
  EXPECT_EQ(save(std::nullopt), kCancelled);
  EXPECT_EQ(save(dir / "Plan.txt"), kInvalid);
  EXPECT_FALSE(std::filesystem::exists(dir / "Plan.txt"));
  // A name that is nothing but the extension; std::filesystem sees no extension in it at all.
  EXPECT_EQ(save(dir / ".ics"), kInvalid);
  EXPECT_EQ(save(dir / "missing" / "Plan.ics"), kStorage);
  write_text(dir / "Kept.ics", "rider's old file");
  // The name passes the extension check, so the failure comes from writing and counts as storage.
  // The directory must survive it.
  std::filesystem::create_directory(dir / "Folder.ics");
  EXPECT_EQ(save(dir / "Folder.ics"), kStorage);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Folder.ics"));
  // An existing file is replaced in full, with nothing left of the old text.
  EXPECT_EQ(save(dir / "Kept.ics"), kNull);
  EXPECT_EQ(read_text(dir / "Kept.ics"), calendar);
}

TEST_F(DesktopCommands, ChecksFailBeforeAnyDialog) {
  // A calendar without its END line is refused.
  EXPECT_EQ(run([&](Resolver r) { save_calendar(desktop, {}, "BEGIN:VCALENDAR", std::move(r)); }).text, kInvalid);
  EXPECT_EQ(run([&](Resolver r) { share_invitation(desktop, {}, "", std::move(r)); }).text, kInvalid);
  // One byte over the limit; the next test saves a message of 4095 letters and a line break, 4096
  // bytes, which still fits.
  EXPECT_EQ(run([&](Resolver r) { share_invitation(desktop, {}, std::string(4'097, 'i'), std::move(r)); }).text,
            kInvalid);
  EXPECT_TRUE(dialogs->saves().empty());
}

TEST_F(DesktopCommands, ShareInvitationSavesATextFile) {
  const std::string message = std::string(4'095, 'i') + "\n";
  dialogs->script_path(dir / "Invite.txt");
  EXPECT_EQ(run([&](Resolver r) { share_invitation(desktop, {}, message, std::move(r)); }).text, kNull);
  EXPECT_EQ(read_text(dir / "Invite.txt"), message);
  EXPECT_EQ(dialogs->saves().at(0).default_name, "Corvanta.txt");
  EXPECT_EQ(dialogs->saves().at(0).filter.extensions, std::vector<std::string>{"txt"});
}

// Makes the smallest content the commands take for a ride: the letters .FIT in bytes 8 to 11. A
// size of 11 has no room for them and stays plain filler, while 12 just fits.
Bytes fit_file(std::size_t size) {
  Bytes bytes(size, 0x07);
  if (size >= 12) {
    bytes[8] = '.';
    bytes[9] = 'F';
    bytes[10] = 'I';
    bytes[11] = 'T';
  }
  return bytes;
}

TEST_F(DesktopCommands, SaveBackupFitWritesTheDecodedBytes) {
  const Bytes fit = fit_file(64);
  // Given in braces and upper case; the suggested file name below must use the plain lower case
  // form.
  const Uuid id = *parse_uuid("{0190A1B2-C3D4-7E5F-8A9B-0C1D2E3F4A5B}");
  dialogs->script_path(dir / "backup.FIT");
  EXPECT_EQ(run([&](Resolver r) {
              save_backup_fit(desktop, {}, id, base64_encode(fit), sha256_hex(fit), std::move(r));
            }).text,
            kNull);
  EXPECT_EQ(read_text(dir / "backup.FIT"), std::string(fit.begin(), fit.end()));
  EXPECT_EQ(dialogs->saves().at(0).default_name, "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b.fit");
  // The same digest in upper case is refused, so the comparison is by exact text, and no second
  // dialog appears.
  std::string upper = sha256_hex(fit);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(run([&](Resolver r) { save_backup_fit(desktop, {}, id, base64_encode(fit), upper, std::move(r)); }).text,
            kInvalid);
  EXPECT_EQ(dialogs->saves().size(), 1u);
}

TEST_F(DesktopCommands, SaveFitReadsTheRideFromTheStore) {
  // The store gets a directory of its own, apart from dir, where the dialog's files are saved.
  TempDir data;
  auto opened = store::open_store(data.path() / "app", *runtime);
  ASSERT_TRUE(opened.ok());
  // The reference stays valid because opened keeps the store alive to the end of the test.
  store::Store& store = **opened;
  const std::string rides = "partitions/0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b/rides";
  const std::string ride = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5c.fit";
  ASSERT_TRUE(store::handle_store_request(store, {store::StoreOp::directory, rides, "", ""}).ok());
  // The lambda must return void, as ASSERT_TRUE leaves it with a bare return.
  auto put = [&](const std::string& name, const Bytes& bytes) {
    ASSERT_TRUE(
        store::handle_store_request(store, {store::StoreOp::write_bytes, rides + "/" + name, base64_encode(bytes), ""})
            .ok());
  };
  const std::string short_ride = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5d.fit";
  const std::string unmarked_ride = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5e.fit";
  // Twelve bytes is the shortest ride accepted; the next is one byte short, and the last is long
  // enough but lacks the marker.
  put(ride, fit_file(12));
  put(short_ride, fit_file(11));
  put(unmarked_ride, Bytes(40, 0x01));
  auto save = [&](const std::string& path) {
    return run([&](Resolver r) { save_fit(desktop, {}, store, path, std::move(r)); }).text;
  };

  dialogs->script_path(dir / "ride.fit");
  EXPECT_EQ(save(rides + "/" + ride), kNull);
  const Bytes expected = fit_file(12);
  EXPECT_EQ(read_text(dir / "ride.fit"), std::string(expected.begin(), expected.end()));
  EXPECT_EQ(dialogs->saves().at(0).default_name, ride);
  EXPECT_EQ(dialogs->saves().at(0).filter.extensions, std::vector<std::string>{"fit"});

  EXPECT_EQ(save(rides + "/" + short_ride), kInvalid);
  EXPECT_EQ(save(rides + "/" + unmarked_ride), kInvalid);
  // A well-formed path with no file behind it is a storage error, while a malformed path is
  // invalid. Upper case FIT is refused here, although a path chosen in the dialog may use it.
  EXPECT_EQ(save(rides + "/0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5f.fit"), kStorage);
  EXPECT_EQ(save(rides + "/0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5c.FIT"), kInvalid);
  EXPECT_EQ(save(rides + "/" + ride + "/x"), kInvalid);
  // The refused rides were stopped before a dialog was shown.
  EXPECT_EQ(dialogs->saves().size(), 1u);
}

// The host lets go of its states while quitting; a read already queued must not outlive the store.
TEST_F(DesktopCommands, SaveFitKeepsTheStoreUntilItHasRead) {
  TempDir data;
  auto opened = store::open_store(data.path() / "app", *runtime);
  ASSERT_TRUE(opened.ok());
  std::shared_ptr<store::Store> store = *opened;
  const std::string path = "partitions/0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b/rides/0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5c.fit";
  ASSERT_TRUE(store::handle_store_request(*store, {store::StoreOp::directory, path.substr(0, path.rfind('/')), "", ""}).ok());
  ASSERT_TRUE(store::handle_store_request(*store, {store::StoreOp::write_bytes, path, base64_encode(fit_file(12)), ""}).ok());
  // Drops the reference inside the result, so that store is the test's last one.
  opened = Err(std::string("released"));
  dialogs->script_path(dir / "ride.fit");

  // Every pool thread waits at a gate, so the ride's read queues behind them.
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> open = gate->get_future().share();
  // There must be at least as many waiters as pool threads, or the read could run at once and the
  // test would prove nothing. They hold only the future, so if the test returns early the dying
  // promise still releases them.
  for (int i = 0; i < 64; ++i) runtime->spawn_blocking([open] { open.wait(); });
  auto answer = std::make_shared<std::optional<Answer>>();
  auto mutex = std::make_shared<std::mutex>();
  Resolver resolver(
      [answer, mutex](bool ok, std::string text) {
        std::lock_guard hold(*mutex);
        *answer = Answer{ok, std::move(text)};
      },
      CommandError::busy);
  auto started = std::make_shared<std::atomic<bool>>(false);
  // The store moves into the task, which leaves the test without a reference; mutable allows the
  // task to reset its own.
  runtime->spawn([this, target = std::move(store), path, started,
                  resolver = std::make_shared<Resolver>(std::move(resolver))]() mutable {
    save_fit(desktop, {}, *target, path, std::move(*resolver));
    // Lets go while the read is still queued, so from here on the command itself has to keep the
    // store alive.
    target.reset();
    // Set after the reset, so the gate cannot open while the task's reference still exists.
    started->store(true);
  });
  ASSERT_TRUE(wait_until([&] { return started->load(); }));
  gate->set_value();
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard hold(*mutex);
    return answer->has_value();
  }));
  EXPECT_EQ((*answer)->text, kNull);
  const Bytes expected = fit_file(12);
  EXPECT_EQ(read_text(dir / "ride.fit"), std::string(expected.begin(), expected.end()));
}

TEST_F(DesktopCommands, ImportTrainingThroughTheOpenDialog) {
  auto import = [&](std::optional<std::filesystem::path> chosen) {
    dialogs->script_path(std::move(chosen));
    return run([&](Resolver r) { import_training(desktop, {}, std::move(r)); }).text;
  };
  // Dismissing the open dialog answers null, whereas a dismissed save dialog answers cancelled.
  EXPECT_EQ(import(std::nullopt), kNull);
  const auto opens = dialogs->opens();
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].filter.name, "Corvanta");
  EXPECT_EQ(opens[0].filter.extensions, (std::vector<std::string>{"fit", "tcx", "csv", "ics", "gpx", "erg", "mrc",
                                                                  "zwo", "xml", "txt"}));
  write_text(dir / "Ride.GPX", "<gpx/>");
  // The six bytes of "<gpx/>" become eight base64 characters without padding, and the name is the
  // last path component with its case kept.
  EXPECT_EQ(import(dir / "Ride.GPX"), R"({"data":"PGdweC8+","name":"Ride.GPX"})");
  // Opening a pipe for reading normally blocks until a writer appears, so the command has to
  // refuse it instead of waiting.
  ASSERT_EQ(::mkfifo((dir / "pipe.fit").c_str(), 0600), 0);
  EXPECT_EQ(import(dir / "pipe.fit"), kInvalid);
  std::filesystem::create_directory(dir / "folder.tcx");
  EXPECT_EQ(import(dir / "folder.tcx"), kInvalid);
  // A missing file is a storage error, while a path that exists but is not a regular file is
  // invalid.
  EXPECT_EQ(import(dir / "gone.csv"), kStorage);
}

}  // namespace
}  // namespace corvanta::shell
