/*
 * Fills the shared table of GL function pointers by asking the caller's getProc for each listed
 * name, and stops at the first that gives null, leaving the later pointers untouched.
 */
#include "platform/render/GL.h"

namespace engine::gl {

Api api;

bool Load(void* (*getProc)(const char*), const char** missing) {
#define QV_GL_LOAD(ret, name, ...)                                              \
  api.name = reinterpret_cast<ret (*)(__VA_ARGS__)>(getProc("gl" #name));      \
  if (!api.name) {                                                              \
    if (missing) *missing = "gl" #name;                                         \
    return false;                                                               \
  }
  QV_GL_FUNCS(QV_GL_LOAD)
#undef QV_GL_LOAD
  return true;
}

}  // namespace engine::gl
