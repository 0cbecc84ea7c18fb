/*
 * Answers the desktop commands that need no file access: platform name, keep-awake, privacy panes,
 * links and confirmation. Input is checked first, so a refused link or an oversized text is
 * rejected before any platform object is touched. Accepted calls move the resolver into shared
 * ownership, and a later callback settles it. Keep-awake and confirmation hop to the main context
 * through invoke_on; privacy panes and links call their platform object directly.
 */
#include <memory>
#include <utility>

#include "shell/commands.h"
#include "shell/link_allow_list.h"

namespace corvanta::shell {

namespace {

// The nested callbacks copy this pointer, so they all settle the one resolver that was moved in.
std::shared_ptr<Resolver> share(Resolver resolver) { return std::make_shared<Resolver>(std::move(resolver)); }

void answer_launch(const std::shared_ptr<Resolver>& resolver, bool launched) {
  if (launched) {
    resolver->resolve(Json(nullptr));
  } else {
    resolver->reject(CommandError::storage);
  }
}

Result<PrivacyDevice, std::string> device_named(const std::string& name) {
  if (name == "bluetooth") return PrivacyDevice::bluetooth;
  if (name == "microphone") return PrivacyDevice::microphone;
  return Err("unknown variant `" + name + "`, expected `bluetooth` or `microphone`");
}

}  // namespace

// A string is looked up directly; an object goes through its only key, so {"microphone": null}
// gives microphone. The key is checked before the value, so an unknown key is reported even when
// its value is wrong too.
Result<PrivacyDevice, std::string> decode_privacy_device(const Json& value) {
  if (value.is_string()) return device_named(value.get<std::string>());
  if (!value.is_object()) return Err(describe_invalid_type(value, "string or map"));
  if (value.size() != 1) return Err(std::string("invalid value: map, expected map with a single key"));
  const auto entry = value.begin();
  auto device = device_named(entry.key());
  if (!device) return device;
  if (!entry.value().is_null()) return Err(describe_invalid_type(entry.value(), "unit"));
  return device;
}

Result<Json> desktop_platform() { return Json("macos"); }

void keep_awake(const Desktop& desktop, platform::WindowRef, bool active, Resolver resolver) {
  resolver.set_fallback(CommandError::busy);
  auto shared = share(std::move(resolver));
  // The task captures its own pointer to the slot, not the Desktop reference. The answer can come
  // later, since the slot works through earlier requests first.
  invoke_on(desktop.main, [slot = desktop.keep_awake, active, shared] {
    slot->request(active, [shared](Status<> outcome) {
      if (outcome) {
        shared->resolve(Json(nullptr));
      } else {
        shared->reject(outcome.error());
      }
    });
  });
}

void privacy_settings(const Desktop& desktop, PrivacyDevice device, Resolver resolver) {
  auto shared = share(std::move(resolver));
  desktop.privacy->open(device, [shared](bool opened) { answer_launch(shared, opened); });
}

void open_link(const Desktop& desktop, std::string url, Resolver resolver) {
  if (!link_allowed(open_link_allow_list(), url)) {
    resolver.reject(CommandError::invalid);
    return;
  }
  auto shared = share(std::move(resolver));
  desktop.launcher->open(url, [shared](bool launched) { answer_launch(shared, launched); });
}

void confirm_action(const Desktop& desktop, platform::WindowRef window, std::string title,
                    std::string message, std::string accept, std::optional<std::string> cancel,
                    Resolver resolver) {
  // The limits count bytes, not characters. Without a cancel label only the first three apply;
  // with one, it must also differ from the accept label, so "OK" beside "OK" is refused.
  const bool within = title.size() <= kConfirmTitleMaxBytes && message.size() <= kConfirmMessageMaxBytes &&
                      accept.size() <= kConfirmLabelMaxBytes &&
                      (!cancel || (cancel->size() <= kConfirmLabelMaxBytes && *cancel != accept));
  if (!within) {
    resolver.reject(CommandError::invalid);
    return;
  }
  auto shared = share(std::move(resolver));
  platform::ConfirmRequest request{std::move(title), std::move(message), std::move(accept), std::move(cancel)};
  invoke_on(desktop.main, [dialogs = desktop.dialogs, window = std::move(window),
                           request = std::move(request), shared] {
    // Declining is an answer, not an error: it resolves with false.
    dialogs->confirm(window, request, [shared](bool accepted) { shared->resolve(Json(accepted)); });
  });
}

}  // namespace corvanta::shell
