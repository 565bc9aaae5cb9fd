// The GUI tests run on Qt's offscreen platform unless told otherwise, so
// they need no display (listing them neither).
#include <gtest/gtest.h>

#include <QApplication>

#include "i18n/traditional.h"
#include "platform/posix/opencc_traditional.h"

// Under LeakSanitizer: Chromium inside Qt WebEngine, and the system libraries
// it loads, keep allocations for the life of the process. They are not the
// client's. (LeakSanitizer asks for this function; other builds ignore it.)
// The sanitizer runtime's own realloc stops the fast unwinder, so one of the
// web engine's allocations shows with no frame beyond libubsan: with full
// stacks (fast_unwind_on_malloc=0) it is the web engine's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6WebEngineCore.so\n"
         "leak:libfontconfig.so\n"
         "leak:libudev.so\n"
         "leak:libubsan.so\n";
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  zavik::i18n::installTraditionalTable(
      [] { return zavik::platform::posix::loadOpenccTraditional(zavik::i18n::TraditionalVariant::Standard); });
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
