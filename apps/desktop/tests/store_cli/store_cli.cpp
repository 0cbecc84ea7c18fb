// Runs store requests against a real store: one JSON request per line on standard input, one
// answer per line on standard output, {"ok": reply} or {"err": kind or decoding fault}.
#include <iostream>
#include <string>

#include "common/command_error.h"
#include "common/json.h"
#include "common/runtime.h"
#include "store/commands.h"
#include "store/request.h"
#include "store/store.h"

using corvanta::Json;

namespace {

Json answer_line(corvanta::store::Store& store, const std::string& line) {
  auto parsed = corvanta::parse_json(line);
  if (!parsed) return Json{{"err", "decode: " + parsed.error()}};
  auto request = corvanta::store::decode_store_request(*parsed);
  if (!request) return Json{{"err", "decode: " + request.error()}};
  auto reply = corvanta::store::handle_store_request(store, *request);
  if (!reply) return Json{{"err", std::string(corvanta::error_name(reply.error()))}};
  return Json{{"ok", *reply}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: corvanta-store-cli DATA_DIRECTORY\n";
    return 2;
  }
  auto runtime = corvanta::Runtime::start();
  auto opened = corvanta::store::open_store(argv[1], *runtime);
  if (!opened) {
    std::cerr << "cannot open store: " << opened.error() << "\n";
    return 1;
  }
  auto store = *opened;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    std::cout << corvanta::dump_json(answer_line(*store, line)) << "\n" << std::flush;
  }
  return 0;
}
