// Reading a service answer: the body is UTF-8, converted to the ANSI code page and parsed as a
// JSON object; anything that is not a JSON object reads as an empty object. The accessors
// below never throw and never fail: a missing member or one of another type gives the neutral
// value (false, 0, empty text), which is how every call reads the service's values.
//
// Stateless; safe from any thread.
#pragma once

#include <json/value.h>

#include <string>
#include <string_view>

#include "client/service/catalogue.h"

namespace tvl::service {

// The answer body (UTF-8 bytes) as a JSON object in the ANSI code page. Not JSON, or JSON whose
// top level is not an object: an empty object.
Json::Value ParseAnswer(std::string_view utf8Body);
// The same, telling apart a real JSON object (true) from a body that only reads as an empty one.
bool ParseAnswer(std::string_view utf8Body, Json::Value& answer);

// `object`'s member `name`; the null value when `object` is not an object or has no such member.
const Json::Value& Member(const Json::Value& object, std::string_view name);

// The truth rule: null false; a number true when not 0; a text true when not empty; true and
// false themselves; an array or object true when it has members.
bool TruthOf(const Json::Value& value);

// A value read as an integer: an integer as it is (cut to 32 bits' range), a real cut to its
// integer part, true 1 and false 0; missing, text, array or object 0. "status" is read so.
int IntegerOf(const Json::Value& value);

// A value read as a number (balances, amounts): numbers as they are, true 1, anything else 0.
double NumberOf(const Json::Value& value);

// A text value as it stands; a missing or non-text value gives an empty text.
std::string TextOf(const Json::Value& value);

// The answer's top-level "status" read as an integer.
int StatusOf(const Json::Value& answer);

// Whether a parsed answer of a 200 response meets `test`. Tests that judge nothing (None,
// RawBytes) always pass.
bool PassesTest(SuccessTest test, const Json::Value& answer);

}  // namespace tvl::service
