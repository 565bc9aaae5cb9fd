#include "util/convert.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zavik::util {
namespace {

struct IntCase {
  const char* text;
  std::optional<int> value;  // nothing: not an integer
};

const IntCase kIntCases[] = {
    {"42", 42},
    {" \t-7\t ", -7},
    {"+15", 15},
    {"-2147483648", -2147483647 - 1},
    {"2147483647", 2147483647},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    // One sign at most, in front of the digits.
    {"+-5", std::nullopt},
    {"-+5", std::nullopt},
    {"++5", std::nullopt},
    {"--5", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {"5-", std::nullopt},
    // Only blanks and tabs are trimmed; nothing may follow the digits.
    {"\n5", std::nullopt},
    {"1 2", std::nullopt},
    {"0x10", std::nullopt},
    {"", std::nullopt},
    {"  ", std::nullopt},
};

TEST(ConvertToInt, ReadsDecimalWithOneOptionalSignAndRejectsTheRest) {
  for (const IntCase& c : kIntCases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    EXPECT_EQ(tryToInt(c.text), c.value);
    if (c.value) {
      EXPECT_EQ(toInt(c.text), *c.value);
    } else {
      EXPECT_THROW(toInt(c.text), ConvertError);
    }
  }
}

}  // namespace
}  // namespace zavik::util
