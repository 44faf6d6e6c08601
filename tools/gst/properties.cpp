// properties.cpp - qeltransition's properties: their GParamSpecs, blurbs and values.
#include "properties.h"

#include <string>

#include "qel/catalog.h"

namespace qel_gst {

namespace {

// Installs the element's GObject properties and carries values between GObject's set and get calls
// and each instance's PropertyStore. install_properties has to run first, since it stores the
// accessor through which set_property and get_property find an instance. Two mutexes share the
// work: `lock` guards the values, and `loading` puts set_mask, start and stop in order while a
// mask file is read. Where both are held, `loading` is taken first. snapshot and placement need
// only `lock`, so a frame does not wait for a file.
PropertyStore &(*store_of)(GObject *) = nullptr;

// GObject reserves property id 0, so kPropNone fills it and the real ids start at 1. GObject hands
// back the id given at installation, so a new property needs an entry here, an install call and
// its handling in both accessors.
enum Prop {
  kPropNone, kEffect, kPattern, kBlockSize, kStride, kMask, kSpread, kKey, kKeying, kProgress, kDuration, kOffset,
  kFit, kBackground
};

// The effects of the host's catalog, in the library's order: "LRScroll:
// <summary>", nick "lrscroll". GLib keeps the strings' pointers for as long
// as the type exists, which is the process's life.
GType effect_type() {
  // A local static's initializer runs once even when threads race to the first call, so the type
  // name is registered a single time; GLib refuses a second registration.
  static const GType type = [] {
    constexpr int count = kMaskFade + 1;
    static std::string names[count], nicks[count];
    // One entry more than the effects: the zeroed last one ends the list for GLib. With kMaskFade
    // at 4, count is 5 and the array holds 6.
    static GEnumValue values[count + 1] = {};
    for (int i = 0; i < count; ++i) {
      const qel::EffectInfo &info = qel::effect_catalog()[static_cast<size_t>(i)];
      names[i] = info.name + ": " + info.summary;
      nicks[i] = info.name;
      // The ASCII conversion ignores the locale, so a nick used in a pipeline description is the
      // same everywhere.
      for (char &c : nicks[i]) c = static_cast<char>(g_ascii_tolower(c));
      values[i] = {i, names[i].c_str(), nicks[i].c_str()};
    }
    return g_enum_register_static("QelTransitionEffect", values);
  }();
  return type;
}

GType pattern_type() {
  // Each number is the index into qel::kWipePatterns that supplies the nick, so only the
  // descriptions have to be kept in step with the library's order by hand.
  static const GEnumValue values[] = {
      {0, "All bands open together", qel::kWipePatterns[0]},
      {1, "All bands open together, from the other edge", qel::kWipePatterns[1]},
      {2, "Bands open one after another in a slanted front", qel::kWipePatterns[2]},
      {3, "Bands open one after another, from the other side", qel::kWipePatterns[3]},
      {0, nullptr, nullptr}};
  static const GType type = g_enum_register_static("QelTransitionPattern", values);
  return type;
}

// The values are qel::Fit's.
GType fit_type() {
  // Using the enumerators' own numbers lets set_property and get_property convert with a plain
  // cast.
  static const GEnumValue values[] = {
      {static_cast<int>(qel::Fit::contain),
       "The whole picture, scaled to meet the frame's nearer sides and centred on the background colour", "contain"},
      {static_cast<int>(qel::Fit::cover), "The picture scaled to fill the frame, the overhang cut off evenly",
       "cover"},
      {static_cast<int>(qel::Fit::stretch), "The picture scaled to the frame's width and height, out of shape",
       "stretch"},
      {0, nullptr, nullptr}};
  static const GType type = g_enum_register_static("QelTransitionFit", values);
  return type;
}

void set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec) {
  PropertyStore &s = store_of(object);
  // The mask is handled before `lock` is taken, because set_mask takes `loading` and then `lock`
  // itself, and a std::mutex must not be locked twice by one thread.
  if (id == kMask) {
    const char *text = g_value_get_string(value);
    // A string property may be set to NULL, from which no std::string can be made; it selects the
    // default mask instead.
    s.set_mask(text ? text : "linear");
    return;
  }
  std::lock_guard<std::mutex> hold(s.lock);
  Properties &p = s.values;
  // GObject checks a value against its spec's range before calling here, so the cases store it
  // unchecked.
  switch (id) {
    case kEffect: p.effect = g_value_get_enum(value); break;
    case kPattern: p.pattern = g_value_get_enum(value); break;
    case kBlockSize: p.block_size = g_value_get_int(value); break;
    case kStride: p.stride = g_value_get_int(value); break;
    case kSpread: p.spread = g_value_get_int(value); break;
    case kKey: p.key = g_value_get_uint(value); break;
    case kKeying: p.keying = g_value_get_boolean(value); break;
    case kProgress: p.progress = g_value_get_double(value); break;
    case kDuration: p.duration = g_value_get_uint64(value); break;
    case kOffset: p.offset = g_value_get_uint64(value); break;
    case kFit: p.fit = static_cast<qel::Fit>(g_value_get_enum(value)); break;
    case kBackground: p.background = g_value_get_uint(value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
  }
}

void get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec) {
  PropertyStore &s = store_of(object);
  std::lock_guard<std::mutex> hold(s.lock);
  const Properties &p = s.values;
  switch (id) {
    case kEffect: g_value_set_enum(value, p.effect); break;
    case kPattern: g_value_set_enum(value, p.pattern); break;
    case kBlockSize: g_value_set_int(value, p.block_size); break;
    case kStride: g_value_set_int(value, p.stride); break;
    // The value gets its own copy of the text, so it stays valid once `lock` is released and the
    // mask changes.
    case kMask: g_value_set_string(value, p.mask.c_str()); break;
    case kSpread: g_value_set_int(value, p.spread); break;
    case kKey: g_value_set_uint(value, p.key); break;
    case kKeying: g_value_set_boolean(value, p.keying); break;
    case kProgress: g_value_set_double(value, p.progress); break;
    case kDuration: g_value_set_uint64(value, p.duration); break;
    case kOffset: g_value_set_uint64(value, p.offset); break;
    case kFit: g_value_set_enum(value, static_cast<int>(p.fit)); break;
    case kBackground: g_value_set_uint(value, p.background); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
  }
}

// G_PARAM_STATIC_STRINGS makes GLib keep the pointers to name, nick and blurb instead of copying
// them, so each must be a literal or a static string.
constexpr GParamFlags kFlags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
// Lets a control binding drive the property over stream time; only progress is installed with it.
constexpr GParamFlags kControllable = static_cast<GParamFlags>(kFlags | GST_PARAM_CONTROLLABLE);

}  // namespace

// The caller shares ownership of the file, so a later set_mask or stop cannot free the picture
// while it is still in use. `file` comes back null for a built-in mask.
Properties PropertyStore::snapshot(std::shared_ptr<const MaskFile> &file) {
  std::lock_guard<std::mutex> hold(lock);
  file = mask_file;
  return values;
}

// Reads first and publishes afterwards: until the final locked step, snapshot still returns the
// old name with the old file. Holding `loading` throughout means that of two overlapping calls the
// later one to enter leaves both its name and its file.
void PropertyStore::set_mask(const std::string &name) {
  std::lock_guard<std::mutex> order(loading);
  // `started` needs no `lock`, being touched only under `loading`. On a stopped element the file
  // stays null and start reads it.
  std::shared_ptr<const MaskFile> file = started ? read_mask_file(name) : nullptr;
  std::lock_guard<std::mutex> hold(lock);
  values.mask = name;
  mask_file = std::move(file);
}

void PropertyStore::start() {
  std::lock_guard<std::mutex> order(loading);
  // A set_mask that arrives during the read below waits for `loading`, then finds `started` true
  // and reads its own file.
  started = true;
  std::string name;
  {
    // The inner scope releases `lock` before the file is read, so other threads can go on using
    // the values meanwhile.
    std::lock_guard<std::mutex> hold(lock);
    name = values.mask;
  }
  std::shared_ptr<const MaskFile> file = read_mask_file(name);  // only set_mask changes the name, and it waits
  std::lock_guard<std::mutex> hold(lock);
  mask_file = std::move(file);
}

// Drops only the store's share of the file; values.mask stays, so the next start knows what to
// read, and a plan still holding the file keeps it alive.
void PropertyStore::stop() {
  std::lock_guard<std::mutex> order(loading);
  started = false;
  std::lock_guard<std::mutex> hold(lock);
  mask_file.reset();
}

// Copies just these two fields, without the string copy and file reference that snapshot makes.
Placement PropertyStore::placement() {
  std::lock_guard<std::mutex> hold(lock);
  return {values.fit, values.background};
}

void install_properties(GObjectClass *object, PropertyStore &(*store)(GObject *)) {
  // One accessor serves the whole process, so it must be able to find the store of any instance of
  // the class.
  store_of = store;
  // GObject requires the class's accessors to be in place before a readable or writable property
  // is installed.
  object->set_property = set_property;
  object->get_property = get_property;
  // The specs' defaults come from the same initializers a new store starts with. They have to
  // agree, because GObject does not call set_property to apply defaults for properties installed
  // with these flags.
  const Properties d;
  // The bounds come from the host's catalog; the blurbs live as long as the
  // class (the specs keep pointers to them).
  const qel::Range spread = qel::parameter_range(qel::EffectKind::mask_fade, "spread");
  static const std::string block_size_blurb =
      "lrscroll and tbscroll: band width in pixels (0: 16); randomdot: tile side in pixels, at most " +
      std::to_string(qel::kLargestDissolveTile) + " (0: 8)";
  static const std::string stride_blurb =
      "randomdot: the prime step between the positions a tile fills (up to " + std::to_string(qel::kLargestStride) +
      ", not dividing the tile's position count); 0: a fixed stride chosen for the tile; -1: drawn at random once";
  static const std::string spread_blurb =
      "maskfade: how the mask levels' starts spread over the fade: " + std::to_string(spread.lowest) +
      " a plain cross-fade, 256 level m starts at step m, " + std::to_string(spread.highest) + " a hard edge";
  g_object_class_install_property(
      object, kEffect,
      g_param_spec_enum("effect", "Effect", "The transition from sink_0 (FROM) to sink_1 (TO)", effect_type(), d.effect,
                        kFlags));
  g_object_class_install_property(
      object, kPattern,
      g_param_spec_enum("pattern", "Pattern", "lrscroll and tbscroll: the order in which the bands open",
                        pattern_type(), d.pattern, kFlags));
  // kLargestField bounds bands and tiles alike; the tile limit appears in the blurb, not in the
  // spec's range.
  g_object_class_install_property(
      object, kBlockSize,
      g_param_spec_int("block-size", "Block size", block_size_blurb.c_str(), 0, qel::kLargestField, d.block_size, kFlags));
  // The range admits numbers that are not prime or do not suit the tile; such a stride is accepted
  // here and refused with a reason by make_plan.
  g_object_class_install_property(
      object, kStride,
      g_param_spec_int("stride", "Stride", stride_blurb.c_str(), -1, qel::kLargestStride, d.stride, kFlags));
  // `d` is a local, yet its text may be passed here: GLib copies a string spec's default, unlike
  // the blurb.
  g_object_class_install_property(
      object, kMask,
      g_param_spec_string("mask", "Mask",
                          "maskfade: the fading order, linear, radial, diamond, noise, clock, or the path of a grey "
                          "picture (PNG, JPEG, WebP, GIF), stretched to the frame; dark fades first",
                          d.mask.c_str(), kFlags));
  g_object_class_install_property(
      object, kSpread,
      g_param_spec_int("spread", "Spread", spread_blurb.c_str(), spread.lowest, spread.highest, d.spread, kFlags));
  g_object_class_install_property(
      object, kKey,
      g_param_spec_uint("key", "Key colour",
                        "maskfade: the colour 0xRRGGBB of TO that is never drawn, where FROM shows through "
                        "(with keying on)",
                        0, 0xFFFFFF, d.key, kFlags));
  g_object_class_install_property(
      object, kKeying,
      g_param_spec_boolean("keying", "Keying",
                           "maskfade: keep FROM where TO shows the key colour (off: every pixel of TO is drawn)",
                           d.keying, kFlags));
  g_object_class_install_property(
      object, kProgress,
      g_param_spec_double("progress", "Progress",
                          "Position in the transition, 0 (FROM) to 1 (TO), for an application or a controller to "
                          "drive; ignored while duration is set",
                          0.0, 1.0, d.progress, kControllable));
  g_object_class_install_property(
      object, kDuration,
      g_param_spec_uint64("duration", "Duration",
                          "Length of the transition in nanoseconds of stream time (in a pipeline played from its "
                          "start, its running time); while set, the position follows the stream from offset to "
                          "offset + duration and progress is ignored; 0: progress chooses the frame",
                          0, G_MAXUINT64, d.duration, kFlags));
  g_object_class_install_property(
      object, kOffset,
      g_param_spec_uint64("offset", "Offset",
                          "Start of the transition in nanoseconds of stream time, with duration set: FROM before it, "
                          "TO after offset + duration",
                          0, G_MAXUINT64, d.offset, kFlags));

  g_object_class_install_property(
      object, kFit,
      g_param_spec_enum("fit", "Fit",
                        "How an input of another size than the output is laid into it: contain (whole, centred on "
                        "background), cover (filling the frame, the overhang cut off evenly) or stretch; an input "
                        "of the output's size passes as it is",
                        fit_type(), static_cast<int>(d.fit), kFlags));
  g_object_class_install_property(
      object, kBackground,
      g_param_spec_uint("background", "Background colour",
                        "The colour 0xRRGGBB around an input that fit=contain leaves smaller than the output",
                        0, 0xFFFFFF, d.background, kFlags));

  // Marks the enums as part of the plugin's API for GStreamer's documentation tools. The calls
  // return the types already registered for the specs above.
  gst_type_mark_as_plugin_api(fit_type(), static_cast<GstPluginAPIFlags>(0));
  gst_type_mark_as_plugin_api(effect_type(), static_cast<GstPluginAPIFlags>(0));
  gst_type_mark_as_plugin_api(pattern_type(), static_cast<GstPluginAPIFlags>(0));
}

}  // namespace qel_gst
