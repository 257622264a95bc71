# dacpal in a web page (make web): the program's layers as the native build
# makes them, over the canvas host, with emscripten.  The page, its script
# and the floor page it is timed against go beside it.
# Where the program waits, it gives the browser its turn by one of two ways
# (DACPAL_WEB_WAIT), each its own build of the same sources:
# - jspi (dacpal.js, dacpal.wasm): the browser suspends the program's wasm
#   stack at a wait and resumes it (JavaScript Promise Integration), and
#   exceptions are the wasm's own, so no call goes through JavaScript where
#   a wait could be.  The code is the program's as compiled, nothing added.
# - asyncify (dacpal-asyncify.js/.wasm), for browsers without JSPI: binaryen
#   rewrites every function that may reach a wait to unwind and rewind its
#   stack, about 70% more code, slower to compile and run; exceptions go
#   through the glue (binaryen cannot unwind through the wasm's own).
# The page takes the first where the browser has it (web/dacpal.html).
# Chromium compiles each wasm function on its first call, so what the title
# screen calls is compiled before it shows: binaryen inlines a function with
# one caller only up to 100 bytes (not whole, as -O3 does, which made the
# start's runProgram 27 KB of mostly other paths), and emmalloc is smaller
# than dlmalloc.  The glue takes from Module only what web/page.js and
# web/host.js give it, never evaluates code it builds, and decodes text with
# the browser's TextDecoder; web/minify.js then shortens it.
set(DACPAL_WEB_FLAGS -sBINARYEN_EXTRA_PASSES=--one-caller-inline-max-function-size=100 -sMALLOC=emmalloc -sALLOW_MEMORY_GROWTH -sENVIRONMENT=web
    "-sINCOMING_MODULE_JS_API=[arguments,preInit,preRun,printErr,onRuntimeInitialized,instantiateWasm]"
    -sDYNAMIC_EXECUTION=0 -sTEXTDECODER=2
    -sMODULARIZE -sEXPORT_NAME=createDacpal -sEXIT_RUNTIME=0 -lidbfs.js
    "SHELL:--extern-pre-js ${PROJECT_SOURCE_DIR}/web/compile_hints.js" "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/web/host.js"
    "SHELL:--embed-file ${PROJECT_SOURCE_DIR}/data/title.lcd@/assets/title.lcd")
if(DACPAL_WEB_WAIT STREQUAL "jspi")
  list(APPEND DACPAL_WEB_FLAGS -fwasm-exceptions)
  set(DACPAL_WEB_PROGRAM dacpal)
else()
  list(APPEND DACPAL_WEB_FLAGS -fexceptions -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536)
  set(DACPAL_WEB_PROGRAM dacpal-asyncify)
endif()

# key_map.h names SDL's scan codes, a header-only use: SDL's own
# configuration header is native, so the web build gets one of its own.
file(WRITE ${PROJECT_BINARY_DIR}/sdl-keys/SDL2/_real_SDL_config.h
     "#pragma once\n/* Only SDL's key codes are used here: the C library as emscripten has it. */\n"
     "#define HAVE_LIBC 1\n#define HAVE_STDINT_H 1\n#define HAVE_STDARG_H 1\n#define HAVE_STDDEF_H 1\n"
     "#define HAVE_STDIO_H 1\n#define HAVE_STDLIB_H 1\n#define HAVE_STRING_H 1\n#define HAVE_INTTYPES_H 1\n")

add_executable(dacpal hosts/web/web_host.cpp hosts/web/web_keys.cpp hosts/sdl/key_map.cpp hosts/sdl/screenshot.cpp
                      hosts/sdl/screenshot_name.cpp)
set_target_properties(dacpal PROPERTIES SUFFIX ".js" OUTPUT_NAME ${DACPAL_WEB_PROGRAM})
target_compile_definitions(dacpal PRIVATE DACPAL_WEB_JSPI=$<STREQUAL:${DACPAL_WEB_WAIT},jspi>)
target_include_directories(dacpal PRIVATE ${PROJECT_BINARY_DIR}/sdl-keys ${DACPAL_SDL_HEADERS})
target_link_libraries(dacpal PRIVATE dacpal_shell dacpal_pictureview dacpal_pictures dacpal_startscreen dacpal_files
                                     dacpal_formats dacpal_editor dacpal_programend dacpal_textfiles
                                     dacpal_input dacpal_display dacpal_storage dacpal_palette
                                     dacpal_platform dacpal_png)
target_link_options(dacpal PRIVATE ${DACPAL_WEB_FLAGS})
set_property(TARGET dacpal APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/web/host.js ${PROJECT_SOURCE_DIR}/web/compile_hints.js
                                                        ${PROJECT_SOURCE_DIR}/web/minify.js)
add_custom_command(TARGET dacpal POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs node ${PROJECT_SOURCE_DIR}/web/minify.js
          $<TARGET_FILE:dacpal> ${PROJECT_SOURCE_DIR}/web/compile_hints.js
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/web/dacpal.html ${PROJECT_SOURCE_DIR}/web/page.js
          ${PROJECT_SOURCE_DIR}/data/title.lcd $<TARGET_FILE_DIR:dacpal>)

enable_language(C)
add_executable(dacpal_floor web/floor.c)
set_target_properties(dacpal_floor PROPERTIES SUFFIX ".js" OUTPUT_NAME floor)
add_custom_command(TARGET dacpal_floor POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/web/floor.html $<TARGET_FILE_DIR:dacpal_floor>)
