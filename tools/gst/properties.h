// properties.h - qeltransition's GObject properties, each with the blurb
// gst-inspect-1.0 shows, and the values they hold: set from any thread (the
// controller sets progress on the streaming thread), read by the streaming
// thread once per frame.
#pragma once

#include <gst/gst.h>

#include <memory>
#include <mutex>
#include <string>

#include "plan.h"

namespace qel_gst {

// The mask file is read off the streaming thread: by set_mask on a started
// element, by start otherwise; the values take the new mask's name only
// together with its file, so that a frame never sees one without the other.
struct PropertyStore {
  std::mutex lock;  // the values; held only briefly, never over a read
  Properties values;
  std::shared_ptr<const MaskFile> mask_file;  // for values.mask, when it names a file
  Properties snapshot(std::shared_ptr<const MaskFile> &file);  // copies, taken together under the lock
  Placement placement();  // fit and background, taken under the lock

  void set_mask(const std::string &name);
  void start();  // reads the mask file named while stopped
  void stop();   // a later start reads it again

 private:
  std::mutex loading;  // orders set_mask, start and stop; held over the file's read
  bool started = false;
};

// Installs the properties on the element's class; `store` finds an
// instance's values.
void install_properties(GObjectClass *object, PropertyStore &(*store)(GObject *));

}  // namespace qel_gst
