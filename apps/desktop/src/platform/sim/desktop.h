#pragma once

#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/keep_awake.h"
#include "platform/privacy_panes.h"
#include "platform/url_launcher.h"

namespace corvanta::platform {

// Simulated backends: they record every call and answer from a script, always later from the
// calling thread's default GMainContext, as the real ones do.

// Dialogs answer with the scripted answers in order; with none left, an open dialog answers the
// open file and a save dialog its default name in the save directory, when those are set; any
// other dialog is dismissed.
class SimDialogs final : public Dialogs {
 public:
  void answer_opens_with(std::filesystem::path file);
  void script_confirm(bool accepted);
  void script_path(std::optional<std::filesystem::path> chosen);
  void answer_saves_in(std::filesystem::path directory);

  std::vector<ConfirmRequest> confirms() const;
  std::vector<SaveRequest> saves() const;
  std::vector<OpenRequest> opens() const;

  void confirm(const WindowRef& parent, const ConfirmRequest& request, std::function<void(bool)> done) override;
  void choose_save_path(const WindowRef& parent, const SaveRequest& request,
                        std::function<void(std::optional<std::filesystem::path>)> done) override;
  void choose_open_path(const WindowRef& parent, const OpenRequest& request,
                        std::function<void(std::optional<std::filesystem::path>)> done) override;

 private:
  std::optional<std::filesystem::path> next_path();
  std::optional<std::filesystem::path> open_file_;
  mutable std::mutex mutex_;
  std::deque<bool> confirm_answers_;
  std::deque<std::optional<std::filesystem::path>> path_answers_;
  std::optional<std::filesystem::path> save_directory_;
  std::vector<ConfirmRequest> confirms_;
  std::vector<SaveRequest> saves_;
  std::vector<OpenRequest> opens_;
};

// Launches succeed unless set to fail.
class SimUrlLauncher final : public UrlLauncher {
 public:
  void set_launch_result(bool launched);
  std::vector<std::string> opened() const;
  void open(const std::string& url, std::function<void(bool)> done) override;

 private:
  mutable std::mutex mutex_;
  bool launched_ = true;
  std::vector<std::string> opened_;
};

class SimPrivacyPanes final : public PrivacyPanes {
 public:
  void set_open_result(bool opened);
  std::vector<PrivacyDevice> opened() const;
  void open(PrivacyDevice device, std::function<void(bool)> done) override;

 private:
  mutable std::mutex mutex_;
  bool result_ = true;
  std::vector<PrivacyDevice> opened_;
};

// Grants every assertion except the kinds set to be refused.
class SimPowerAssertions final : public PowerAssertions {
 public:
  struct Created {
    PowerAssertion kind;
    PowerAssertionRequest request;
    PowerAssertionId id;
  };

  void refuse(PowerAssertion kind);
  std::vector<Created> created() const;
  std::vector<PowerAssertionId> released() const;
  // Assertions created and not yet released.
  std::vector<PowerAssertion> held() const;

  void create(PowerAssertion kind, const PowerAssertionRequest& request,
              std::function<void(std::optional<PowerAssertionId>)> done) override;
  void release(PowerAssertionId id) override;

 private:
  mutable std::mutex mutex_;
  std::set<PowerAssertion> refused_;
  std::vector<Created> created_;
  std::vector<PowerAssertionId> released_;
  PowerAssertionId next_id_ = 1;
};

}  // namespace corvanta::platform
