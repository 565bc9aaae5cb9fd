// Runs the batch latency test's echo engine unpaced: the worker pool (at its
// upper bound of 40 threads) sends echoes over the Linux ICMP sockets to
// 127.0.0.1 .. 127.0.0.254 as fast as replies come back, and prints echoes
// per second and CPU time per echo. Loopback only.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "catalogue/worker_pool.h"
#include "platform/posix/icmp_echo_socket.h"

namespace {

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto sec = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return sec(u.ru_utime) + sec(u.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zavik;
  const int total = argc > 1 ? std::stoi(argv[1]) : 20000;
  platform::posix::SocketIcmpEcho echo;
  {
    platform::EchoResult probe = echo.echo({"127.0.0.1", 56, 64, 1000});
    if (!probe.ok()) {
      std::printf("no ICMP echo on this machine (%s): nothing to measure\n", probe.error.c_str());
      return 0;
    }
  }
  catalogue::WorkerPool pool({40, 40});
  std::atomic<int> done{0}, replies{0};
  const double cpu0 = cpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < total; ++i) {
    std::string host = "127.0.0." + std::to_string(1 + i % 254);
    pool.submit([&, host] {
      if (echo.echo({host, 56, 64, 4000}).ok()) ++replies;
      ++done;
    });
  }
  while (done.load() < total) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double cpu = cpuSeconds() - cpu0;
  std::printf("workers: %zu\n", pool.threads());
  std::printf("echoes: %d (%d replies) in %.3f s\n", total, replies.load(), wall);
  std::printf("echoes per second: %.0f\n", total / wall);
  std::printf("CPU time per echo: %.1f us\n", cpu / total * 1e6);
  return 0;
}
