/*
 * Defines one plain struct for each Bluetooth request and the variant that carries one of them to
 * run_operation, which picks the handler by type. Requests on a device carry both id and link, so
 * that one made for an earlier link does not act on a newer link to the same device.
 */
#pragma once

#include <string>
#include <variant>

#include "common/bytes.h"
#include "common/uuid.h"

namespace corvanta::ble {

namespace op {
struct State {};
struct Close {};
struct Scan {
  Uuid service;
  Uuid scan;
};
struct StopScan {
  Uuid scan;
};
struct Connect {
  std::string id;
  Uuid link;
};
struct Disconnect {
  std::string id;
  Uuid link;
};
struct Discover {
  std::string id;
  Uuid link;
};
struct Read {
  std::string id;
  Uuid link;
  Uuid service;
  Uuid characteristic;
};
struct Write {
  std::string id;
  Uuid link;
  Uuid service;
  Uuid characteristic;
  Bytes bytes;
};
}  // namespace op

// The request of `ble_operation`, tagged by "op" on the wire.
using Operation = std::variant<op::State, op::Close, op::Scan, op::StopScan, op::Connect, op::Disconnect,
                               op::Discover, op::Read, op::Write>;

}  // namespace corvanta::ble
