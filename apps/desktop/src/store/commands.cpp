/*
 * Turns a JSON value into a StoreRequest and runs it against the store in a blocking task.
 * Decoding is driven by the kOps table, which ties an operation name to its enum value and to the
 * extra fields it needs. local_store then takes the request and answers through the resolver from
 * a second callback.
 */
#include "store/commands.h"

#include <array>
#include <memory>
#include <string_view>

namespace corvanta::store {
namespace {

// Bit flags combined in OpShape::fields, so the values must stay distinct powers of two.
enum Field : unsigned { kText = 1, kTo = 2 };

struct OpShape {
  std::string_view name;
  StoreOp op;
  unsigned fields;
};

// The size is fixed at 12, so a new entry needs a larger one. Removing an entry without lowering
// it would leave an empty name that matches an empty op.
constexpr std::array<OpShape, 12> kOps{{
    {"directory", StoreOp::directory, 0},
    {"list", StoreOp::list, 0},
    {"exists", StoreOp::exists, 0},
    {"readText", StoreOp::read_text, 0},
    {"readBytes", StoreOp::read_bytes, 0},
    {"writeText", StoreOp::write_text, kText},
    {"writeBytes", StoreOp::write_bytes, kText},
    {"append", StoreOp::append, kText},
    {"move", StoreOp::move, kTo},
    {"moveIfAbsent", StoreOp::move_if_absent, kTo},
    {"remove", StoreOp::remove, 0},
    {"capacity", StoreOp::capacity, 0},
}};

std::string unknown_op(std::string_view op) {
  std::string text = "unknown variant `" + std::string(op) + "`, expected one of ";
  for (std::size_t i = 0; i < kOps.size(); ++i) {
    if (i > 0) text += ", ";
    text += "`" + std::string(kOps[i].name) + "`";
  }
  return text;
}

}  // namespace

Result<StoreRequest, std::string> decode_store_request(const Json& value) {
  auto reader = ObjectReader::of(value);
  if (!reader) return Err(reader.error());
  // op is read first because its shape decides which other fields are required. For "move" the
  // mask is 2, so text is not read and to must be present; a field that is not read keeps its
  // default in the request.
  auto op = reader->string("op");
  if (!op) return Err(op.error());
  const OpShape* shape = nullptr;
  for (const auto& candidate : kOps) {
    if (candidate.name == *op) shape = &candidate;
  }
  if (shape == nullptr) return Err(unknown_op(*op));

  StoreRequest request;
  request.op = shape->op;
  auto path = reader->string("path");
  if (!path) return Err(path.error());
  request.path = std::move(*path);
  if (shape->fields & kText) {
    auto text = reader->string("text");
    if (!text) return Err(text.error());
    request.text = std::move(*text);
  }
  if (shape->fields & kTo) {
    auto to = reader->string("to");
    if (!to) return Err(to.error());
    request.to = std::move(*to);
  }
  if (auto done = reader->finish(); !done) return Err(done.error());
  return request;
}

void local_store(Store& store, StoreRequest request, Resolver resolver) {
  // Both callbacks share this state, which keeps the store alive until they are gone; the store
  // must therefore already be owned by a shared_ptr. reply starts as storage, and an exception in
  // the work sets it to that again.
  struct Call {
    std::shared_ptr<Store> store;
    StoreRequest request;
    Resolver resolver;
    Result<Json> reply = CommandError::storage;
  };
  auto call = std::make_shared<Call>(Call{store.shared_from_this(), std::move(request), std::move(resolver)});
  store.runtime().spawn_blocking(
      [call] {
        try {
          call->reply = handle_store_request(*call->store, call->request);
        } catch (...) {
          call->reply = CommandError::storage;
        }
      },
      [call] { call->resolver.answer(call->reply); });
}

}  // namespace corvanta::store
