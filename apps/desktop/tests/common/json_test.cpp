/*
 * Pins down JSON parsing, dumping and field-by-field reading, including the exact error texts.
 * parse_json returns a document or a message and is stricter than the underlying library about
 * repeated keys and nesting depth. ObjectReader then takes fields from one object by name and type
 * and remembers which keys were asked for, so that finish can report a leftover. Reads therefore
 * have to come before finish.
 */
#include "common/json.h"

#include <functional>

#include <gtest/gtest.h>

namespace corvanta {
namespace {

std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Keys are compared within one object at a time. In the third case the k of the first element is
// no clash; the error comes from the second element repeating its own.
TEST(ParseJson, RefusesDuplicateKeysAtAnyDepth) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"a":1,"a":2})", "duplicate field `a`"},
      {R"({"x":{"b":1,"c":2,"b":1}})", "duplicate field `b`"},
      {R"([{"k":1},{"k":1,"k":null}])", "duplicate field `k`"},
      {R"({"":1,"":1})", "duplicate field ``"},
  };
  for (const auto& [text, error] : cases) {
    auto parsed = parse_json(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error(), error);
  }
}

TEST(ParseJson, SameKeyInSeparateObjectsIsFine) {
  auto parsed = parse_json(R"({"a":{"a":1},"b":[{"a":1},{"a":2}]})");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ((*parsed)["b"][1]["a"], 2);
}

// The later value replaces the earlier one completely, even when its type differs.
TEST(ParseJson, AllowedDuplicatesKeepTheLastValue) {
  auto parsed = parse_json(R"({"a":1,"a":{"b":2}})", DuplicateKeys::allow);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(dump_json(*parsed), R"({"a":{"b":2}})");
}

TEST(ParseJson, BuildsTheSameDocumentAsTheLibrary) {
  // The large number is 2^64 - 1, which fits only an unsigned 64-bit integer; it must not turn
  // into a negative or floating-point value.
  const std::string_view text =
      R"({"z":[1,-2,3.5,true,false,null,"s\u00e9",[],{}],"a":{"n":18446744073709551615}})";
  auto parsed = parse_json(text);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(*parsed, Json::parse(text));
  EXPECT_TRUE((*parsed)["a"]["n"].is_number_unsigned());
}

TEST(ParseJson, DescribesSyntaxErrorsWithPosition) {
  const std::string_view broken[] = {
      "", "{", "[1,]", R"({"a" 1})", "1 2", "\"\xff\"", "{'a':1}", "nul",
  };
  for (auto text : broken) {
    auto parsed = parse_json(text);
    ASSERT_FALSE(parsed.ok()) << text;
    // Every input is a single line, so only the column varies and is left open here.
    EXPECT_NE(parsed.error().find(" at line 1, column "), std::string::npos) << parsed.error();
    // The library's own exception prefix must not leak into the message.
    EXPECT_EQ(parsed.error().find("[json.exception"), std::string::npos) << parsed.error();
  }
}

// The library puts the position first in its text; here it is moved to the end. Column 4 is the
// closing bracket, where a value was expected.
TEST(ParseJson, PutsTheReasonBeforeThePosition) {
  auto parsed = parse_json("[1,]");
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error(),
            "syntax error while parsing value - unexpected ']'; expected '[', '{', or a literal at "
            "line 1, column 4");
}

// 1e400 is valid syntax but exceeds the largest double, about 1.8e308. It is reported as an error
// rather than becoming infinity, and this message has no position.
TEST(ParseJson, RefusesNumbersOutOfRange) {
  auto parsed = parse_json("[1e400]");
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error(), "number overflow parsing '1e400'");
}

// The limit lies exactly between 128 and 129 levels. The input with 100000 levels must come back
// as an ordinary error instead of using up the stack.
TEST(ParseJson, LimitsNesting) {
  EXPECT_TRUE(parse_json(nested_arrays(128)).ok());
  auto deep = parse_json(nested_arrays(129));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error(), "recursion limit exceeded");
  EXPECT_FALSE(parse_json(nested_arrays(100000)).ok());
}

// Keys are repaired as well as values. Each faulty sequence becomes U+FFFD, written here as ef bf
// bd; the cut-off two-byte start e2 82 yields a single replacement, not two.
TEST(DumpJson, ReplacesInvalidUtf8InsteadOfThrowing) {
  Json value = {{"k", std::string("a\xff" "b")}, {std::string("\xc3"), 1}};
  EXPECT_EQ(dump_json(value), "{\"k\":\"a\xef\xbf\xbd" "b\",\"\xef\xbf\xbd\":1}");
  OrderedJson ordered = {{"v", std::string("\xe2\x82")}};
  EXPECT_EQ(dump_json(ordered), "{\"v\":\"\xef\xbf\xbd\"}");
}

// Both objects get b before a. Json writes its keys sorted, while OrderedJson keeps the order of
// insertion, so the choice of type decides the output.
TEST(DumpJson, SortsMapsAndKeepsRecordOrder) {
  Json sorted;
  sorted["b"] = 1;
  sorted["a"] = 2;
  OrderedJson ordered;
  ordered["b"] = 1;
  ordered["a"] = 2;
  EXPECT_EQ(dump_json(sorted), R"({"a":2,"b":1})");
  EXPECT_EQ(dump_json(ordered), R"({"b":1,"a":2})");
}

// Each case reads one field and renders the outcome as "=value" or the error text.
struct ReadCase {
  std::string_view name;
  std::function<std::string(ObjectReader&)> read;
  std::string_view expected;
};

// Brings results of different types into one text form so that they fit one table. The leading "="
// keeps a value that was read apart from an error message.
template <class T>
std::string render(const Result<T, std::string>& result) {
  if (!result.ok()) return result.error();
  // if constexpr is needed because each branch compiles for its own type only; the last one
  // expects text that can be appended to "=".
  if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    return *result ? "=" + **result : "=null";
  } else if constexpr (std::is_same_v<T, bool>) {
    return *result ? "=true" : "=false";
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return "=" + std::to_string(*result);
  } else {
    return "=" + *result;
  }
}

// Two kinds of fault are told apart: a wrong JSON type is an "invalid type", an integer outside
// the limits an "invalid value". A float is a type fault even when it is whole, as 1.0 shows.
// string refuses null, whereas optional_string treats null and a missing key alike but still
// rejects other types.
TEST(ObjectReader, DescribesEveryFaultLikeAReader) {
  // The field big is above INT64_MAX. Converted to a signed value before the range check, it would
  // wrap to -1 and pass the widest limits, so it has to be refused as an unsigned number.
  const Json object = Json::parse(R"({"s":"x","q":"say \"hi\"","b":true,"i":5,"f":1.5,"w":1.0,
      "n":null,"neg":-3,"big":18446744073709551615,"o":{},"a":[]})");
  const ReadCase cases[] = {
      {"string", [](ObjectReader& r) { return render(r.string("s")); }, "=x"},
      {"string from bool", [](ObjectReader& r) { return render(r.string("b")); },
       "invalid type: boolean `true`, expected a string"},
      {"string from map", [](ObjectReader& r) { return render(r.string("o")); },
       "invalid type: map, expected a string"},
      {"string from array", [](ObjectReader& r) { return render(r.string("a")); },
       "invalid type: sequence, expected a string"},
      {"string from null", [](ObjectReader& r) { return render(r.string("n")); },
       "invalid type: null, expected a string"},
      {"missing string", [](ObjectReader& r) { return render(r.string("absent")); },
       "missing field `absent`"},
      {"bool", [](ObjectReader& r) { return render(r.boolean("b")); }, "=true"},
      {"bool from string", [](ObjectReader& r) { return render(r.boolean("s")); },
       "invalid type: string \"x\", expected a boolean"},
      {"bool from quoted string", [](ObjectReader& r) { return render(r.boolean("q")); },
       "invalid type: string \"say \\\"hi\\\"\", expected a boolean"},
      {"missing bool", [](ObjectReader& r) { return render(r.boolean("absent")); },
       "missing field `absent`"},
      {"optional present", [](ObjectReader& r) { return render(r.optional_string("s")); }, "=x"},
      {"optional null", [](ObjectReader& r) { return render(r.optional_string("n")); }, "=null"},
      {"optional missing", [](ObjectReader& r) { return render(r.optional_string("absent")); },
       "=null"},
      {"optional from integer", [](ObjectReader& r) { return render(r.optional_string("i")); },
       "invalid type: integer `5`, expected a string"},
      {"integer", [](ObjectReader& r) { return render(r.integer("i", 0, 10)); }, "=5"},
      {"negative integer", [](ObjectReader& r) { return render(r.integer("neg", -5, 0)); }, "=-3"},
      {"integer below range", [](ObjectReader& r) { return render(r.integer("i", 6, 10)); },
       "invalid value: integer `5`, expected an integer between 6 and 10"},
      {"integer above range", [](ObjectReader& r) { return render(r.integer("i", 0, 4)); },
       "invalid value: integer `5`, expected an integer between 0 and 4"},
      {"negative below range", [](ObjectReader& r) { return render(r.integer("neg", 0, 9)); },
       "invalid value: integer `-3`, expected an integer between 0 and 9"},
      {"unsigned beyond int64",
       [](ObjectReader& r) { return render(r.integer("big", INT64_MIN, INT64_MAX)); },
       "invalid value: integer `18446744073709551615`, expected an integer between "
       "-9223372036854775808 and 9223372036854775807"},
      {"integer from fraction", [](ObjectReader& r) { return render(r.integer("f", 0, 10)); },
       "invalid type: floating point `1.5`, expected an integer between 0 and 10"},
      {"integer from whole float", [](ObjectReader& r) { return render(r.integer("w", 0, 10)); },
       "invalid type: floating point `1.0`, expected an integer between 0 and 10"},
      {"integer from string", [](ObjectReader& r) { return render(r.integer("s", 0, 10)); },
       "invalid type: string \"x\", expected an integer between 0 and 10"},
  };
  for (const auto& c : cases) {
    // A fresh reader per case keeps the record of keys read from carrying over between rows.
    auto reader = ObjectReader::of(object);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(c.read(*reader), c.expected) << c.name;
  }
}

// The check happens when the reader is created, so no field can be read from an array, text, null
// or boolean.
TEST(ObjectReader, RefusesNonObjects) {
  const std::pair<Json, std::string_view> cases[] = {
      {Json::array(), "invalid type: sequence, expected a map"},
      {Json("t"), "invalid type: string \"t\", expected a map"},
      {Json(nullptr), "invalid type: null, expected a map"},
      {Json(false), "invalid type: boolean `false`, expected a map"},
  };
  for (const auto& [value, error] : cases) {
    auto reader = ObjectReader::of(value);
    ASSERT_FALSE(reader.ok());
    EXPECT_EQ(reader.error(), error);
  }
}

TEST(ObjectReader, FinishNamesTheFirstUnreadKey) {
  const Json object = {{"a", 1}, {"b", true}, {"c", nullptr}};
  auto reader = ObjectReader::of(object);
  ASSERT_TRUE(reader.ok());
  ASSERT_TRUE(reader->value("a").ok());
  // Asking with has does not count as reading: finish still names b afterwards.
  EXPECT_TRUE(reader->has("b"));
  EXPECT_FALSE(reader->has("z"));
  auto unread = reader->finish();
  ASSERT_FALSE(unread.ok());
  EXPECT_EQ(unread.error(), "unknown field `b`");

  // finish can be called again after a failure; once b and c have been read, nothing is left to
  // report.
  ASSERT_TRUE(reader->boolean("b").ok());
  ASSERT_TRUE(reader->optional_string("c").ok());
  EXPECT_TRUE(reader->finish().ok());
}

// Asking for a key marks it even if its type is wrong. The caller is thus left with the type
// error, and finish does not report the same key as unknown.
TEST(ObjectReader, FailedReadStillCountsAsRead) {
  const Json object = {{"a", "text"}};
  auto reader = ObjectReader::of(object);
  ASSERT_TRUE(reader.ok());
  EXPECT_FALSE(reader->boolean("a").ok());
  EXPECT_TRUE(reader->finish().ok());
}

// The second argument is inserted as given, so callers supply the wording of the expectation,
// article included.
TEST(DescribeInvalidType, NamesValueAndExpectation) {
  EXPECT_EQ(describe_invalid_type(Json(2), "a string"), "invalid type: integer `2`, expected a string");
  EXPECT_EQ(describe_invalid_type(Json(-2.25), "x"), "invalid type: floating point `-2.25`, expected x");
}

}  // namespace
}  // namespace corvanta
