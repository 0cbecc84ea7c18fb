/*
 * Runs the desktop app as a single-instance GTK application whose windows each hold one WebKit
 * view. The run method enters the main loop, the first command line triggers the ready handler,
 * and create_window then builds views that load pages through a custom URI scheme answered by the
 * host. Page messages pass from the injected bridge script to the message handler, and replies
 * return on the main context. Windows live in a map by label and leave it when GTK destroys them;
 * when the last one goes, an exit is requested. Except for IPC answers, everything is meant for
 * the GTK thread.
 */
#include "platform/linux/shell_linux.h"

#include <map>
#include <utility>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

namespace corvanta::platform {
namespace {

// The bridge script and the "::ipc" signal detail in create_window spell this name out, so the
// three must change together.
constexpr const char* kIpcHandler = "ipc";
// The handler and the script must be registered under the same world, or the script would not find
// the handler.
constexpr const char* kBridgeWorld = "corvanta-bridge";

// The IPC handler lives in a script world of its own, which only this script sees, and the script
// is injected into the top frame only: pages reach the host through DOM events on the main frame's
// window, and frames cannot reach it at all. "corvanta:ipc-probe" is answered at once with
// "corvanta:ipc-present"; "corvanta:ipc" carries {id, text} and is answered by "corvanta:ipc-reply"
// with {id, reply}.
std::string bridge_script(const std::string& scheme) {
  // The check runs before the handler is looked up: with the scheme "app" it compares the page's
  // protocol with "app:". Calls and replies travel as JSON text, and the id pairs them, so a call
  // with id 7 gets a reply with id 7 even if others finish first. Text that does not parse is
  // dropped without a reply, while a rejected message comes back as an object with an err field.
  return R"js((() => {
  if (location.protocol !== ")js" + scheme + R"js(:" || window.top !== window) return;
  const handler = window.webkit.messageHandlers.ipc;
  const answer = (type, detail) => window.dispatchEvent(new CustomEvent(type, { detail }));
  window.addEventListener("corvanta:ipc-probe", () => answer("corvanta:ipc-present", ""));
  window.addEventListener("corvanta:ipc", (event) => {
    let call;
    try {
      call = JSON.parse(event.detail);
    } catch {
      return;
    }
    const reply = (text) => answer("corvanta:ipc-reply", JSON.stringify({ id: call.id, reply: text }));
    handler.postMessage(String(call.text)).then(reply, (error) => reply(JSON.stringify({ err: String(error) })));
  });
})();)js";
}

class LinuxShell;

// Keeps plain pointers to widgets that GTK owns. They stay usable because on_destroy removes this
// record when the window is destroyed.
class LinuxWindow final : public Window {
 public:
  LinuxWindow(LinuxShell& shell, std::string label, std::string url, GtkWidget* window, WebKitWebView* view)
      : shell_(shell), label_(std::move(label)), url_(std::move(url)), window_(window), view_(view) {}

  const std::string& label() const override { return label_; }
  // Behaves like the close button: it raises delete-event, so the close_requested handler can keep
  // the window open. The destroy method skips that question.
  void request_close() override { gtk_window_close(GTK_WINDOW(window_)); }
  void destroy() override { gtk_widget_destroy(window_); }
  void unminimize() override { gtk_window_deiconify(GTK_WINDOW(window_)); }
  void show() override { gtk_widget_show(window_); }
  void focus() override { gtk_window_present(GTK_WINDOW(window_)); }
  // Runs without a callback, so neither the script's result nor its errors come back. The explicit
  // length spares WebKit a search for the terminator.
  void evaluate_script(const std::string& script) override {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  GObject* native_handle() override { return G_OBJECT(window_); }

  LinuxShell& shell() { return shell_; }
  GtkWidget* widget() { return window_; }
  WebKitWebView* view() { return view_; }
  // The address given at creation, not the current one; a crashed page is reloaded from it.
  const std::string& start_url() const { return url_; }

 private:
  LinuxShell& shell_;
  std::string label_;
  std::string url_;
  GtkWidget* window_;
  WebKitWebView* view_;
};

// An answer to one script message, deliverable once from any thread.
struct PendingReply {
  // Both are owned references, dropped together with the struct on delivery, which is why an
  // answer may be used just once.
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

class LinuxShell final : public AppShell {
 public:
  explicit LinuxShell(LinuxShellOptions options) : options_(std::move(options)) {}

  ~LinuxShell() override {
    if (web_context_ != nullptr) g_object_unref(web_context_);
    if (app_ != nullptr) g_object_unref(app_);
  }

  // With the command-line flag, GTK sends both the first launch and later launches of the same app
  // id to on_command_line in the first process.
  int run(ShellHandlers handlers) override {
    handlers_ = std::move(handlers);
    app_ = gtk_application_new(options_.app_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
    g_signal_connect(app_, "command-line", G_CALLBACK(on_command_line), this);
    // The end of the desktop session takes the same path as a signal, so the exit_requested
    // handler is consulted in both cases.
    g_signal_connect(app_, "query-end", G_CALLBACK(+[](GtkApplication*, gpointer self) {
                       static_cast<LinuxShell*>(self)->request_exit(0);
                     }),
                     this);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      // GLib calls this from the main loop and not inside the signal handler, so ordinary code may
      // run here. Continuing keeps the source installed, so a second signal still works if the
      // first exit was held back.
      g_unix_signal_add(signal, +[](gpointer self) -> gboolean {
        static_cast<LinuxShell*>(self)->request_exit(0);
        return G_SOURCE_CONTINUE;
      }, this);
    }
    // The pointers refer to the strings in options_.args, which must stay unchanged while the
    // application runs.
    std::vector<char*> argv;
    for (std::string& arg : options_.args) argv.push_back(arg.data());
    int status = g_application_run(G_APPLICATION(app_), static_cast<int>(argv.size()), argv.data());
    // A code passed to exit wins over GTK's own status: after exit(3) the result is 3.
    return exited_ ? exit_code_ : status;
  }

  Result<Window*, std::string> create_window(const WindowOptions& options) override {
    // The label is the map key. Without this check emplace would drop the new record while the
    // signal handlers still pointed at it.
    if (windows_.contains(options.label)) return Err{"a window labelled `" + options.label + "` already exists"};
    WebKitWebContext* context = web_context();
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, kIpcHandler, kBridgeWorld)) {
      g_object_unref(content);
      return Err{std::string("cannot register the IPC handler")};
    }
    // Injection at document start puts the listeners in place before the page's own scripts can
    // probe for them. The two null lists mean no URL filter, so the script checks the scheme
    // itself.
    WebKitUserScript* bridge = webkit_user_script_new_for_world(
        bridge_script(options_.scheme).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // Without autoplay WebKitGTK refuses a spoken welcome's play() and never resumes an AudioContext outside a gesture.
    WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              content, "settings", settings, "website-policies", policies,
                                              "is-controlled-by-automation", options_.automation ? TRUE : FALSE,
                                              nullptr));
    g_object_unref(policies);
    g_object_unref(settings);
    // The view now holds its own references, which also keeps content valid for the signal
    // connection further down.
    g_object_unref(content);
    if (view == nullptr) return Err{std::string("cannot create the web view")};

    // Scales the 0 to 255 channels to GTK's 0 to 1 range; 51 becomes 0.2.
    GdkRGBA background{options.background[0] / 255.0, options.background[1] / 255.0, options.background[2] / 255.0,
                       options.background[3] / 255.0};
    webkit_web_view_set_background_color(view, &background);

    GtkWidget* window = gtk_application_window_new(app_);
    gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
    GdkGeometry hints{};
    hints.min_width = options.min_width;
    hints.min_height = options.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    if (options.centered) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    // The pixbuf trusts the given dimensions, so the buffer must hold exactly four bytes per
    // pixel: a size of 32 needs 4096 bytes in rows of 128. Otherwise the window simply gets no
    // icon. g_bytes_new copies the pixels, so options need not outlive the call.
    if (options.icon_size > 0 && options.icon_rgba.size() == static_cast<std::size_t>(options.icon_size * options.icon_size * 4)) {
      GBytes* pixels = g_bytes_new(options.icon_rgba.data(), options.icon_rgba.size());
      GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, options.icon_size, options.icon_size,
                                                  options.icon_size * 4);
      gtk_window_set_icon(GTK_WINDOW(window), icon);
      g_object_unref(icon);
      g_bytes_unref(pixels);
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    // The web view registers itself as a drop target, and this removes that.
    if (!options.drag_drop) gtk_drag_dest_unset(GTK_WIDGET(view));

    // The record must exist before the signals are connected, since they receive its address.
    // Moving the unique_ptr into the map does not move the window object, so raw stays valid until
    // on_destroy.
    auto record = std::make_unique<LinuxWindow>(*this, options.label, options.url, window, view);
    LinuxWindow* raw = record.get();
    windows_.emplace(options.label, std::move(record));

    g_signal_connect(content, "script-message-with-reply-received::ipc", G_CALLBACK(on_script_message), raw);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    // Returning null refuses windows that a page tries to open.
    g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                       return nullptr;
                     }),
                     nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    // A page that closes itself destroys the window directly, so close_requested is not asked.
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer window) {
                       gtk_widget_destroy(GTK_WIDGET(window));
                     }),
                     window);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), raw);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), raw);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), raw);

    gtk_widget_show_all(window);
    // Loading comes last so that the first navigation already passes through on_decide_policy and
    // the first message finds its handler.
    webkit_web_view_load_uri(view, options.url.c_str());
    return static_cast<Window*>(raw);
  }

  Window* find_window(std::string_view label) override {
    // The map's transparent comparator allows a lookup by string_view without building a string.
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  }

  void request_exit(int code) override {
    if (exited_) return;
    // A handler that returns true holds the exit back; without a handler the exit goes ahead.
    bool held = handlers_.exit_requested && handlers_.exit_requested(code);
    if (!held) exit(code);
  }

  void exit(int code) override {
    if (exited_) return;
    // Set before quitting, so that callbacks fired during teardown neither reach the handlers nor
    // ask for another exit. It also makes the first exit code final.
    exited_ = true;
    exit_code_ = code;
    // Balances the hold taken at startup. Clearing the flag ensures it is released at most once.
    if (held_) {
      held_ = false;
      g_application_release(G_APPLICATION(app_));
    }
    g_application_quit(G_APPLICATION(app_));
  }

  GMainContext* main_context() override { return g_main_context_default(); }

 private:
  bool is_app_origin(const char* uri) const {
    if (uri == nullptr) return false;
    // The slash after the host belongs to the prefix, so a host that merely begins with
    // "localhost" does not match. The comparison is case-sensitive.
    std::string origin = options_.scheme + "://localhost/";
    return std::string_view(uri).starts_with(origin);
  }

  // Created on first use and shared by the windows, because the scheme must be registered just
  // once per context.
  WebKitWebContext* web_context() {
    if (web_context_ != nullptr) return web_context_;
    web_context_ = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(web_context_, options_.scheme.c_str(), on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    // Marked secure, the app's pages are not treated as insecure content; marked CORS-enabled, the
    // scheme can take part in cross-origin requests.
    webkit_security_manager_register_uri_scheme_as_secure(security, options_.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, options_.scheme.c_str());
    if (options_.automation) {
      webkit_web_context_set_automation_allowed(web_context_, TRUE);
      g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
    }
    return web_context_;
  }

  static int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer data) {
    auto* self = static_cast<LinuxShell*>(data);
    // A later launch of the app is forwarded here: its arguments and working directory go to the
    // second_instance handler. The strings are copied before the array is freed, and the returned
    // 0 becomes the exit status of that launch.
    if (g_application_command_line_get_is_remote(line)) {
      int argc = 0;
      gchar** argv = g_application_command_line_get_arguments(line, &argc);
      std::vector<std::string> args(argv, argv + argc);
      g_strfreev(argv);
      const gchar* cwd = g_application_command_line_get_cwd(line);
      if (self->handlers_.second_instance) self->handlers_.second_instance(std::move(args), cwd != nullptr ? cwd : "");
      return 0;
    }
    if (!self->started_) {
      self->started_ = true;
      self->held_ = true;
      // The hold keeps the main loop running even while no window exists. It is taken before ready
      // so that the handler is free to open its windows later.
      g_application_hold(G_APPLICATION(self->app_));
      if (self->handlers_.ready) self->handlers_.ready();
    }
    return 0;
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<LinuxShell*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    SchemeResponse response;
    if (self->is_app_origin(uri) && self->handlers_.scheme_request) {
      // The handler is given just the path part of the address.
      response = self->handlers_.scheme_request(webkit_uri_scheme_request_get_path(request));
    }
    // A response not marked found, including the untouched one for a foreign address, fails the
    // load instead of producing a page with an error status.
    if (!response.found) {
      GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri);
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    gsize size = response.body.size();
    // Copies the body, so the stream can be read after this function has returned and response is
    // gone.
    GBytes* bytes = g_bytes_new(response.body.data(), size);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(answer, 200, "OK");
    webkit_uri_scheme_response_set_content_type(answer, response.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", response.content_type.c_str());
    for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    // The answer takes ownership of headers, so they are not freed here.
    webkit_uri_scheme_response_set_http_headers(answer, headers);
    webkit_uri_scheme_request_finish_with_response(request, answer);
    g_object_unref(answer);
  }

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data) {
    auto* window = static_cast<LinuxWindow*>(data);
    LinuxShell& self = window->shell();
    // WebKit's objects are borrowed for this call, and the reply may come much later, so both are
    // referenced here and released on delivery.
    auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                     JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
    IpcReply answer = [pending](std::string text) {
      auto* call = new std::pair<PendingReply*, std::string>(pending, std::move(text));
      // The null context is the default one, which moves the WebKit and JavaScript calls to the
      // main thread. If the answer is given on the thread that already owns it, the reply is
      // delivered before the call returns.
      g_main_context_invoke(nullptr, +[](gpointer data) -> gboolean {
        auto* call = static_cast<std::pair<PendingReply*, std::string>*>(data);
        JSCValue* result = jsc_value_new_string(call->first->context, call->second.c_str());
        webkit_script_message_reply_return_value(call->first->reply, result);
        g_object_unref(result);
        webkit_script_message_reply_unref(call->first->reply);
        g_object_unref(call->first->context);
        delete call->first;
        delete call;
        return G_SOURCE_REMOVE;
      }, call);
    };
    // Only the app's own pages may talk to the host.
    if (!self.is_app_origin(webkit_web_view_get_uri(window->view())) || !jsc_value_is_string(value) ||
        !self.handlers_.ipc_message) {
      // A refused message still gets an answer, so the promise in the bridge script settles and
      // the page does not wait forever.
      answer(R"({"err":"IPC refused"})");
      return TRUE;
    }
    gchar* text = jsc_value_to_string(value);
    std::string message = text != nullptr ? text : "";
    g_free(text);
    self.handlers_.ipc_message(*window, std::move(message), std::move(answer));
    // TRUE tells WebKit that a reply will be supplied, now or later.
    return TRUE;
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    auto* self = static_cast<LinuxShell*>(data);
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // Addresses outside the app are dropped, not handed to a browser. A null address counts as
        // outside.
        if (self->is_app_origin(uri)) {
          webkit_policy_decision_use(decision);
        } else {
          webkit_policy_decision_ignore(decision);
        }
        return TRUE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(decision);
        return TRUE;
      // Other decisions, such as those about responses, are left to WebKit's default handling.
      default:
        return FALSE;
    }
  }

  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    // Removing an item changes the menu's own list, so the loop walks a copy. The copy shares the
    // items, and so just its nodes are freed afterwards.
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* it = items; it != nullptr; it = it->next) {
      auto* item = static_cast<WebKitContextMenuItem*>(it->data);
      switch (webkit_context_menu_item_get_stock_action(item)) {
        case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
        case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
        case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
        case WEBKIT_CONTEXT_MENU_ACTION_STOP:
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
          webkit_context_menu_remove(menu, item);
          break;
        default:
          break;
      }
    }
    g_list_free(items);
    // FALSE lets the menu appear with the items that remain.
    return FALSE;
  }

  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<LinuxWindow*>(data);
    LinuxShell& self = window->shell();
    bool keep = self.handlers_.close_requested && self.handlers_.close_requested(*window);
    // TRUE stops GTK's default reaction to delete-event, which would destroy the window.
    return keep ? TRUE : FALSE;
  }

  // The page is gone with its process: its handlers are told, then the start page loads afresh.
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
    auto* window = static_cast<LinuxWindow*>(data);
    LinuxShell& self = window->shell();
    // During exit a lost page process needs no report and no new page.
    if (self.exited_) return;
    if (self.handlers_.page_ended) self.handlers_.page_ended(window->label());
    webkit_web_view_load_uri(view, window->start_url().c_str());
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* window = static_cast<LinuxWindow*>(data);
    LinuxShell& self = window->shell();
    std::string label = window->label();
    auto it = self.windows_.find(label);
    if (it == self.windows_.end()) return;
    // The record leaves the map before the handler runs, so find_window no longer returns this
    // window, yet it lives until the function ends. The map is checked after the handler, so a
    // window opened in window_destroyed keeps the app running.
    std::unique_ptr<LinuxWindow> gone = std::move(it->second);
    self.windows_.erase(it);
    if (self.exited_) return;
    if (self.handlers_.window_destroyed) self.handlers_.window_destroyed(label);
    if (self.windows_.empty()) self.request_exit(0);
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<LinuxShell*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->options_.product_name.c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                       auto* shell = static_cast<LinuxShell*>(data);
                       // Automation gets the existing view of the window labelled "main" instead
                       // of a new one, or null if that window is not open. WebKit expects a view
                       // built with is-controlled-by-automation, which create_window sets from the
                       // same option.
                       auto it = shell->windows_.find("main");
                       return it == shell->windows_.end() ? nullptr : it->second->view();
                     }),
                     self);
  }

  LinuxShellOptions options_;
  ShellHandlers handlers_;
  // Null until run creates it, so create_window has to wait for the ready handler. The destructor
  // allows for both pointers being null.
  GtkApplication* app_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  std::map<std::string, std::unique_ptr<LinuxWindow>, std::less<>> windows_;
  // The flag is set once and not reset, so ready runs a single time however many command lines
  // arrive.
  bool started_ = false;
  bool held_ = false;
  bool exited_ = false;
  int exit_code_ = 0;
};

}  // namespace

Result<std::unique_ptr<AppShell>, std::string> make_linux_shell(LinuxShellOptions options) {
  // This must succeed before any widget is created. Unlike gtk_init, the checking form returns
  // FALSE without a display instead of ending the process, so the caller gets an error.
  if (!gtk_init_check(nullptr, nullptr)) return Err{std::string("cannot open a display")};
  return std::unique_ptr<AppShell>(new LinuxShell(std::move(options)));
}

}  // namespace corvanta::platform
