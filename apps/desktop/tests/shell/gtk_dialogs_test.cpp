/*
 * Opens the real GTK dialogs on a display and plays the user's part from code. Each test asks for
 * a dialog, finds it among the top-level windows, inspects its widgets, sends a response and waits
 * for the callback. The properties checked are those a user would notice: texts shown literally,
 * button labels, file filters and the overwrite question. The answers are checked last, including
 * what a cancelled or closed dialog reports.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/linux/desktop.h"
#include "support/required.h"
#include "temp_dir.h"
#include "wait.h"

namespace corvanta::platform {
namespace {

using shell::testing::TempDir;
using shell::testing::wait_until;

class GtkDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps GTK from using the desktop portal, whose dialogs belong to another process and would
    // not be in this one's window list. It is set before GTK starts.
    g_setenv("GTK_USE_PORTAL", "0", TRUE);
    if (!gtk_init_check(nullptr, nullptr)) CORVANTA_REQUIRE_COMPONENT("no display (run under xvfb-run)");
    parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  }
  void TearDown() override {
    // TearDown runs even when SetUp stops early, and then there is no window to destroy.
    if (parent != nullptr) gtk_widget_destroy(parent);
  }

  // The one visible top-level dialog of the given type other than the parent window.
  GtkWidget* shown_dialog(GType type) {
    GtkWidget* found = nullptr;
    // The dialog may appear only after the main loop has run, so the window list is fetched afresh
    // in each round.
    wait_until([&] {
      GList* toplevels = gtk_window_list_toplevels();
      for (GList* item = toplevels; item != nullptr; item = item->next) {
        GtkWidget* widget = GTK_WIDGET(item->data);
        // The parent is a plain window and so fails the type check for the dialog types asked for
        // here. If several dialogs matched, the last one in the list would be returned.
        if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type) && gtk_widget_get_visible(widget)) found = widget;
      }
      // Frees only the list; the windows still belong to GTK.
      g_list_free(toplevels);
      return found != nullptr;
    });
    return found;
  }

  std::vector<std::string> button_labels(GtkWidget* dialog) {
    std::vector<std::string> labels;
    GList* buttons = gtk_container_get_children(
        GTK_CONTAINER(gtk_dialog_get_action_area(GTK_DIALOG(dialog))));
    for (GList* item = buttons; item != nullptr; item = item->next) {
      GtkButton* button = GTK_BUTTON(item->data);
      // With underlines on, GTK would take the underscore in a label as a shortcut marker and hide
      // it.
      EXPECT_FALSE(gtk_button_get_use_underline(button));
      labels.emplace_back(gtk_button_get_label(button));
    }
    g_list_free(buttons);
    return labels;
  }

  std::shared_ptr<Dialogs> dialogs = make_gtk_dialogs();
  GtkWidget* parent = nullptr;
};

TEST_F(GtkDialogsTest, ConfirmShowsPlainTextsAndMapsTheButtons) {
  struct Case {
    std::optional<std::string> cancel;
    GtkResponseType response;
    bool accepted;
    std::vector<std::string> buttons;
  };
  // Without a cancel text there is a single button. With one, cancel comes first, and closing the
  // window counts as a refusal just as the cancel button does.
  const Case cases[] = {
      {std::nullopt, GTK_RESPONSE_ACCEPT, true, {"_Go %s"}},
      {"Stay <i>", GTK_RESPONSE_ACCEPT, true, {"Stay <i>", "_Go %s"}},
      {"Stay <i>", GTK_RESPONSE_CANCEL, false, {"Stay <i>", "_Go %s"}},
      {"Stay <i>", GTK_RESPONSE_DELETE_EVENT, false, {"Stay <i>", "_Go %s"}},
  };
  for (const Case& c : cases) {
    std::optional<bool> answer;
    // The texts hold markup and printf directives so that any use of them as markup or as a format
    // string would change what the dialog shows.
    dialogs->confirm(WindowRef(G_OBJECT(parent)),
                     {"<b>Leave</b> %s %n", "50% & <done>", "_Go %s", c.cancel},
                     [&](bool accepted) { answer = accepted; });
    GtkWidget* dialog = shown_dialog(GTK_TYPE_MESSAGE_DIALOG);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(parent));
    gchar* text = nullptr;
    gchar* secondary = nullptr;
    // Both flags start as TRUE, so the checks below pass only if the dialog itself reports FALSE.
    gboolean markup = TRUE;
    gboolean secondary_markup = TRUE;
    g_object_get(dialog, "text", &text, "secondary-text", &secondary, "use-markup", &markup,
                 "secondary-use-markup", &secondary_markup, nullptr);
    EXPECT_STREQ(text, "<b>Leave</b> %s %n");
    EXPECT_STREQ(secondary, "50% & <done>");
    EXPECT_FALSE(markup);
    EXPECT_FALSE(secondary_markup);
    // g_object_get hands out copies of string properties, which the caller must free.
    g_free(text);
    g_free(secondary);
    EXPECT_EQ(button_labels(dialog), c.buttons);
    gtk_dialog_response(GTK_DIALOG(dialog), c.response);
    ASSERT_TRUE(wait_until([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, c.accepted);
  }
}

TEST_F(GtkDialogsTest, SaveChooserFiltersInAnyCaseAndConfirmsOverwrite) {
  TempDir dir;
  // The outer optional says whether the callback has run, and the inner one whether a path was
  // chosen.
  std::optional<std::optional<std::filesystem::path>> chosen;
  dialogs->choose_save_path(WindowRef(G_OBJECT(parent)), {"Corvanta.ics", {"Corvanta", {"ics"}}},
                            [&](auto path) { chosen = std::move(path); });
  GtkWidget* dialog = shown_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG);
  ASSERT_NE(dialog, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(chooser));
  gchar* name = gtk_file_chooser_get_current_name(chooser);
  EXPECT_STREQ(name, "Corvanta.ics");
  g_free(name);
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  ASSERT_EQ(g_slist_length(filters), 1u);
  GtkFileFilter* filter = GTK_FILE_FILTER(filters->data);
  // Only the list is freed. The filter belongs to the chooser and stays usable while the dialog is
  // open.
  g_slist_free(filters);
  EXPECT_STREQ(gtk_file_filter_get_name(filter), "Corvanta");
  // Only the display name is supplied, so a filter that relied on something else, such as the MIME
  // type, would match nothing.
  auto passes = [&](const char* file) {
    GtkFileFilterInfo info{};
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = file;
    return gtk_file_filter_filter(filter, &info);
  };
  EXPECT_TRUE(passes("plan.ics"));
  EXPECT_TRUE(passes("PLAN.Ics"));
  // One letter too many must fail, so the pattern has to be anchored at the end of the name.
  EXPECT_FALSE(passes("plan.icsx"));
  EXPECT_FALSE(passes("plan.txt"));

  gtk_file_chooser_set_current_folder(chooser, dir.path().c_str());
  gtk_file_chooser_set_current_name(chooser, "Plan.ics");
  // The chooser changes folder asynchronously. Accepting before it has arrived could give a path
  // in another folder, so the response waits until the chooser reports the new one.
  wait_until([&] {
    gchar* folder = gtk_file_chooser_get_current_folder(chooser);
    const bool there = folder != nullptr && dir.path() == folder;
    g_free(folder);
    return there;
  });
  // Plan.ics does not exist in the new directory, so no overwrite question comes between this
  // response and the answer.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(wait_until([&] { return chosen.has_value(); }));
  EXPECT_EQ(*chosen, dir / "Plan.ics");
}

TEST_F(GtkDialogsTest, OpenChooserListsTheFilterAndReportsDismissal) {
  std::optional<std::optional<std::filesystem::path>> chosen;
  dialogs->choose_open_path(WindowRef(G_OBJECT(parent)), {{"Corvanta", {"fit", "zwo"}}},
                            [&](auto path) { chosen = std::move(path); });
  GtkWidget* dialog = shown_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG);
  ASSERT_NE(dialog, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_OPEN);
  EXPECT_FALSE(gtk_file_chooser_get_select_multiple(chooser));
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  ASSERT_EQ(g_slist_length(filters), 1u);
  GtkFileFilterInfo info{};
  info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
  // Matches the second extension of the filter, in upper case, which shows that the whole list is
  // used.
  info.display_name = "Hill.ZWO";
  EXPECT_TRUE(gtk_file_filter_filter(GTK_FILE_FILTER(filters->data), &info));
  g_slist_free(filters);
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(wait_until([&] { return chosen.has_value(); }));
  // Dismissal must still run the callback: the outer optional is filled and the inner one is
  // empty.
  EXPECT_EQ(*chosen, std::nullopt);
}

}  // namespace
}  // namespace corvanta::platform
