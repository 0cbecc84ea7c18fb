/*
 * Shows GTK message boxes and native file choosers and delivers the user's answer later through a
 * callback. Each method builds its dialog, attaches it to the caller's window if there is one,
 * shows it and returns without waiting. The response handler then takes the heap-allocated
 * callback back, destroys the dialog and calls done last, so done may open another dialog. Both
 * file choosers share the filter builder and the response handling.
 */
#include <string>
#include <utility>

#include <gtk/gtk.h>

#include "platform/linux/desktop.h"

namespace corvanta::platform {

namespace {

// A glob that matches "*.<extension>" in any letter case ("*.[fF][iI][tT]").
std::string any_case_pattern(const std::string& extension) {
  // For "7z" the result is "*.7[zZ]": the digit is copied and the letter becomes a two-character
  // set.
  std::string pattern = "*.";
  for (char c : extension) {
    const char lower = g_ascii_tolower(c);
    const char upper = g_ascii_toupper(c);
    // Equal forms mean the byte is not an ASCII letter. Accented letters fall in this case too, so
    // they match only as written.
    if (lower == upper) {
      pattern.push_back(c);
    } else {
      pattern += {'[', lower, upper, ']'};
    }
  }
  return pattern;
}

// The filter starts with a floating reference, which gtk_file_chooser_add_filter takes over, so
// callers do not unref it.
GtkFileFilter* make_filter(const FileFilter& spec) {
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, spec.name.c_str());
  for (const std::string& extension : spec.extensions) {
    gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
  }
  return filter;
}

// Adds a button whose label is shown as given: no mnemonic underscores.
void add_plain_button(GtkDialog* dialog, const std::string& label, GtkResponseType response) {
  // GTK creates dialog buttons with mnemonics on, which would swallow the underscore in a label
  // such as "my_file".
  GtkWidget* button = gtk_dialog_add_button(dialog, label.c_str(), response);
  gtk_button_set_use_underline(GTK_BUTTON(button), FALSE);
}

// The caller's GtkWindow as a new reference, or nullptr.
GtkWindow* parent_window(const WindowRef& parent) {
  // An object that is not a GtkWindow is released and treated as no parent. In the other case the
  // caller must unref the result.
  GObject* object = parent.acquire();
  if (object != nullptr && !GTK_IS_WINDOW(object)) {
    g_object_unref(object);
    return nullptr;
  }
  return reinterpret_cast<GtkWindow*>(object);
}

using PathDone = std::function<void(std::optional<std::filesystem::path>)>;

// Takes over the caller's reference to the chooser. A native dialog is no widget, so destroying it
// does not free it, and the handler also drops that reference.
void run_chooser(GtkFileChooserNative* chooser, PathDone done) {
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     std::unique_ptr<PathDone> done(static_cast<PathDone*>(data));
                     std::optional<std::filesystem::path> chosen;
                     // Cancelling or closing leaves chosen empty, and so does an accepted file
                     // that has no local path, for which GTK returns null.
                     if (response == GTK_RESPONSE_ACCEPT) {
                       gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
                       if (path != nullptr) chosen = std::filesystem::path(path);
                       g_free(path);
                     }
                     gtk_native_dialog_destroy(dialog);
                     g_object_unref(dialog);
                     (*done)(std::move(chosen));
                   }),
                   new PathDone(std::move(done)));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

class GtkDialogs final : public Dialogs {
 public:
  void confirm(const WindowRef& parent, const ConfirmRequest& request, std::function<void(bool)> done) override {
    GtkWindow* window = parent_window(parent);
    // Markup is off for both texts, so characters such as "&" or "<" in a title or message appear
    // literally.
    GtkWidget* dialog = GTK_WIDGET(g_object_new(
        GTK_TYPE_MESSAGE_DIALOG, "message-type", GTK_MESSAGE_INFO, "buttons", GTK_BUTTONS_NONE, "text",
        request.title.c_str(), "use-markup", FALSE, "secondary-text", request.message.c_str(),
        "secondary-use-markup", FALSE, "modal", TRUE, "destroy-with-parent", TRUE, nullptr));
    if (window != nullptr) {
      gtk_window_set_transient_for(GTK_WINDOW(dialog), window);
      g_object_unref(window);
    }
    // Without a cancel label the box has just the accept button. Closing the window still yields
    // another response code, which counts as false.
    if (request.cancel) add_plain_button(GTK_DIALOG(dialog), *request.cancel, GTK_RESPONSE_CANCEL);
    add_plain_button(GTK_DIALOG(dialog), request.accept, GTK_RESPONSE_ACCEPT);
    // Pressing Enter accepts.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    using Done = std::function<void(bool)>;
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
                       std::unique_ptr<Done> done(static_cast<Done*>(data));
                       gtk_widget_destroy(GTK_WIDGET(self));
                       (*done)(response == GTK_RESPONSE_ACCEPT);
                     }),
                     new Done(std::move(done)));
    gtk_widget_show(dialog);
  }

  void choose_save_path(const WindowRef& parent, const SaveRequest& request, PathDone done) override {
    GtkWindow* window = parent_window(parent);
    // The null title and button labels leave GTK's own defaults in place.
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        nullptr, window, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    if (window != nullptr) g_object_unref(window);
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    // The chooser asks about replacing an existing file itself, before it reports acceptance.
    gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
    gtk_file_chooser_set_current_name(files, request.default_name.c_str());
    gtk_file_chooser_add_filter(files, make_filter(request.filter));
    run_chooser(chooser, std::move(done));
  }

  void choose_open_path(const WindowRef& parent, const OpenRequest& request, PathDone done) override {
    GtkWindow* window = parent_window(parent);
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        nullptr, window, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    if (window != nullptr) g_object_unref(window);
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    // The callback carries a single path, so multiple selection stays off.
    gtk_file_chooser_set_select_multiple(files, FALSE);
    gtk_file_chooser_add_filter(files, make_filter(request.filter));
    run_chooser(chooser, std::move(done));
  }
};

}  // namespace

std::shared_ptr<Dialogs> make_gtk_dialogs() { return std::make_shared<GtkDialogs>(); }

}  // namespace corvanta::platform
