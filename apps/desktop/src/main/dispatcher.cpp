#include "main/dispatcher.h"

#include <memory>

#include "main/bodies.h"
#include "main/command_names.h"

namespace corvanta::app {
namespace {

using bodies::WindowRef;

// Unpacks decoded arguments, or rejects the call with the first failure.
#define CORVANTA_ARG(var, expr)                  \
  auto var##_arg = (expr);                       \
  if (!var##_arg) {                              \
    resolver.reject_text(var##_arg.error());     \
    return;                                      \
  }                                              \
  auto var = std::move(var##_arg).value()

// Task commands: decode in table order, then run the body. `fallback` is the kind a task answers
// when its body throws or drops the resolver.
void run_task(CommandId id, const ArgReader& args, const States& states, const WindowRef& window, Resolver resolver) {
  switch (id) {
    case CommandId::import_training:
      return bodies::import_training(window, std::move(resolver));
    case CommandId::save_calendar: {
      CORVANTA_ARG(calendar, args.string("calendar"));
      return bodies::save_calendar(window, std::move(calendar), std::move(resolver));
    }
    case CommandId::save_backup_fit: {
      CORVANTA_ARG(uuid, args.uuid("id"));
      CORVANTA_ARG(body, args.string("body"));
      CORVANTA_ARG(digest, args.string("digest"));
      return bodies::save_backup_fit(window, uuid, std::move(body), std::move(digest), std::move(resolver));
    }
    case CommandId::save_fit: {
      CORVANTA_ARG(path, args.string("path"));
      return bodies::save_fit(window, *states.store(), std::move(path), std::move(resolver));
    }
    case CommandId::keep_awake: {
      CORVANTA_ARG(active, args.boolean("active"));
      return bodies::keep_awake(window, active, std::move(resolver));
    }
    case CommandId::privacy_settings: {
      CORVANTA_ARG(device, args.record<Json>("device", decode_privacy_device));
      return bodies::privacy_settings(std::move(device), std::move(resolver));
    }
    case CommandId::open_link: {
      CORVANTA_ARG(url, args.string("url"));
      return bodies::open_link(std::move(url), std::move(resolver));
    }
    case CommandId::confirm_action: {
      CORVANTA_ARG(title, args.string("title"));
      CORVANTA_ARG(message, args.string("message"));
      CORVANTA_ARG(accept, args.string("accept"));
      CORVANTA_ARG(cancel, args.optional_string("cancel"));
      return bodies::confirm_action(window, std::move(title), std::move(message), std::move(accept), std::move(cancel),
                                    std::move(resolver));
    }
    case CommandId::secret_remove: {
      CORVANTA_ARG(key, args.string("key"));
      return bodies::secret_remove(*states.store(), *states.vault(), std::move(key), std::move(resolver));
    }
    case CommandId::secret_write: {
      CORVANTA_ARG(key, args.string("key"));
      CORVANTA_ARG(value, args.string("value"));
      return bodies::secret_write(*states.store(), *states.vault(), std::move(key), std::move(value),
                                  std::move(resolver));
    }
    case CommandId::share_invitation: {
      CORVANTA_ARG(message, args.string("message"));
      return bodies::share_invitation(window, std::move(message), std::move(resolver));
    }
    case CommandId::secret_read: {
      CORVANTA_ARG(key, args.string("key"));
      return bodies::secret_read(*states.store(), *states.vault(), std::move(key), std::move(resolver));
    }
    case CommandId::provider_sign_in: {
      CORVANTA_ARG(call, args.string("id"));
      CORVANTA_ARG(provider, args.record<Json>("provider", decode_any_object));
      return bodies::provider_sign_in(window, *states.backend(), *states.vault(), std::move(call), std::move(provider),
                                      std::move(resolver));
    }
    case CommandId::ble_operation: {
      CORVANTA_ARG(owner, args.uuid("owner"));
      CORVANTA_ARG(request, args.record<Json>("request", decode_any_object));
      return bodies::ble_operation(*states.ble(), owner, std::move(request), std::move(resolver));
    }
    case CommandId::ble_open: {
      CORVANTA_ARG(owner, args.uuid("owner"));
      CORVANTA_ARG(events, args.channel("events"));
      return bodies::ble_open(*states.ble(), owner, std::move(events), std::move(resolver));
    }
    case CommandId::rider_call: {
      CORVANTA_ARG(call, args.string("id"));
      CORVANTA_ARG(request, args.record<Json>("request", decode_any_object));
      return bodies::rider_call(*states.backend(), *states.vault(), std::move(call), std::move(request),
                                std::move(resolver));
    }
    case CommandId::local_store: {
      CORVANTA_ARG(request, args.record<Json>("request", decode_any_object));
      return bodies::local_store(*states.store(), std::move(request), std::move(resolver));
    }
    default:
      return;
  }
}

void run_sync(CommandId id, const ArgReader& args, const States& states, Resolver& resolver) {
  switch (id) {
    case CommandId::desktop_platform:
      return resolver.answer(bodies::desktop_platform());
    case CommandId::lobby_close: {
      CORVANTA_ARG(socket, args.string("id"));
      return resolver.answer(bodies::lobby_close(*states.lobby(), std::move(socket)));
    }
    case CommandId::lobby_send: {
      CORVANTA_ARG(socket, args.string("id"));
      CORVANTA_ARG(data, args.string("data"));
      return resolver.answer(bodies::lobby_send(*states.lobby(), *states.vault(), std::move(socket), std::move(data)));
    }
    case CommandId::lobby_open: {
      CORVANTA_ARG(socket, args.string("id"));
      CORVANTA_ARG(events, args.channel("events"));
      return resolver.answer(
          bodies::lobby_open(*states.lobby(), *states.backend(), std::move(socket), std::move(events)));
    }
    case CommandId::cancel_call: {
      CORVANTA_ARG(call, args.string("id"));
      return resolver.answer(bodies::cancel_call(*states.backend(), std::move(call)));
    }
    default:
      return;
  }
}

#undef CORVANTA_ARG

// The kind a task answers when its body fails without answering: the owning area's kind.
CommandError fallback_kind(CommandId id) {
  switch (id) {
    case CommandId::secret_remove:
    case CommandId::secret_write:
    case CommandId::secret_read:
      return CommandError::credential;
    case CommandId::provider_sign_in:
    case CommandId::rider_call:
      return CommandError::network;
    case CommandId::ble_operation:
    case CommandId::ble_open:
      return CommandError::ble;
    default:
      return CommandError::storage;
  }
}

}  // namespace

bool Dispatcher::invoke(std::string_view name, Payload payload, const std::string& window, Resolver& resolver) {
  std::optional<CommandId> id = match_command(name);
  if (!id) return false;
  if (is_sync(*id)) {
    Resolver taken = std::move(resolver);
    try {
      run_sync(*id, ArgReader(command_name(*id), payload, channels_), states_, taken);
    } catch (...) {
      if (!taken.answered()) taken.reject(CommandError::busy);
    }
    return true;
  }
  auto call = std::make_shared<Resolver>(std::move(resolver));
  call->set_fallback(fallback_kind(*id));
  runtime_.spawn([id = *id, payload = std::move(payload), window = WindowRef{window}, call, &states = states_,
                  channels = channels_]() mutable {
    Resolver task = std::move(*call);
    try {
      run_task(id, ArgReader(command_name(id), payload, channels), states, window, std::move(task));
    } catch (...) {
      // The resolver was moved into the body or is destroyed here; either way it answers once.
    }
  });
  return true;
}

Result<Json, std::string> decode_privacy_device(const Json& value) {
  auto known = [](const std::string& name) { return name == "bluetooth" || name == "microphone"; };
  if (value.is_string()) {
    const std::string& name = value.get_ref<const std::string&>();
    if (known(name)) return value;
    return Err{"unknown variant `" + name + "`, expected `bluetooth` or `microphone`"};
  }
  if (value.is_object()) {
    if (value.size() != 1) return Err{std::string("invalid length, expected map containing 1 entry")};
    const std::string& name = value.begin().key();
    if (!known(name)) return Err{"unknown variant `" + name + "`, expected `bluetooth` or `microphone`"};
    if (!value.begin()->is_null()) return Err{describe_invalid_type(*value.begin(), "unit variant")};
    return Json(name);
  }
  return Err{describe_invalid_type(value, "value of enum PrivacyDevice")};
}

}  // namespace corvanta::app
