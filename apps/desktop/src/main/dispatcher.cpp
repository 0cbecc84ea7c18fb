/*
 * Turns a command name and its payload into one call of a shell, store, vault, ble, lobby, backend
 * or provider function. Dispatcher::invoke looks the name up and splits on is_sync: run_sync
 * finishes on the calling thread before invoke returns, while run_task runs inside a closure
 * spawned on the runtime. Both read arguments by name through an ArgReader and stop at the first
 * that fails to decode. The reply travels through the Resolver, which invoke takes from the caller
 * once the name is known.
 */
#include "main/dispatcher.h"

#include <memory>

#include "backend/commands.h"
#include "ble/commands.h"
#include "lobby/commands.h"
#include "provider/commands.h"
#include "shell/commands.h"
#include "store/commands.h"
#include "vault/commands.h"
#include "main/command_names.h"

namespace corvanta::app {
namespace {

using platform::WindowRef;

// Unpacks decoded arguments, or rejects the call with the first failure.
#define CORVANTA_ARG(var, expr)                  \
  auto var##_arg = (expr);                       \
  if (!var##_arg) {                              \
    resolver.reject_text(var##_arg.error());     \
    return;                                      \
  }                                              \
  [[maybe_unused]] auto var = std::move(var##_arg).value()

// Task commands: decode in table order, then run the area's body.
void run_task(CommandId id, const ArgReader& args, const States& states, const shell::Desktop& desktop,
              const WindowRef& window, Resolver resolver) {
  // A body is called after all its arguments have decoded, so a bad one leaves the services
  // untouched. Order decides which error the caller sees: save_backup_fit with a bad id and a bad
  // body reports just the id. The services are dereferenced pointers from States, null until add
  // fills them, so setup must register them before such a command runs.
  switch (id) {
    case CommandId::import_training:
      return shell::import_training(desktop, window, std::move(resolver));
    case CommandId::save_calendar: {
      CORVANTA_ARG(calendar, args.string("calendar"));
      return shell::save_calendar(desktop, window, std::move(calendar), std::move(resolver));
    }
    case CommandId::save_backup_fit: {
      CORVANTA_ARG(uuid, args.uuid("id"));
      CORVANTA_ARG(body, args.string("body"));
      CORVANTA_ARG(digest, args.string("digest"));
      return shell::save_backup_fit(desktop, window, uuid, std::move(body), std::move(digest), std::move(resolver));
    }
    case CommandId::save_fit: {
      CORVANTA_ARG(path, args.string("path"));
      return shell::save_fit(desktop, window, *states.store(), std::move(path), std::move(resolver));
    }
    case CommandId::keep_awake: {
      CORVANTA_ARG(active, args.boolean("active"));
      return shell::keep_awake(desktop, window, active, std::move(resolver));
    }
    case CommandId::privacy_settings: {
      CORVANTA_ARG(device, args.record<shell::PrivacyDevice>("device", shell::decode_privacy_device));
      return shell::privacy_settings(desktop, device, std::move(resolver));
    }
    case CommandId::open_link: {
      CORVANTA_ARG(url, args.string("url"));
      return shell::open_link(desktop, std::move(url), std::move(resolver));
    }
    case CommandId::confirm_action: {
      CORVANTA_ARG(title, args.string("title"));
      CORVANTA_ARG(message, args.string("message"));
      CORVANTA_ARG(accept, args.string("accept"));
      CORVANTA_ARG(cancel, args.optional_string("cancel"));
      return shell::confirm_action(desktop, window, std::move(title), std::move(message), std::move(accept),
                                   std::move(cancel), std::move(resolver));
    }
    case CommandId::secret_remove: {
      CORVANTA_ARG(key, args.string("key"));
      return vault::secret_remove(*states.store(), *states.vault(), std::move(key), std::move(resolver));
    }
    case CommandId::secret_write: {
      CORVANTA_ARG(key, args.string("key"));
      CORVANTA_ARG(value, args.string("value"));
      return vault::secret_write(*states.store(), *states.vault(), std::move(key), std::move(value),
                                 std::move(resolver));
    }
    case CommandId::share_invitation: {
      CORVANTA_ARG(message, args.string("message"));
      return shell::share_invitation(desktop, window, std::move(message), std::move(resolver));
    }
    case CommandId::secret_read: {
      CORVANTA_ARG(key, args.string("key"));
      return vault::secret_read(*states.store(), *states.vault(), std::move(key), std::move(resolver));
    }
    // The call id is plain text, not a UUID. cancel_call reads an argument of the same name and
    // type and hands it to the same backend object, as rider_call does.
    case CommandId::provider_sign_in: {
      CORVANTA_ARG(call, args.string("id"));
      CORVANTA_ARG(provider, args.record<provider::Provider>("provider", provider::decode_provider));
      return provider::provider_sign_in(*states.backend(), *states.vault(), std::move(call), provider,
                                        *desktop.launcher, std::move(resolver));
    }
    case CommandId::ble_operation: {
      CORVANTA_ARG(owner, args.uuid("owner"));
      CORVANTA_ARG(request, args.record<ble::Operation>("request", ble::decode_operation));
      return ble::ble_operation(*states.ble(), owner, std::move(request), std::move(resolver));
    }
    // Takes the owner as a UUID, like ble_operation, and works on the same Ble state; the events
    // channel is passed on to the body.
    case CommandId::ble_open: {
      CORVANTA_ARG(owner, args.uuid("owner"));
      CORVANTA_ARG(events, args.channel("events"));
      return ble::ble_open(*states.ble(), owner, std::move(events), std::move(resolver));
    }
    case CommandId::rider_call: {
      CORVANTA_ARG(call, args.string("id"));
      CORVANTA_ARG(request, args.record<backend::Request>("request", backend::decode_request));
      return backend::rider_call(*states.backend(), *states.vault(), std::move(call), std::move(request),
                                 std::move(resolver));
    }
    case CommandId::local_store: {
      CORVANTA_ARG(request, args.record<store::StoreRequest>("request", store::decode_store_request));
      return store::local_store(*states.store(), std::move(request), std::move(resolver));
    }
    // The 17 cases above and the five in run_sync cover the whole enum. A new command needs a case
    // in the switch that is_sync selects for it; otherwise it lands in a default and no body runs.
    default:
      return;
  }
}

// Sync commands: decode in table order and answer at once, on the main thread.
void run_sync(CommandId id, const ArgReader& args, const States& states, Resolver& resolver) {
  // The resolver is borrowed, not taken, so that invoke can still ask it after a throw whether an
  // answer went out.
  switch (id) {
    case CommandId::desktop_platform:
      return resolver.answer(shell::desktop_platform());
    case CommandId::lobby_close: {
      CORVANTA_ARG(socket, args.string("id"));
      return resolver.answer(lobby::lobby_close(*states.lobby(), std::move(socket)));
    }
    case CommandId::lobby_send: {
      CORVANTA_ARG(socket, args.string("id"));
      CORVANTA_ARG(data, args.string("data"));
      return resolver.answer(lobby::lobby_send(*states.lobby(), *states.vault(), std::move(socket), std::move(data)));
    }
    case CommandId::lobby_open: {
      CORVANTA_ARG(socket, args.string("id"));
      CORVANTA_ARG(events, args.channel("events"));
      return resolver.answer(lobby::lobby_open(*states.lobby(), *states.backend(), std::move(socket), std::move(events)));
    }
    // Runs before invoke returns instead of being queued on the runtime with the calls it refers
    // to.
    case CommandId::cancel_call: {
      CORVANTA_ARG(call, args.string("id"));
      return resolver.answer(backend::cancel_call(*states.backend(), std::move(call)));
    }
    default:
      return;
  }
}

#undef CORVANTA_ARG

// The kind a task answers when its body fails without answering: the owning area's kind.
CommandError fallback_kind(CommandId id) {
  // The default covers the shell commands as well as local_store, so a save_calendar body that
  // ends without an answer reports storage.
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

bool Dispatcher::invoke(std::string_view name, Payload payload, const platform::WindowRef& window, Resolver& resolver) {
  std::optional<CommandId> id = match_command(name);
  // Must come before either move of the resolver: the caller still needs it to reject an unknown
  // name.
  if (!id) return false;
  if (is_sync(*id)) {
    // Declared outside the try block so that it is still alive in the handler.
    Resolver taken = std::move(resolver);
    try {
      run_sync(*id, ArgReader(command_name(*id), payload, channels_), states_, taken);
    } catch (...) {
      // A body may throw after it has answered; the test keeps that first answer and sends busy
      // only when there was none.
      if (!taken.answered()) taken.reject(CommandError::busy);
    }
    return true;
  }
  // The shared pointer lets the closure be copied without copying the resolver.
  auto call = std::make_shared<Resolver>(std::move(resolver));
  // Set before spawn, because a worker may start the task at once and move the resolver away.
  call->set_fallback(fallback_kind(*id));
  // The task holds its own references to the states and services, so it may outlive the dispatcher.
  runtime_.spawn([id = *id, payload = std::move(payload), window, call, states = states_, desktop = desktop_,
                  channels = channels_]() mutable {
    // Taking the resolver out of the shared holder ties its life to this run, not to however long
    // the closure is kept.
    Resolver task = std::move(*call);
    try {
      run_task(id, ArgReader(command_name(id), payload, channels), states, desktop, window, std::move(task));
    } catch (...) {
      // The resolver was moved into the body or is destroyed here; either way it answers once.
    }
  });
  // Means the call was taken, not that it succeeded; failures reach the caller through the
  // resolver.
  return true;
}

}  // namespace corvanta::app
