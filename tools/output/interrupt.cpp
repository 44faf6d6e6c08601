// interrupt.cpp - signal handlers that only raise a flag.
#include "interrupt.h"

#include <signal.h>

#include <cstring>
#include <initializer_list>

namespace render {

volatile std::sig_atomic_t g_interrupted = 0;

namespace {
void on_signal(int) { g_interrupted = 1; }
}  // namespace

void install_interrupt_handlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  // A dead ffmpeg shows as a failed write, not as a killed qel-render.
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace render
