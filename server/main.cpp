// zavik-demo-server --port N [--data-dir D]
// Serves the demo account service on 127.0.0.1 until SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "server/demo_service.h"

namespace {

int usage() {
  std::cerr << "usage: zavik-demo-server --port N [--data-dir D]\n"
               "  N = 0 picks a free port; the service binds 127.0.0.1 only.\n";
  return 2;
}

bool parsePort(const char* text, int& port) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int port = -1;
  std::string dataDir;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      if (!parsePort(argv[++i], port)) return usage();
    } else if (arg == "--data-dir" && i + 1 < argc) {
      dataDir = argv[++i];
    } else {
      return usage();
    }
  }
  if (port < 0) return usage();

  // Block the stop signals before any thread starts, so that only sigwait
  // below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  zavik::server::DemoService service(dataDir);
  if (!service.start(port)) {
    std::cerr << "zavik-demo-server: cannot listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  std::cout << "listening on " << service.host() << std::endl;

  int received = 0;
  sigwait(&stopSignals, &received);
  service.stop();
  return 0;
}
