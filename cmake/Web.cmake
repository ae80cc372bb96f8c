# Toolchain of the browser build (CMakePresets.json "web"): Debian's emscripten, with the
# libraries that web/build-libs.sh built into the cache named by QV_WEB_LIBS.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
if(NOT QV_WEB_LIBS)
  set(QV_WEB_LIBS $ENV{QV_WEB_LIBS})
endif()
if(NOT QV_WEB_LIBS OR NOT EXISTS ${QV_WEB_LIBS}/.done)
  message(FATAL_ERROR "QV_WEB_LIBS must name the built web libraries (scripts/web sets it)")
endif()
set(QV_WEB_LIBS ${QV_WEB_LIBS} CACHE PATH "Libraries built for WebAssembly")
list(APPEND CMAKE_FIND_ROOT_PATH ${QV_WEB_LIBS})
list(APPEND CMAKE_PREFIX_PATH ${QV_WEB_LIBS})
set(ENV{PKG_CONFIG_LIBDIR} ${QV_WEB_LIBS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(OPENSSL_ROOT_DIR ${QV_WEB_LIBS})
set(OPENSSL_USE_STATIC_LIBS ON)
# Ours, not the stand-in config of emscripten's own SDL port.
set(SDL2_DIR ${QV_WEB_LIBS}/lib/cmake/SDL2 CACHE PATH "SDL2 built for WebAssembly" FORCE)
