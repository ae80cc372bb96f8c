#include "platform/Application.h"

#include <signal.h>

namespace engine {

void Application::InstallStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = [](int sig) { stopSignal_ = sig; };
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: blocking calls return EINTR
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

}  // namespace engine
