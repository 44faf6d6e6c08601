// properties.h - qeltransition's GObject properties, each with the blurb
// gst-inspect-1.0 shows, and the values they hold: set from any thread (the
// controller sets progress on the streaming thread), read by the streaming
// thread once per frame.
#pragma once

#include <gst/gst.h>

#include <mutex>

#include "plan.h"

namespace qel_gst {

struct PropertyStore {
  std::mutex lock;
  Properties values;
  Properties snapshot();  // a copy, taken under the lock
  Placement placement();  // fit and background, taken under the lock
};

// Installs the properties on the element's class; `store` finds an
// instance's values.
void install_properties(GObjectClass *object, PropertyStore &(*store)(GObject *));

}  // namespace qel_gst
