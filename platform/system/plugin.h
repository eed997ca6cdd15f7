// Stands in for the system's loadable libraries: a shared module loaded by
// its path and the lookup of one of its exported functions by name. The
// engine may rely on: a module that cannot be loaded gives none (no search of
// library folders: the path is used as given), and a symbol the module does
// not export gives none.
#pragma once

#include <string>

struct PluginModule;

// Loads the shared module at the UTF-8 path; null when it cannot be loaded.
PluginModule* PluginLoad(const std::string& utf8Path);
// The address of an exported symbol, or null.
void* PluginSymbolFind(PluginModule* module, const char* name);
// Unloads a module returned by PluginLoad (null is allowed).
void PluginUnload(PluginModule* module);
