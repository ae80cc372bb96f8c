/*
 * Wraps dlopen and dlsym, reporting their failures as text.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace engine {

void* OpenSharedLibrary(std::initializer_list<const char*> names, std::string& why) {
  why.clear();
  for (const char* name : names) {
    if (void* h = dlopen(name, RTLD_NOW | RTLD_LOCAL)) return h;
    const char* e = dlerror();
    // Reasons add up over the names tried, and remain in `why` even when a later name loads.
    why += (why.empty() ? "" : "; ") + std::string(e ? e : name);
  }
  return nullptr;
}

void* SharedSymbol(void* library, const char* symbol, std::string& why) {
  // A null handle would make dlsym search the default scope, so it counts as missing.
  void* p = library ? dlsym(library, symbol) : nullptr;
  if (!p) why = std::string("missing ") + symbol;
  return p;
}

}  // namespace engine
