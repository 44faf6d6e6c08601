// A user's C++ host: MaskFade between the built-in pictures at 16 bits, from
// the module QEL_MODULE names; the last frame must be the incoming picture.
#include <cstdio>

#include "qel/module.h"
#include "qel/picture.h"
#include "qel/transition.h"

int main() {
  qel::Module module;
  if (qel::Status st = module.open(QEL_MODULE); !st) {
    std::fprintf(stderr, "%s\n", st.message().c_str());
    return 1;
  }
  const int w = 96, h = 64;
  qel::Picture from = qel::builtin_picture("from", w, h), to = qel::builtin_picture("to", w, h);
  qel::GreyPicture mask = qel::builtin_mask("radial", w, h);
  qel::Settings s;
  s.effect = module.find("MaskFade");
  s.depth = 16;
  qel::Transition t;
  if (qel::Status st = t.prepare(module, s, from, to, &mask); !st) {
    std::fprintf(stderr, "%s\n", st.message().c_str());
    return 1;
  }
  int frames = 0;
  while (t.next_frame()) ++frames;
  const bool same = t.frame().bytes == qel::to_frame(to, 16).bytes;
  std::printf("%s from %s: %d frames, %s\n", module.effects()[s.effect].c_str(), module.path().c_str(), frames,
              same ? "ends on the incoming picture" : "MISMATCH");
  return same && frames > 1 ? 0 : 1;
}
