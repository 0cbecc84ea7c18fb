/*
 * Connects the secret commands to the vault functions. Each command packs its arguments into a
 * body, and run_secret_command runs it on the blocking pool, then passes the result to the
 * resolver.
 */
#include "vault/commands.h"

#include <functional>
#include <memory>

#include "vault/envelope.h"

namespace corvanta::vault {
namespace {

using Body = std::function<Result<Json>(store::Store&, Vault&)>;

// Runs a body on the blocking pool and answers on the worker context. Strings in the reply (a
// secret's value) are wiped once the answer has been handed over.
void run_secret_command(store::Store& store, Vault& vault, Body body, Resolver resolver) {
  // Shared by both callbacks, so the store, the vault and the reply stay alive until the answer is
  // given. shared_from_this requires both objects to be owned by a shared_ptr.
  struct Call {
    std::shared_ptr<store::Store> store;
    std::shared_ptr<Vault> vault;
    Body body;
    Resolver resolver;
    Result<Json> reply = CommandError::credential;
  };
  auto call = std::make_shared<Call>(
      Call{store.shared_from_this(), vault.shared_from_this(), std::move(body), std::move(resolver)});
  vault.runtime().spawn_blocking(
      [call] {
        // An exception becomes a credential error, so the resolver still gets an answer.
        try {
          call->reply = call->body(*call->store, *call->vault);
        } catch (...) {
          call->reply = CommandError::credential;
        }
        // Releases the captured key and value as soon as the work is done, without waiting for the
        // answer.
        call->body = nullptr;
      },
      [call] {
        call->resolver.answer(call->reply);
        if (call->reply) wipe_json_strings(*call->reply);
      });
}

}  // namespace

void secret_read(store::Store& store, Vault& vault, std::string key, Resolver resolver) {
  run_secret_command(
      store, vault, [key = std::move(key)](store::Store& s, Vault& v) { return read_secret(s, v, key); },
      std::move(resolver));
}

void secret_write(store::Store& store, Vault& vault, std::string key, std::string value, Resolver resolver) {
  // std::function may copy its callable; sharing the string means such copies don't duplicate the
  // secret.
  auto secret = std::make_shared<SecureString>(std::move(value));
  run_secret_command(
      store, vault,
      [key = std::move(key), secret](store::Store& s, Vault& v) { return write_secret(s, v, key, secret->view()); },
      std::move(resolver));
}

void secret_remove(store::Store& store, Vault& vault, std::string key, Resolver resolver) {
  run_secret_command(
      store, vault, [key = std::move(key)](store::Store& s, Vault& v) { return remove_secret(s, v, key); },
      std::move(resolver));
}

}  // namespace corvanta::vault
