// The test programs' entry: the composition of a test process installs the
// system's Traditional Chinese character table, as the client does at start.
#include <gtest/gtest.h>

#include "i18n/traditional.h"
#include "platform/posix/opencc_characters.h"

int main(int argc, char** argv) {
  zavik::i18n::installTraditionalTable(
      zavik::i18n::TraditionalTable(zavik::platform::posix::loadOpenccCharacters()));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
