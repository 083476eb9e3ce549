// Any value a record table can write (records, lists of them, optionals) as compact JSON.
#pragma once

#include <string>

#include "base/json_record.hpp"

namespace tevask::test {

template <class T>
std::string json_text(const T& value) {
  std::string out;
  json::TextWriter w(out);
  json::put(w, value);
  return out;
}

}  // namespace tevask::test
