/*
 * Keeps the simulated process and service lists that the dial-up repair inspects. Ending a
 * terminable process marks each service it hosts as stopped, so a later startService can succeed
 * on them. Every start attempt is recorded with the loop's current time, whatever it answers, and
 * onServiceStarted runs only when a stopped service really starts. Service names match without
 * regard to case, so one service never appears under two spellings.
 */
#include "platform/sim/sim_services.h"

#include <algorithm>
#include <cctype>

namespace zavik::platform::sim {

namespace {

// Service names are compared without regard to case, as the manager does.
bool sameName(const std::string& a, const std::string& b) {
  // Lengths are compared first, and each char is cast to unsigned char because tolower is
  // undefined for negative values other than EOF; "dhcp" matches "Dhcp".
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

void SimServices::addProcess(Process process) { processes_.push_back(std::move(process)); }

// An existing name in any case only updates its running state and keeps its first spelling, so the
// list never holds duplicates.
void SimServices::addService(const std::string& name, bool running) {
  if (Service* s = findService(name)) {
    s->running = running;
    return;
  }
  services_.push_back({name, running});
}

void SimServices::installDesktop() {
  const std::vector<std::string> netsvcs = {"AudioSrv", "CryptSvc", "RasMan", "Dhcp", "lanmanworkstation", "netman"};
  // The fields run pid, name, command line, hosted services, readable, terminable: System and
  // services.exe can be neither read nor ended, while ending 1044 stops all six netsvcs services.
  addProcess({4, "System", "", {}, false, false});
  addProcess({612, "services.exe", "C:\\WINDOWS\\system32\\services.exe", {}, false, false});
  addProcess({884, "svchost.exe", "C:\\WINDOWS\\system32\\svchost.exe -k DcomLaunch", {}, true, true});
  addProcess({1044, "svchost.exe", "C:\\WINDOWS\\System32\\svchost.exe -k netsvcs", netsvcs, true, true});
  addProcess({1672, "explorer.exe", "C:\\WINDOWS\\Explorer.EXE", {}, true, true});
  for (const auto& name : netsvcs) addService(name, true);
}

std::vector<ProcessEntry> SimServices::processes() {
  std::vector<ProcessEntry> list;
  for (const auto& p : processes_) list.push_back({p.pid, p.exeName});
  return list;
}

std::string SimServices::commandLine(std::uint32_t pid) {
  for (const auto& p : processes_)
    if (p.pid == pid) return p.commandLineReadable ? p.commandLine : std::string();
  return {};
}

bool SimServices::terminateProcess(std::uint32_t pid) {
  auto it = std::find_if(processes_.begin(), processes_.end(), [&](const Process& p) { return p.pid == pid; });
  // A protected process stays and its services keep running; terminated lists only processes
  // actually ended.
  if (it == processes_.end() || !it->terminable) return false;
  for (const auto& name : it->hostedServices)
    if (Service* s = findService(name)) s->running = false;
  processes_.erase(it);
  terminated_.push_back(pid);
  return true;
}

bool SimServices::startService(const std::string& name) {
  Service* s = findService(name);
  // An unknown name or an already running service is a failure, yet is still recorded in starts.
  const bool starts = s && !s->running;
  starts_.push_back({name, loop_.nowMs(), starts});
  if (!starts) return false;
  s->running = true;
  // The callback gets the stored spelling, not the one asked for.
  if (onServiceStarted) onServiceStarted(s->name);
  return true;
}

bool SimServices::serviceRunning(const std::string& name) const {
  const Service* s = findService(name);
  return s && s->running;
}

bool SimServices::processRunning(std::uint32_t pid) const {
  return std::any_of(processes_.begin(), processes_.end(), [&](const Process& p) { return p.pid == pid; });
}

SimServices::Service* SimServices::findService(const std::string& name) {
  for (auto& s : services_)
    if (sameName(s.name, name)) return &s;
  return nullptr;
}

const SimServices::Service* SimServices::findService(const std::string& name) const {
  for (const auto& s : services_)
    if (sameName(s.name, name)) return &s;
  return nullptr;
}

}  // namespace zavik::platform::sim
