// instance.h - one frei0r instance: a frame size, the host's parameter
// values, and the transition planned for them.
//
// Every update renders the frame at the current progress from the two
// inputs alone (the host library's frame_at), never from an earlier output:
// hosts seek, repeat frames, hand over fresh buffers and run several
// instances of one transition on several threads. MLT's slices even call one
// instance from several threads at once, so the instance keeps its values
// under a lock and each render works on a planned transition that no later
// change of parameters can alter under it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "params.h"

namespace qel_frei0r {

class Instance {
 public:
  Instance(const PluginKind &kind, const qel::Module &module, int width, int height);

  void set(int index, const void *param);
  void get(int index, void *param);

  // frei0r's update2 for 32-bit RGBA frames of the instance's size.
  void render(double time, const uint32_t *from, const uint32_t *to, uint32_t *out);

 private:
  struct Planned {
    qel::ViewTransition transition;
    bool keying = false;
    uint32_t key_pixel = 0;  // the key as an RGBA pixel of alpha 0
  };
  std::shared_ptr<const Planned> planned(double time, double &t);
  std::vector<uint32_t> take_scratch();
  void give_back(std::vector<uint32_t> scratch);

  const PluginKind &kind_;
  const qel::Module &module_;
  const int width_, height_;
  std::mutex lock_;
  Values values_;
  bool replan_ = true;
  std::shared_ptr<const Planned> planned_;
  std::vector<std::vector<uint32_t>> scratch_;  // spare frames for MaskFade's TO, reused
};

}  // namespace qel_frei0r
