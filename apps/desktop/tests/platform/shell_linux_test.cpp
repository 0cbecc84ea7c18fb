/*
 * Runs a real GTK shell whose page reports back over IPC. Control passes from `ready`, which opens
 * the window, to the scheme handler, which serves the page, and then to the page's script, whose
 * messages the IPC handler records and answers until the one starting with `still` ends the run.
 * The handlers collect into locals of the test, and the main checks follow once run has returned.
 * The other test starts the CORVANTA_HOST program without a display and reads its error text.
 */
#include <atomic>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include "platform/linux/shell_linux.h"

namespace corvanta::platform {
namespace {

// A loopback listener that only counts connections: the page must never reach it.
class Probe {
 public:
  Probe() : service_(g_socket_service_new()) {
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system choose a free port; the real number is read back from `bound` below.
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    GSocketAddress* bound = nullptr;
    g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP,
                                  nullptr, &bound, nullptr);
    port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
    g_object_unref(address);
    g_object_unref(loopback);
    // Connected before the service starts, so no connection goes uncounted. The handler keeps the
    // address of `hits_`, so a Probe must stay where it was built. It is called from the main loop
    // that shell.run drives, hence the plain int.
    g_signal_connect(service_, "incoming", G_CALLBACK(+[](GSocketService*, GSocketConnection*, GObject*, gpointer hits) {
                       ++*static_cast<int*>(hits);
                       return FALSE;
                     }),
                     &hits_);
    g_socket_service_start(service_);
  }
  ~Probe() {
    g_socket_service_stop(service_);
    g_object_unref(service_);
  }
  int port() const { return port_; }
  int hits() const { return hits_; }

 private:
  GSocketService* service_;
  int port_ = 0;
  int hits_ = 0;
};

// Builds the page whose script drives the test. post() numbers each message and stores its
// resolver in `waiting`, so a reply event finds its promise by id. `loaded` and `opened` go out at
// once, the jump to the probe is tried after 100 ms, and `still` follows at 1500 ms. That leaves
// 1400 ms in which a navigation that was let through would replace the page or hit the probe.
std::string page(int probe_port) {
  std::string probe = "http://127.0.0.1:" + std::to_string(probe_port) + "/";
  return "<!doctype html><title>t</title><script>"
         "let calls = 0; const waiting = new Map();"
         "window.addEventListener('corvanta:ipc-reply', (e) => { const a = JSON.parse(e.detail); waiting.get(a.id)(a.reply); });"
         "const post = (m) => new Promise((resolve) => { const id = ++calls; waiting.set(id, resolve);"
         "  window.dispatchEvent(new CustomEvent('corvanta:ipc', { detail: JSON.stringify({ id, text: m }) })); });"
         "window.seen = [];"
         "post('loaded ' + location.href).then((reply) => post('reply ' + reply));"
         "const opened = window.open('corvanta-test://localhost/index.html');"
         "post('opened ' + (opened === null));"
         "setTimeout(() => { location.href = '" + probe + "'; }, 100);"
         "setTimeout(() => post('still ' + location.href + ' ' + window.seen.join(',')), 1500);"
         "</script>";
}

TEST(LinuxShell, ServesItsSchemeAnswersIpcAndRefusesOtherOrigins) {
  Probe probe;
  // The process id in the application id keeps test processes that run at the same time apart.
  auto made = make_linux_shell({"com.corvanta.shelltest.t" + std::to_string(getpid()), "corvanta-test", "Corvanta", "0",
                                false, {"shell_linux_tests"}});
  ASSERT_TRUE(made.ok()) << made.error();
  AppShell& shell = *made.value();
  std::vector<std::string> messages;
  std::vector<std::string> requested;
  std::pair<int, int> shrunk{0, 0};
  ShellHandlers handlers;
  handlers.ready = [&] {
    WindowOptions options;
    options.label = "main";
    options.title = "Corvanta";
    options.url = "corvanta-test://localhost/index.html";
    options.width = 1280;
    options.height = 840;
    options.min_width = 860;
    options.min_height = 620;
    ASSERT_TRUE(shell.create_window(options).ok());
    // Watchdog: if `still` never arrives, the run ends after 30 seconds with code 3 and fails the
    // check for 0 instead of hanging. GLib takes a plain function pointer, so the lambda captures
    // nothing and receives the shell through `data`.
    g_timeout_add_seconds(30, +[](gpointer data) -> gboolean {
      static_cast<AppShell*>(data)->exit(3);
      return G_SOURCE_REMOVE;
    }, &shell);
  };
  handlers.scheme_request = [&](std::string_view path) {
    requested.emplace_back(path);
    SchemeResponse response;
    // Other paths get a response in which `found` is not set here; only the index page has
    // content.
    if (path != "/index.html") return response;
    std::string html = page(probe.port());
    response.found = true;
    response.body.assign(html.begin(), html.end());
    response.content_type = "text/html";
    return response;
  };
  handlers.ipc_message = [&](Window& window, std::string message, IpcReply reply) {
    messages.push_back(message);
    if (message.rfind("loaded", 0) == 0) {
      // Scripts from the host run in order, before the reply arrives.
      for (int i = 1; i <= 20; ++i) window.evaluate_script("window.seen.push(" + std::to_string(i) + ")");
      reply("pong");
      GList* toplevels = gtk_window_list_toplevels();
      // Asks for 100 by 100, below the 860 by 620 minimum set in `ready`, so the size read later
      // shows whether the minimum holds.
      for (GList* it = toplevels; it != nullptr; it = it->next) gtk_window_resize(GTK_WINDOW(it->data), 100, 100);
      g_list_free(toplevels);
    } else {
      reply("null");
    }
    // The page's last message. The size is read now and not right after the resize, because GTK
    // applies resizes later through its main loop. Unmapped toplevels are skipped so they cannot
    // overwrite the visible window's size. g_list_free releases the list only; the windows still
    // belong to GTK.
    if (message.rfind("still", 0) == 0) {
      GList* toplevels = gtk_window_list_toplevels();
      for (GList* it = toplevels; it != nullptr; it = it->next) {
        if (gtk_widget_get_mapped(GTK_WIDGET(it->data))) gtk_window_get_size(GTK_WINDOW(it->data), &shrunk.first, &shrunk.second);
      }
      g_list_free(toplevels);
      shell.exit(0);
    }
  };
  // With false, the shell.exit(0) above goes through and run returns its code.
  handlers.exit_requested = [](int) { return false; };
  EXPECT_EQ(shell.run(std::move(handlers)), 0);

  std::string seen;
  // Builds "1,2,...,20", the text that join(',') gives in the page only if all 20 scripts ran once
  // and in order.
  for (int i = 1; i <= 20; ++i) seen += (i > 1 ? "," : "") + std::to_string(i);
  // `opened` comes before `reply` because the page posts it without waiting for the answer to
  // `loaded`. The address in `still` is the original one, so the jump to the probe did not happen.
  EXPECT_EQ(messages, (std::vector<std::string>{"loaded corvanta-test://localhost/index.html", "opened true", "reply pong",
                                                "still corvanta-test://localhost/index.html " + seen}));
  EXPECT_EQ(probe.hits(), 0);
  EXPECT_GE(shrunk.first, 860);
  EXPECT_GE(shrunk.second, 620);
}

TEST(LinuxShell, TheHostWithoutADisplayCouldNotStart) {
  const char* argv[] = {CORVANTA_HOST, nullptr};
  // g_environ_unsetenv takes over the array and returns the one to use from then on, so the result
  // is reassigned each time and freed once. Both variables must go, as GTK could open a display
  // through either.
  gchar** env = g_environ_unsetenv(g_get_environ(), "DISPLAY");
  env = g_environ_unsetenv(env, "WAYLAND_DISPLAY");
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr,
                           &err, &status, &error));
  g_strfreev(env);
  std::string text = err != nullptr ? err : "";
  g_free(err);
  EXPECT_NE(text.find("Corvanta could not start: cannot open a display"), std::string::npos) << text;
  // `status` is a raw wait status, so it is unpacked first: exit code 1 arrives as 256 on Linux.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

}  // namespace
}  // namespace corvanta::platform
