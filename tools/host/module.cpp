// module.cpp - dlopen, dlsym, and the names the module hands out.
#include "qel/module.h"

#include "platform.h"

#if QEL_HOST_LOADS_FILES
#include <dlfcn.h>
#include <filesystem>
#endif

#include <cctype>
#include <charconv>
#include <system_error>

namespace qel {

// Opens a library of effects, either loaded from a file or linked into the program, and keeps its
// entry points and a copy of its effect names. Both ways of opening close whatever was held before
// and end in adopt(), which checks the name table and stores the members only once it is accepted.
// A loaded library's handle has one owner at a time: a move passes it on, and close() or the
// destructor gives it back. The entry points are valid only while that handle is open.
Module::~Module() { close(); }

Module::Module(Module &&other) noexcept { *this = std::move(other); }

Module &Module::operator=(Module &&other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    category_ = std::move(other.category_);
    effects_ = std::move(other.effects_);
    init_ = other.init_;
    effect_ = other.effect_;
    end_ = other.end_;
    // Without this the moved-from object's destructor would unload the library whose functions
    // this object now calls.
    other.handle_ = nullptr;
    other.init_ = other.effect_ = other.end_ = nullptr;
  }
  return *this;
}

// Harmless to repeat: the handle is null after the first call, and a linked library never has one
// to unload.
void Module::close() {
#if QEL_HOST_LOADS_FILES
  if (handle_) dlclose(handle_);
#endif
  handle_ = nullptr;
  init_ = effect_ = end_ = nullptr;
  effects_.clear();
  category_.clear();
}

Status Module::open(const std::string &path) {
  close();
#if !QEL_HOST_LOADS_FILES
  return Status::error("cannot load the effect module " + path + ": this target loads no modules; link the effects in");
#else
  // A bare name would send dlopen searching the library path; a host means
  // the file it names.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a drawing call.
  // RTLD_LOCAL keeps the module's symbols from serving libraries loaded later.
  void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char *why = dlerror();
    return Status::error("cannot load the effect module " + path + ": " + (why ? why : "unknown error"));
  }
  auto resolve = [&](const char *name, void *&out) {
    out = dlsym(handle, name);
    return out != nullptr;
  };
  void *name_fn = nullptr, *names_fn = nullptr, *init_fn = nullptr, *effect_fn = nullptr, *end_fn = nullptr;
  std::string missing;
  const std::pair<const char *, void **> wanted[] = {{"GetDllName", &name_fn},
                                                     {"GetDllNames", &names_fn},
                                                     {"InitEffect", &init_fn},
                                                     {"Effect", &effect_fn},
                                                     {"EndEffect", &end_fn}};
  // Every name is tried before giving up, so one message lists all that are absent, as in
  // "InitEffect, EndEffect".
  for (const auto &[name, slot] : wanted)
    if (!resolve(name, *slot)) missing += missing.empty() ? name : std::string(", ") + name;
  if (!missing.empty()) {
    dlclose(handle);
    return Status::error(path + " is not an effect module: it lacks " + missing);
  }

  const EntryPoints entry{reinterpret_cast<NameFn>(name_fn), reinterpret_cast<NamesFn>(names_fn),
                          reinterpret_cast<RecordFn>(init_fn), reinterpret_cast<RecordFn>(effect_fn),
                          reinterpret_cast<RecordFn>(end_fn)};
  Status adopted = adopt(handle, path, entry);
  // A refused handle was never stored in handle_, so close() would not find it and it must be
  // released here.
  if (!adopted) dlclose(handle);
  return adopted;
#endif
}

Status Module::open_linked(const EntryPoints &entry) {
  close();
  if (!entry.get_name || !entry.get_names || !entry.init || !entry.effect || !entry.end)
    return Status::error("the linked effect library lacks one of its five entry points");
  return adopt(nullptr, "", entry);
}

// Takes the entry points and the name table, which either way of opening
// checks alike.
Status Module::adopt(void *handle, const std::string &path, const EntryPoints &entry) {
  int32_t count = 0;
  const char *const *names = entry.get_names(&count);
  const char *category = entry.get_name();
  const std::string who = path.empty() ? std::string("the linked effect library") : path;
  // A count of 0 passes and gives a module without effects. The upper bound keeps a nonsense count
  // from driving the copying loop below.
  if (!names || count < 0 || count > 65536) return Status::error(who + " hands out no usable table of effect names");
  handle_ = handle;
  path_ = path;
  category_ = category ? category : "";
  // A null name becomes an empty string instead of being skipped, so the names after it keep their
  // index.
  for (int32_t i = 0; i < count; ++i) effects_.emplace_back(names[i] ? names[i] : "");
  init_ = entry.init;
  effect_ = entry.effect;
  end_ = entry.end;
  return {};
}

// Beside the running program first: the build tree keeps the two together,
// and a host may carry its own copy. An installed program finds the module
// where the install puts it, the module's folder seen from bin/.
#ifndef QEL_MODULE_DIR_FROM_BINDIR
#define QEL_MODULE_DIR_FROM_BINDIR "../lib/qel"
#endif
std::string Module::default_path() {
#if !QEL_HOST_LOADS_FILES
  return "QEL_EffectDLL.so";
#else
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
  if (ec || dir.empty()) dir = ".";
  const fs::path beside = dir / "QEL_EffectDLL.so";
  const fs::path installed = (dir / QEL_MODULE_DIR_FROM_BINDIR / "QEL_EffectDLL.so").lexically_normal();
  // The installed copy is taken only when it exists and the one beside the program does not. With
  // neither there, the path beside the program is returned, and open() reports it. By the default
  // folder, a program in /opt/bin looks in /opt/lib/qel.
  if (!fs::exists(beside, ec) && fs::exists(installed, ec)) return installed.string();
  return beside.string();
#endif
}

int Module::find(std::string_view name_or_index) const {
  int index = -1;
  const char *first = name_or_index.data(), *last = first + name_or_index.size();
  auto [end, err] = std::from_chars(first, last, index);
  // Text that is wholly a number is an index and is never tried as a name: with 5 effects "4"
  // gives 4 and "7" gives -1. "3x", or a number too large for int, goes on to the name search.
  if (err == std::errc() && end == last && !name_or_index.empty())
    return index >= 0 && index < static_cast<int>(effects_.size()) ? index : -1;
  for (size_t i = 0; i < effects_.size(); ++i) {
    const std::string &name = effects_[i];
    if (name.size() != name_or_index.size()) continue;
    // Case is ignored, and the first of several equal names wins.
    bool same = true;
    for (size_t c = 0; c < name.size() && same; ++c)
      same = std::tolower(static_cast<unsigned char>(name[c])) ==
             std::tolower(static_cast<unsigned char>(name_or_index[c]));
    if (same) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace qel
