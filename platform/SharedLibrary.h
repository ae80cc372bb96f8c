// Shared libraries opened when first needed (dlopen) instead of at the program's start:
// a run that never uses one does not pay for loading it and everything it links
// (libcurl brings some forty libraries, SDL the X11, Wayland and sound ones).
//
//   std::string why;
//   void* lib = engine::OpenSharedLibrary({"libcurl.so.4"}, why);
//   auto* init = reinterpret_cast<decltype(&curl_easy_init)>(engine::SharedSymbol(lib, "curl_easy_init", why));
#pragma once
#include <initializer_list>
#include <string>

namespace engine {

// The first of `names` that loads; it stays loaded for the life of the process. nullptr
// (with `why`) when none does.
void* OpenSharedLibrary(std::initializer_list<const char*> names, std::string& why);
// The address of `symbol` in `library`; nullptr (with `why` naming it) when missing.
void* SharedSymbol(void* library, const char* symbol, std::string& why);

}  // namespace engine
