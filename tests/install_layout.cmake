# Installs the build into a fresh prefix and checks that everything a user
# needs landed where the desktop looks for it.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P install_layout.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(path IN ITEMS
    bin/dacpal
    bin/dacpal-convert
    share/man/man1/dacpal-convert.1
    share/dacpal/title.lcd
    share/applications/dacpal.desktop
    share/metainfo/io.github.dacpal.metainfo.xml
    share/mime/packages/dacpal.xml
    share/icons/hicolor/scalable/apps/dacpal.svg
    share/man/man1/dacpal.1)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
# The desktop's own checkers: what they refuse, a desktop would ignore.
foreach(check IN ITEMS
    "desktop-file-validate;${PREFIX}/share/applications/dacpal.desktop"
    "appstreamcli;validate;--no-net;--explain;${PREFIX}/share/metainfo/io.github.dacpal.metainfo.xml")
  execute_process(COMMAND ${check} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${check}:\n${out}")
  endif()
endforeach()
file(READ ${PREFIX}/share/dacpal/title.lcd installed)
file(READ ${SOURCE_DIR}/data/title.lcd shipped)
if(NOT installed STREQUAL shipped)
  message(FATAL_ERROR "the installed title picture differs from data/title.lcd")
endif()
file(REMOVE_RECURSE ${PREFIX})
