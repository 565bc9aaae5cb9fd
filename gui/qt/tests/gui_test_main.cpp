// The GUI tests run on Qt's offscreen platform unless told otherwise, so
// they need no display (listing them neither).
#include <gtest/gtest.h>

#include <QApplication>

#include "i18n/traditional.h"
#include "platform/posix/opencc_traditional.h"

// The web engine's sanitizer settings: web_engine_sanitizer.cpp.

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  zavik::i18n::installTraditionalTable(
      [] { return zavik::platform::posix::loadOpenccTraditional(zavik::i18n::TraditionalVariant::Standard); });
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
