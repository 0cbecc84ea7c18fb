/*
 * Decides by spelling alone which names are accepted. Apart from the pointer name, a name is
 * peeled from the left: session prefix, hex id, then an ending that is empty, one of three fixed
 * ones, or a flow id between two markers.
 */
#include "vault/secret_key.h"

#include <algorithm>
#include <array>

namespace corvanta::vault {
namespace {

constexpr std::string_view kPointer = "corvanta.auth.production.pointer";
constexpr std::string_view kSessionPrefix = "corvanta.auth.production.session.";
constexpr std::string_view kFlowStart = "-flow-";
constexpr std::string_view kCodeVerifier = "-code-verifier";
constexpr std::size_t kHexDigits = 32;
// The fixed parts take 33 + 32 + 6 + 14 = 85 characters, so 93 to 149 leaves a flow id of 8 to 64.
constexpr std::size_t kFlowNameMin = 93;
constexpr std::size_t kFlowNameMax = 149;

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_flow_id_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::optional<SecretName> check_secret_key(std::string_view name) noexcept {
  if (name == kPointer) return SecretName::other;
  if (!name.starts_with(kSessionPrefix)) return std::nullopt;
  auto rest = name.substr(kSessionPrefix.size());
  // The length is tested first, as the iterator range would otherwise run past the end.
  if (rest.size() < kHexDigits || !std::all_of(rest.begin(), rest.begin() + kHexDigits, is_hex)) return std::nullopt;
  auto ending = rest.substr(kHexDigits);
  if (ending.empty()) return SecretName::bare_session;
  constexpr std::array<std::string_view, 3> kFixedEndings{"-user", "-code-verifier", "-flows-code-verifier"};
  if (std::find(kFixedEndings.begin(), kFixedEndings.end(), ending) != kFixedEndings.end()) {
    return SecretName::other;
  }
  // At least 93 characters means an ending of at least 28, more than the 20 of both markers, so
  // these cannot overlap and the subtraction below cannot wrap.
  if (name.size() < kFlowNameMin || name.size() > kFlowNameMax) return std::nullopt;
  if (!ending.starts_with(kFlowStart) || !ending.ends_with(kCodeVerifier)) return std::nullopt;
  auto id = ending.substr(kFlowStart.size(), ending.size() - kFlowStart.size() - kCodeVerifier.size());
  if (!std::all_of(id.begin(), id.end(), is_flow_id_char)) return std::nullopt;
  return SecretName::other;
}

}  // namespace corvanta::vault
