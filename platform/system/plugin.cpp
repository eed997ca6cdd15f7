/*
 * Wraps dlopen, dlsym and dlclose behind an opaque object that PluginLoad allocates and
 * PluginUnload frees.
 */
#include "platform/system/plugin.h"

#include <dlfcn.h>

struct PluginModule {
  void* handle = nullptr;
};

PluginModule* PluginLoad(const std::string& utf8Path) {
  if (utf8Path.empty()) return nullptr;
  // A name without a folder would make the loader search its library folders.
  std::string path = utf8Path.find('/') == std::string::npos ? "./" + utf8Path : utf8Path;
  // RTLD_NOW makes missing functions fail the load here, not at a later call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  return new PluginModule{handle};
}

void* PluginSymbolFind(PluginModule* module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  return dlsym(module->handle, name);
}

void PluginUnload(PluginModule* module) {
  if (module == nullptr) return;
  // Addresses from PluginSymbolFind must not be used after this.
  dlclose(module->handle);
  delete module;
}
