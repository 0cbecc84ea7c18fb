/*
 * Passes one command's reply or rejection to its sink as JSON text. The answering methods all end
 * in `deliver`, where an atomic exchange on `answered_` lets the first caller through and turns
 * later ones away. Destroying a pending resolver, or assigning over it, takes the same path with
 * the fallback kind.
 */
#include "common/resolver.h"

#include <utility>

namespace corvanta {

Resolver::Resolver(Sink sink, CommandError fallback) : sink_(std::move(sink)), fallback_(fallback) {}

// Marking the source answered keeps its destructor silent; the new resolver takes over the earlier
// flag, so a call already answered stays answered.
Resolver::Resolver(Resolver&& other) noexcept
    : sink_(std::move(other.sink_)),
      fallback_(other.fallback_.load()),
      answered_(other.answered_.exchange(true)) {}

Resolver& Resolver::operator=(Resolver&& other) noexcept {
  if (this == &other) return *this;
  // The call this resolver still owes must be answered before its sink is overwritten.
  if (!answered_.load()) deliver(false, error_json(fallback_.load()));
  sink_ = std::move(other.sink_);
  fallback_.store(other.fallback_.load());
  answered_.store(other.answered_.exchange(true));
  return *this;
}

Resolver::~Resolver() {
  if (!answered_.load()) deliver(false, error_json(fallback_.load()));
}

void Resolver::resolve(const Json& reply) { deliver(true, dump_json(reply)); }

void Resolver::resolve(const OrderedJson& reply) { deliver(true, dump_json(reply)); }

void Resolver::reject(CommandError error) { deliver(false, error_json(error)); }

void Resolver::reject_text(const std::string& text) { deliver(false, dump_json(Json(text))); }

void Resolver::answer(const Result<Json>& result) {
  if (result.ok()) {
    resolve(result.value());
  } else {
    reject(result.error());
  }
}

void Resolver::set_fallback(CommandError fallback) noexcept { fallback_.store(fallback); }

bool Resolver::answered() const noexcept { return answered_.load(); }

void Resolver::deliver(bool ok, std::string text) {
  if (answered_.exchange(true)) return;
  // The sink runs from a local, so the call touches no member, and whatever the sink captured is
  // released when `deliver` returns.
  Sink sink = std::move(sink_);
  sink_ = nullptr;
  if (sink) sink(ok, std::move(text));
}

}  // namespace corvanta
