#pragma once

#include "common/bytes.h"

namespace corvanta::store {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(ByteView bytes) noexcept;

}  // namespace corvanta::store
