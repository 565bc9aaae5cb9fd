// zavik-demo-server --port N [--data-dir D] [--bind A] [--line-net A.B.C.0/24]
// Serves the demo account service on 127.0.0.1 (or A) until SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "server/demo_service.h"
#include "server/replies.h"

namespace {

int usage() {
  std::cerr << "usage: zavik-demo-server --port N [--data-dir D] [--bind A] [--line-net A.B.C.0/24]\n"
               "  N = 0 picks a free port; the service binds 127.0.0.1 unless --bind names\n"
               "  another IPv4 address of this machine. --line-net serves every line at\n"
               "  A.B.C.<its last number> instead of 127.0.0.<its last number>.\n";
  return 2;
}

// Accepts text that strtol reads completely as a value in 0..65535; "80x", an empty text or 70000
// fail, while 0 asks for a free port.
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
  std::string bindAddress = "127.0.0.1";
  std::string linePrefix;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Each option takes the next argument; an option given last without a value, or any unknown
    // argument, ends in usage().
    if (arg == "--port" && i + 1 < argc) {
      if (!parsePort(argv[++i], port)) return usage();
    } else if (arg == "--data-dir" && i + 1 < argc) {
      dataDir = argv[++i];
    } else if (arg == "--bind" && i + 1 < argc) {
      bindAddress = argv[++i];
      // Reuses the /24 parser to check the bind address: appending "/24" makes it accept exactly a
      // dotted IPv4 address.
      if (zavik::server::linePrefixOf(bindAddress + "/24").empty()) return usage();
    } else if (arg == "--line-net" && i + 1 < argc) {
      linePrefix = zavik::server::linePrefixOf(argv[++i]);
      if (linePrefix.empty()) return usage();
    } else {
      return usage();
    }
  }
  // port starts at -1, so --port is required.
  if (port < 0) return usage();

  // Block the stop signals before any thread starts, so that only sigwait
  // below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  zavik::server::DemoService service(dataDir);
  // An empty prefix keeps each line at its own 127.0.0.x address.
  service.setLinePrefix(linePrefix);
  if (!service.start(port, bindAddress)) {
    std::cerr << "zavik-demo-server: cannot listen on " << bindAddress << ":" << port << "\n";
    return 1;
  }
  // std::endl flushes, so a process reading stdout sees the actual port at once, including the one
  // picked for --port 0.
  std::cout << "listening on " << service.host() << std::endl;

  int received = 0;
  // The main thread waits here; either signal stops the service and the program exits with 0.
  sigwait(&stopSignals, &received);
  service.stop();
  return 0;
}
