#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/channel.h"
#include "common/json.h"
#include "common/result.h"
#include "common/uuid.h"

namespace corvanta::app {

// The arguments of one call: a JSON object, or raw bytes when the page sent a bytes payload.
struct Payload {
  Json object = Json::object();
  bool raw_bytes = false;
};

// Makes the channel behind a channel reference `{"$channel": K}`.
using ChannelFactory = std::function<ChannelPtr(std::int64_t id)>;

// A record decoder: the error is the JSON reader's description of the fault.
template <class T>
using Decoder = std::function<Result<T, std::string>(const Json&)>;

// Reads arguments by key. Every failure is the framework's full "invalid args" text.
class ArgReader {
 public:
  ArgReader(std::string_view command, const Payload& payload, ChannelFactory channels = {})
      : command_(command), payload_(payload), channels_(std::move(channels)) {}

  Result<std::string, std::string> string(std::string_view key) const;
  Result<std::optional<std::string>, std::string> optional_string(std::string_view key) const;
  Result<bool, std::string> boolean(std::string_view key) const;
  Result<Uuid, std::string> uuid(std::string_view key) const;
  Result<ChannelPtr, std::string> channel(std::string_view key) const;

  template <class T>
  Result<T, std::string> record(std::string_view key, const Decoder<T>& decode) const {
    Result<const Json*, std::string> value = required(key);
    if (!value) return Err{value.error()};
    Result<T, std::string> decoded = decode(**value);
    if (!decoded) return Err{fail(key, decoded.error())};
    return std::move(decoded).value();
  }

 private:
  Result<const Json*, std::string> required(std::string_view key) const;
  std::string fail(std::string_view key, std::string_view reason) const;

  std::string_view command_;
  const Payload& payload_;
  ChannelFactory channels_;
};

}  // namespace corvanta::app
