// entry.cpp - the frei0r functions of one plugin. Built once per effect,
// with QEL_FREI0R_EFFECT naming the library's index of it; these ten
// functions are all that the plugin exports (frei0r.map).
#include "f0r.h"

#include <new>

#include "effect_context.h"
#include "instance.h"
#include "qel/linked_module.h"

#ifndef QEL_FREI0R_EFFECT
#error "QEL_FREI0R_EFFECT selects the effect"
#endif
#if !defined(QEL_VERSION_MAJOR) || !defined(QEL_VERSION_MINOR)
#error "QEL_VERSION_MAJOR and QEL_VERSION_MINOR come from the build (the project's version)"
#endif

#define QEL_F0R_API extern "C" __attribute__((visibility("default")))

namespace {

using qel_frei0r::Instance;
using qel_frei0r::PluginKind;

const PluginKind &kind() { return qel_frei0r::plugin_kind(QEL_FREI0R_EFFECT); }

// The effects linked into this plugin, taken as a Module without loading
// anything. Made once and never destroyed: hosts call f0r_deinit whenever a
// transition closes, while other instances may still run.
const qel::Module *module() {
  const qel::LinkedModule &linked = qel::linked_module();
  if (!linked.opened.ok()) qel_frei0r::warn_once(std::string(kind().name) + ": " + linked.opened.message());
  return &linked.module;
}

}  // namespace

QEL_F0R_API int f0r_init(void) { return module()->is_open() ? 1 : 0; }

QEL_F0R_API void f0r_deinit(void) {}

QEL_F0R_API void f0r_get_plugin_info(f0r_plugin_info_t *info) {
  if (!info) return;
  info->name = kind().name;
  info->author = "QEL_EffectDLL";
  info->plugin_type = F0R_PLUGIN_TYPE_MIXER2;
  info->color_model = F0R_COLOR_MODEL_RGBA8888;
  info->frei0r_version = FREI0R_MAJOR_VERSION;
  // The project's version (frei0r has room for major.minor only).
  info->major_version = QEL_VERSION_MAJOR;
  info->minor_version = QEL_VERSION_MINOR;
  info->num_params = static_cast<int>(kind().params.size());
  info->explanation = kind().explanation;
}

QEL_F0R_API void f0r_get_param_info(f0r_param_info_t *info, int index) {
  if (!info || index < 0 || index >= static_cast<int>(kind().params.size())) return;
  *info = qel_frei0r::param_info(kind().params[static_cast<size_t>(index)]);
}

QEL_F0R_API f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
  if (width < 1 || height < 1 || width > 32767 || height > 32767 || !module()->is_open()) return nullptr;
  return new (std::nothrow) Instance(kind(), *module(), static_cast<int>(width), static_cast<int>(height));
}

QEL_F0R_API void f0r_destruct(f0r_instance_t instance) { delete static_cast<Instance *>(instance); }

QEL_F0R_API void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
  if (instance) static_cast<Instance *>(instance)->set(index, param);
}

QEL_F0R_API void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
  if (instance) static_cast<Instance *>(instance)->get(index, param);
}

QEL_F0R_API void f0r_update2(f0r_instance_t instance, double time, const uint32_t *in1, const uint32_t *in2,
                             const uint32_t *, uint32_t *out) {
  if (instance) static_cast<Instance *>(instance)->render(time, in1, in2, out);
}

// A mixer given a single frame (a host that knows only filters) passes it on.
QEL_F0R_API void f0r_update(f0r_instance_t instance, double time, const uint32_t *in, uint32_t *out) {
  if (instance) static_cast<Instance *>(instance)->render(time, in, in, out);
}
