// What the billing workers read from answers beyond the common accessors of answer.h, and the
// fixed-point number texts of the markup and plaintexts they build.
//
// Stateless; safe from any thread.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tvl::billing {

// The elements of a list member: an array's elements in order, an object's member values in its
// member order; none for anything else ("allServices", "shareuserlist").
std::vector<const Json::Value*> ElementsOf(const Json::Value& list);

// A value read as a 64-bit integer: integers as they are, a real cut to its whole part, true 1;
// missing, text, array or object 0. Times in seconds since 1970 are read so.
std::int64_t WholeOf(const Json::Value& value);

// `value` with `decimals` digits after the point, rounded as printf's "%.Nf" does, always with a
// "." whatever the locale: Fixed(20, 1) is "20.0", Fixed(0, 2) is "0.00".
std::string Fixed(double value, int decimals);

}  // namespace tvl::billing
