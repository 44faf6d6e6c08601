// module.h - QEL_EffectDLL loaded at run time, the way any host loads it.
//
//   qel::Module module;
//   if (qel::Status s = module.open(qel::Module::default_path()); !s) die(s.message());
//   int type = module.find("RandomDot");          // or "3"
//   module.init(record); while (module.effect(record)) ...
//
// The module is opened with dlopen by path and its five entry points are
// resolved by name; nothing of the library is linked in. A binary that links
// the effects in (a self-contained plug-in) makes its Module from those
// entry points instead, with open_linked. The effect names
// come from GetDllNames, and an effect's index in that table is the record's
// `type`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "effect_context.h"
#include "qel/status.h"

namespace qel {

class Module {
 public:
  Module() = default;
  ~Module();
  Module(Module &&other) noexcept;
  Module &operator=(Module &&other) noexcept;
  Module(const Module &) = delete;
  Module &operator=(const Module &) = delete;

  // Loads the module at `path` (a bare name means the file in the current
  // folder, not a search of the library path) and resolves GetDllName, GetDllNames,
  // InitEffect, Effect and EndEffect. On failure the message names the path
  // and what is missing; the Module stays closed.
  Status open(const std::string &path);
  bool is_open() const { return init_ != nullptr; }

  // The five entry points of a library linked into the same binary, taken as
  // they are: nothing is loaded or unloaded, and everything else works as on
  // a loaded module. path() is then empty.
  struct EntryPoints {
    const char *(*get_name)();
    const char *const *(*get_names)(int32_t *count);
    int32_t (*init)(EffectContext *);
    int32_t (*effect)(EffectContext *);
    int32_t (*end)(EffectContext *);
  };
  Status open_linked(const EntryPoints &entry);
  bool is_linked() const { return is_open() && handle_ == nullptr; }
  const std::string &path() const { return path_; }

  // QEL_EffectDLL.so in the folder of the running executable, else where an
  // install puts it for a program in bin/ (<prefix>/lib/qel/QEL_EffectDLL.so).
  // When neither exists, the first, so the error names where it was looked for.
  static std::string default_path();

  // The category name ("Effect") and the effect names, indexed by `type`.
  const std::string &category() const { return category_; }
  const std::vector<std::string> &effects() const { return effects_; }

  // An effect by name (case-insensitive) or by its decimal index; -1 when the
  // module has no such effect.
  int find(std::string_view name_or_index) const;

  // The entry points, unchanged. Only call them on an open module.
  int32_t init(EffectContext &record) const { return init_(&record); }
  int32_t effect(EffectContext &record) const { return effect_(&record); }
  int32_t end(EffectContext &record) const { return end_(&record); }

  // Which loaded library this is: the same for every Module on one library
  // (opening a path twice hands out the same copy), so that what the
  // library keeps module-wide can be looked after per library.
  const void *identity() const { return reinterpret_cast<const void *>(init_); }

 private:
  void close();
  Status adopt(void *handle, const std::string &path, const EntryPoints &entry);

  using NameFn = const char *(*)();
  using NamesFn = const char *const *(*)(int32_t *);
  using RecordFn = int32_t (*)(EffectContext *);

  void *handle_ = nullptr;
  std::string path_;
  std::string category_;
  std::vector<std::string> effects_;
  RecordFn init_ = nullptr;
  RecordFn effect_ = nullptr;
  RecordFn end_ = nullptr;
};

}  // namespace qel
