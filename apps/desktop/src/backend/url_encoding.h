#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvanta::backend {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// The query and path of a special-scheme URL as a WHATWG URL parser stores them: tabs and line
// breaks are removed and the bytes that may not stand there are percent-encoded.
std::string encode_url_query(std::string_view query);
std::string encode_url_path(std::string_view path);

// application/x-www-form-urlencoded serialisation and parsing. Parsing skips empty pieces, turns
// "+" into a space, leaves malformed "%" sequences as they are and replaces invalid UTF-8.
std::string form_encode(const FormPairs& pairs);
FormPairs form_decode(std::string_view text);

}  // namespace corvanta::backend
