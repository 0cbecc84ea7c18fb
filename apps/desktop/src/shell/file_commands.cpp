/*
 * Runs the commands that save to or import from a file the user picks. The save commands share
 * save_file_dialog, which shows the dialog on the main context and writes in a blocking task.
 * Content is checked before that dialog opens; save_fit first has to read its bytes from the
 * store, so it does this in a blocking task of its own. Import goes straight to its dialog and
 * leaves the checks to import_training_file. One resolver travels along each chain and is settled
 * by the step that ends it.
 */
#include <memory>
#include <utility>

#include "shell/commands.h"
#include "shell/file_io.h"
#include "shell/file_rules.h"
#include "store/request.h"

namespace corvanta::shell {

namespace {

constexpr const char* kFilterName = "Corvanta";

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Shows the save dialog with one "Corvanta" filter for `extension` and writes `bytes` to the chosen
// file off the main thread. Answers null, or "cancelled" (dismissed), "invalid" (the chosen name
// lacks the extension; nothing written) or "storage" (the write failed).
void save_file_dialog(const Desktop& desktop, platform::WindowRef window, std::string default_name,
                      std::string extension, Bytes bytes, Resolver resolver) {
  auto shared = std::make_shared<Resolver>(std::move(resolver));
  // Shared so that copying the callbacks copies a pointer and not the content, which for a backup
  // can reach tens of megabytes.
  auto payload = std::make_shared<const Bytes>(std::move(bytes));
  platform::SaveRequest request{std::move(default_name), {kFilterName, {extension}}};
  invoke_on(desktop.main, [dialogs = desktop.dialogs, runtime = desktop.runtime, window = std::move(window),
                           request = std::move(request), extension = std::move(extension), payload, shared] {
    dialogs->choose_save_path(window, request, [runtime, extension, payload, shared](auto chosen) {
      if (!chosen) {
        shared->reject(CommandError::cancelled);
        return;
      }
      // The name is checked after the choice and before any write: for "fit", "ride.FIT" passes,
      // while "ride" and "ride.fit.txt" are refused.
      if (!extension_matches(file_name_of(*chosen), extension)) {
        shared->reject(CommandError::invalid);
        return;
      }
      shared->set_fallback(CommandError::storage);
      runtime->spawn_blocking([target = *chosen, payload, shared] {
        // An exception must not end the task without an answer, so it becomes the same storage
        // error as a failed write.
        try {
          const auto written = write_file_replacing(target, *payload);
          if (written) {
            shared->resolve(Json(nullptr));
          } else {
            shared->reject(written.error());
          }
        } catch (...) {
          shared->reject(CommandError::storage);
        }
      });
    });
  });
}

}  // namespace

void save_calendar(const Desktop& desktop, platform::WindowRef window, std::string calendar,
                   Resolver resolver) {
  // Checked before the dialog, so the user is not asked for a place to save a calendar that would
  // be refused.
  if (!calendar_acceptable(calendar)) {
    resolver.reject(CommandError::invalid);
    return;
  }
  save_file_dialog(desktop, std::move(window), "Corvanta.ics", "ics", bytes_of(calendar), std::move(resolver));
}

void share_invitation(const Desktop& desktop, platform::WindowRef window, std::string message,
                      Resolver resolver) {
  if (!invitation_acceptable(message)) {
    resolver.reject(CommandError::invalid);
    return;
  }
  save_file_dialog(desktop, std::move(window), "Corvanta.txt", "txt", bytes_of(message), std::move(resolver));
}

void save_fit(const Desktop& desktop, platform::WindowRef window, store::Store& store, std::string path,
              Resolver resolver) {
  // Only the shape of the path is checked here; whether the file can be read shows later, in the
  // task. The returned name becomes the default name in the dialog.
  auto name = ride_fit_file_name(path);
  if (!name) {
    resolver.reject(name.error());
    return;
  }
  resolver.set_fallback(CommandError::storage);
  auto shared = std::make_shared<Resolver>(std::move(resolver));
  // The task can outlive this call, so it holds a copy of desktop and shared ownership of the
  // store. It is mutable because it moves the window, the name and the resolver onward.
  desktop.runtime->spawn_blocking([desktop, window = std::move(window), store = store.shared_from_this(),
                                   path = std::move(path), name = std::move(name).value(), shared]() mutable {
    auto bytes = store::read_store_bytes(*store, path);
    if (!bytes) {
      shared->reject(bytes.error());
      return;
    }
    // A stored file without the marker is refused before the user sees a dialog.
    if (!has_fit_marker(*bytes)) {
      shared->reject(CommandError::invalid);
      return;
    }
    // This empties the resolver behind shared, so shared must not be used after this line.
    // save_file_dialog hops to the main context itself, which is why it can be called from this
    // task.
    save_file_dialog(desktop, std::move(window), std::move(name), "fit", std::move(bytes).value(),
                     std::move(*shared));
  });
}

void save_backup_fit(const Desktop& desktop, platform::WindowRef window, Uuid id, std::string body,
                     std::string digest, Resolver resolver) {
  // Decoding and the digest check run in the calling context. What gets saved is the decoded
  // bytes, not the base64 body.
  auto decoded = checked_backup(body, digest);
  if (!decoded) {
    resolver.reject(decoded.error());
    return;
  }
  save_file_dialog(desktop, std::move(window), id.to_string() + ".fit", "fit", std::move(decoded).value(),
                   std::move(resolver));
}

void import_training(const Desktop& desktop, platform::WindowRef window, Resolver resolver) {
  auto shared = std::make_shared<Resolver>(std::move(resolver));
  platform::OpenRequest request{{kFilterName, {IMPORT_EXTENSIONS.begin(), IMPORT_EXTENSIONS.end()}}};
  invoke_on(desktop.main, [dialogs = desktop.dialogs, runtime = desktop.runtime, window = std::move(window),
                           request = std::move(request), shared] {
    dialogs->choose_open_path(window, request, [runtime, shared](auto chosen) {
      // Dismissing the import dialog is a normal outcome and resolves with null, unlike the save
      // dialog, which rejects with cancelled.
      if (!chosen) {
        shared->resolve(Json(nullptr));
        return;
      }
      shared->set_fallback(CommandError::storage);
      runtime->spawn_blocking([path = *chosen, shared] {
        try {
          shared->answer(import_training_file(path));
        } catch (...) {
          shared->reject(CommandError::storage);
        }
      });
    });
  });
}

}  // namespace corvanta::shell
