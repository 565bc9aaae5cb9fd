// The test programs' entry: the composition of a test process installs the
// system's Traditional Chinese table, as the client does at start, in the
// standard forms whatever the locale the tests run under.
#include <gtest/gtest.h>

#include "i18n/traditional.h"
#include "platform/posix/opencc_traditional.h"

int main(int argc, char** argv) {
  zavik::i18n::installTraditionalTable(
      [] { return zavik::platform::posix::loadOpenccTraditional(zavik::i18n::TraditionalVariant::Standard); });
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
