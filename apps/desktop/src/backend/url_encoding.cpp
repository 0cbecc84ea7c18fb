/*
 * Converts text to and from the escaped forms used in URLs and form bodies. The two URL encoders
 * share one loop and differ only in the characters they keep, while form_encode and form_decode
 * work on name and value pairs with the form rules, where a space is "+".
 */
#include "backend/url_encoding.h"

#include <glib.h>

namespace corvanta::backend {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void append_escaped(std::string& out, unsigned char byte) {
  out.push_back('%');
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0x0F]);
}

// Asks keep only about bytes 0x21 to 0x7E; spaces, control bytes and non-ASCII bytes are escaped
// regardless. Both callers keep "%", so "a%20b" stays as it is and is not escaped twice.
template <class Keep>
std::string encode_url_part(std::string_view text, Keep keep) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\t' || byte == '\n' || byte == '\r') continue;
    if (byte <= 0x20 || byte >= 0x7F || !keep(byte)) {
      append_escaped(out, byte);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Works on bytes first: "%41" becomes "A", while "%4" at the end and "%zz" are copied unchanged.
std::string percent_decode_form(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      bytes.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  // Repair has to wait until all escapes are decoded, since one character may span several, as in
  // "%C3%A9".
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

}  // namespace

std::string encode_url_query(std::string_view query) {
  return encode_url_part(query, [](unsigned char byte) {
    return byte != '"' && byte != '#' && byte != '<' && byte != '>' && byte != '\'';
  });
}

std::string encode_url_path(std::string_view path) {
  return encode_url_part(path, [](unsigned char byte) {
    return byte != '"' && byte != '#' && byte != '<' && byte != '>' && byte != '?' && byte != '`' &&
           byte != '{' && byte != '}';
  });
}

// A literal plus is escaped to keep it apart from a space: the pair "a b", "1+1" gives
// "a+b=1%2B1".
std::string form_encode(const FormPairs& pairs) {
  std::string out;
  auto append = [&out](std::string_view text) {
    for (char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (g_ascii_isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
        out.push_back(c);
      } else if (c == ' ') {
        out.push_back('+');
      } else {
        append_escaped(out, byte);
      }
    }
  };
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out.push_back('&');
    append(pairs[i].first);
    out.push_back('=');
    append(pairs[i].second);
  }
  return out;
}

// Splits before decoding, so an escaped "%26" or "%3D" stays inside its name or value. Only the
// first "=" divides a piece: "a=b=c&&d" gives ("a", "b=c") and ("d", "").
FormPairs form_decode(std::string_view text) {
  FormPairs pairs;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      const std::string_view name = piece.substr(0, eq);
      const std::string_view value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
      pairs.emplace_back(percent_decode_form(name), percent_decode_form(value));
    }
    // When the last piece ends at text.size(), this moves start one past it and ends the loop.
    start = end + 1;
  }
  return pairs;
}

}  // namespace corvanta::backend
