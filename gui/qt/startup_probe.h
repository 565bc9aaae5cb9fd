#pragma once
// The start-up bench's probe (ZAVIK_STARTUP_PROBE set, see
// gui/qt/bench/client_start_bench.cpp): once the client's first window has
// been painted, one line goes to standard error,
//   startup: first window painted <object name> <CLOCK_MONOTONIC seconds>
// which the bench compares with its own clock at the client's launch.
namespace zavik::gui {

// Watches the application's paint events when the variable is set; call once
// the QApplication exists.
void installStartupProbe();

}  // namespace zavik::gui
