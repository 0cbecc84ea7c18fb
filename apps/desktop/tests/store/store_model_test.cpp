/*
 * Tests the store against a simple in-memory model by sending both the same random requests. A
 * seeded generator draws short paths from a few names, so requests often hit existing entries,
 * clash with one another or break a rule. Each request goes to the model first and then to the
 * store, and the two replies are compared as text. State carries over from step to step, so a
 * wrong effect can also show up in a later reply.
 */
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "common/bytes.h"
#include "store/path.h"
#include "store_fixture.h"

namespace corvanta::testing {
namespace {

using store::StoreOp;

// The file tree as a plain map, with the behaviour every operation should have.
class Model {
 public:
  // The root is the empty path and must exist from the start, because it is the parent of every
  // top-level name.
  Model() { nodes_[""] = Node{0, ""}; }

  // Runs the request on a copy and keeps the copy only on success. This gives the model
  // all-or-nothing behaviour, so run may change nodes before it finds an error.
  Result<Json> apply(const store::StoreRequest& r) {
    Model next = *this;
    auto reply = next.run(r);
    if (reply) *this = std::move(next);
    return reply;
  }

 private:
  struct Node {
    // 0 is a directory, 1 a text file and 2 a file of bytes.
    int kind;
    std::string data;
  };

  static bool valid(const std::string& path) { return store::validate_store_path(path).ok(); }
  // "a/b/c" gives "a/b", and "a" gives "", the root.
  static std::string parent_of(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
  }
  const Node* find(const std::string& path) const {
    auto it = nodes_.find(path);
    return it == nodes_.end() ? nullptr : &it->second;
  }
  bool is(const std::string& path, int kind) const {
    const Node* node = find(path);
    return node != nullptr && node->kind == kind;
  }

  // The order of the checks decides the error: a bad path or a directory as target is invalid,
  // while a missing parent is storage. An existing file is replaced even when its kind differs.
  Result<Json> write(const std::string& path, int kind, std::string data) {
    if (!valid(path) || path.empty()) return CommandError::invalid;
    if (is(path, 0)) return CommandError::invalid;
    if (!is(parent_of(path), 0)) return CommandError::storage;
    nodes_[path] = Node{kind, std::move(data)};
    return nullptr;
  }

  // Both ends must be valid, distinct and in the same directory, and neither may be a directory.
  // No descendants need renaming for that reason. A missing source is an error when overwriting,
  // but a plain false otherwise, even if the target exists.
  Result<Json> move(const std::string& from, const std::string& to, bool overwrite) {
    if (!valid(to) || to.empty() || !valid(from) || from.empty()) return CommandError::invalid;
    if (parent_of(from) != parent_of(to) || from == to) return CommandError::invalid;
    if (is(from, 0) || is(to, 0)) return CommandError::invalid;
    if (find(from) == nullptr) return overwrite ? Result<Json>(CommandError::storage) : Result<Json>(false);
    if (find(to) != nullptr && !overwrite) return false;
    nodes_[to] = nodes_[from];
    nodes_.erase(from);
    if (overwrite) return nullptr;
    return true;
  }

  Result<Json> run(const store::StoreRequest& r) {
    const std::string& p = r.path;
    switch (r.op) {
      case StoreOp::directory: {
        if (!valid(p)) return CommandError::invalid;
        std::size_t start = 0;
        // Walks the path one prefix at a time. For "a/b" the first prefix is "a" and start becomes
        // 2, then the prefix is "a/b" and start becomes 4, past the end. The root has no steps and
        // succeeds at once.
        while (start < p.size()) {
          auto slash = p.find('/', start);
          auto prefix = p.substr(0, slash == std::string::npos ? p.size() : slash);
          if (find(prefix) == nullptr) nodes_[prefix] = Node{0, ""};
          if (!is(prefix, 0)) return CommandError::storage;
          start = prefix.size() + 1;
        }
        return nullptr;
      }
      case StoreOp::list: {
        if (!valid(p)) return CommandError::invalid;
        if (!is(p, 0)) return CommandError::storage;
        Json names = Json::array();
        for (const auto& [path, node] : nodes_) {
          // The root is skipped because parent_of("") is also "", which would list it as its own
          // child. The substr drops the parent and its slash, or nothing at the top level.
          if (!path.empty() && parent_of(path) == p) names.push_back(path.substr(p.empty() ? 0 : p.size() + 1));
        }
        std::sort(names.begin(), names.end());
        return names;
      }
      case StoreOp::exists:
        if (!valid(p)) return CommandError::invalid;
        return find(p) != nullptr;
      case StoreOp::read_text:
        if (!valid(p)) return CommandError::invalid;
        if (!is(p, 1)) return CommandError::storage;
        return find(p)->data;
      case StoreOp::read_bytes:
        if (!valid(p)) return CommandError::invalid;
        if (!is(p, 2)) return CommandError::storage;
        return base64_encode(as_bytes(find(p)->data));
      case StoreOp::write_text:
        return write(p, 1, r.text);
      case StoreOp::write_bytes: {
        auto bytes = base64_decode(r.text);
        // Decoding comes before the path checks, so bad base64 is invalid even where the missing
        // parent would have given storage.
        if (!bytes) return CommandError::invalid;
        return write(p, 2, std::string(bytes->begin(), bytes->end()));
      }
      case StoreOp::append: {
        if (!valid(p)) return CommandError::invalid;
        // A missing file is first made empty, so an append of "" still creates it. The root exists
        // and skips this step, which makes appending to it storage and not invalid.
        if (find(p) == nullptr) {
          if (auto made = write(p, 1, ""); !made) return made;
        }
        if (!is(p, 1)) return CommandError::storage;
        nodes_[p].data += r.text;
        return nullptr;
      }
      case StoreOp::move:
        return move(p, r.to, true);
      case StoreOp::move_if_absent:
        return move(p, r.to, false);
      case StoreOp::remove: {
        if (!valid(p) || p.empty()) return CommandError::invalid;
        // The added slash limits the match to real descendants: removing "a" takes "a/b" but
        // leaves "ab" and "a.b".
        std::erase_if(nodes_, [&](const auto& entry) {
          return entry.first == p || entry.first.starts_with(p + "/");
        });
        return nullptr;
      }
      case StoreOp::capacity:
        // The real answer depends on the disk, so it is not modelled, and the generator does not
        // draw this op.
        return CommandError::invalid;
    }
    return CommandError::invalid;
  }

  std::map<std::string, Node> nodes_;
};

class RandomRequests {
 public:
  explicit RandomRequests(std::uint32_t seed) : rng_(seed) {}

  store::StoreRequest next() {
    // Append is listed twice, so it is drawn 2 times in 12, which makes files with several chunks
    // more likely.
    static constexpr StoreOp kOps[] = {StoreOp::directory,  StoreOp::list,      StoreOp::exists,
                                       StoreOp::read_text,  StoreOp::read_bytes, StoreOp::write_text,
                                       StoreOp::write_bytes, StoreOp::append,    StoreOp::append,
                                       StoreOp::move,       StoreOp::move_if_absent, StoreOp::remove};
    store::StoreRequest r;
    r.op = kOps[pick(std::size(kOps))];
    r.path = path();
    if (r.op == StoreOp::write_bytes) {
      Bytes bytes(pick(5));
      for (auto& b : bytes) b = static_cast<std::uint8_t>(pick(256));
      // One time in ten the text is malformed base64, to reach the decoding error.
      r.text = pick(10) == 0 ? "A=" : base64_encode(bytes);
    } else {
      static const char* kTexts[] = {"", "x", "line\n", "\xc3\xa9", "{\"a\":1}\n"};
      r.text = kTexts[pick(std::size(kTexts))];
    }
    auto slash = r.path.rfind('/');
    // Five times in six the target is a sibling of the path, since a move across directories is
    // refused. For "a/b" the target is "a/" plus a random name.
    r.to = pick(6) == 0 ? path() : (slash == std::string::npos ? "" : r.path.substr(0, slash + 1)) + name();
    return r;
  }

 private:
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  std::string name() {
    static const char* kNames[] = {"a", "b", "ab", "a.b"};
    return kNames[pick(std::size(kNames))];
  }
  // One path in 20 is the root and one in 20 is invalid; the others have one to three components.
  std::string path() {
    switch (pick(20)) {
      case 0:
        return "";
      case 1:
        return "a//b";
      default: {
        std::string p = name();
        for (std::size_t depth = pick(3); depth > 0; --depth) p += "/" + name();
        return p;
      }
    }
  }
  std::mt19937 rng_;
};

TEST_F(StoreFixture, RandomOperationsMatchTheModel) {
  for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
    // Each seed starts with an empty store and a new model, so both hold just the root.
    reset();
    Model model;
    RandomRequests requests(seed);
    int changes = 0;
    for (int step = 0; step < 600; ++step) {
      auto request = requests.next();
      const std::string expected = describe(model.apply(request));
      if ((expected == "null" || expected == "true") && request.op != StoreOp::directory) ++changes;
      const std::string got = describe(store::handle_store_request(*store_, request));
      // Stops at the first difference, because later replies would merely follow from it. The seed
      // and step in the message locate the request.
      ASSERT_EQ(got, expected) << "seed " << seed << " step " << step << " op " << static_cast<int>(request.op)
                               << " path '" << request.path << "' to '" << request.to << "'";
    }
    EXPECT_GT(changes, 100) << "the generator should mostly make requests that change the tree";
  }
}

}  // namespace
}  // namespace corvanta::testing
