// interrupt.h - Ctrl-C and friends stop a run cleanly.
#pragma once

#include <csignal>

namespace render {

// Set by SIGINT, SIGTERM and SIGHUP once install_interrupt_handlers ran; the
// render loop stops at the next frame and its temporary files are removed.
extern volatile std::sig_atomic_t g_interrupted;
void install_interrupt_handlers();

}  // namespace render
