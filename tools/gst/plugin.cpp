// plugin.cpp - the GStreamer plugin that holds qeltransition.
#include <gst/gst.h>

#include "element.h"

namespace {

// Registers the qeltransition element when GStreamer loads the plugin; GST_RANK_NONE keeps
// autoplugging from picking it, so a pipeline must name it.
gboolean plugin_init(GstPlugin *plugin) {
  return gst_element_register(plugin, "qeltransition", GST_RANK_NONE, QEL_TYPE_TRANSITION);
}

}  // namespace

// GST_PLUGIN_DEFINE also reads PACKAGE itself, so it must be defined first.
#define PACKAGE "QEL_EffectDLL"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, qeltransition,
                  "Picture transitions of QEL_EffectDLL: band wipes, dissolves and a grey-mask cross-fade",
                  plugin_init, QEL_VERSION, "MIT/X11", PACKAGE, "QEL_EffectDLL")
