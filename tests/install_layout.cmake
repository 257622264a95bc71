# Installs the build into a fresh prefix and checks that everything a user
# needs landed where the desktop looks for it, nothing else, and that
# everything that tells the version tells the project's.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DSOURCE_DIR=... -DVERSION=... -P install_layout.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
set(expected
    bin/dacpal
    bin/dacpal-convert
    share/applications/dacpal.desktop
    share/dacpal/title.lcd
    share/icons/hicolor/scalable/apps/dacpal.svg
    share/man/man1/dacpal-convert.1
    share/man/man1/dacpal.1
    share/metainfo/io.github.dacpal.metainfo.xml
    share/mime/packages/dacpal.xml)
foreach(path IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${PREFIX} ${PREFIX}/*)
list(REMOVE_ITEM installed ${expected})
if(installed)
  message(FATAL_ERROR "installed but not checked here: ${installed}")
endif()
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

# The version: both programs, both man pages' title lines, the newest release.
string(REPLACE "." "\\." version_pattern ${VERSION})
foreach(program IN ITEMS dacpal dacpal-convert)
  execute_process(COMMAND ${PREFIX}/bin/${program} --version RESULT_VARIABLE status OUTPUT_VARIABLE out)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "${program} ${VERSION}\n")
    message(FATAL_ERROR "${program} --version: status ${status}, \"${out}\", expected \"${program} ${VERSION}\"")
  endif()
  file(STRINGS ${PREFIX}/share/man/man1/${program}.1 title LIMIT_COUNT 1)
  string(TOUPPER ${program} name)
  if(NOT title MATCHES "^\\.TH ${name} 1 \"[A-Z][a-z]+ [0-9][0-9][0-9][0-9]\" \"${program} ${version_pattern}\" ")
    message(FATAL_ERROR "${program}.1 does not carry version ${VERSION}: ${title}")
  endif()
endforeach()
file(READ ${PREFIX}/share/metainfo/io.github.dacpal.metainfo.xml metainfo)
if(NOT metainfo MATCHES "<release version=\"([^\"]*)\" date=\"[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\"")
  message(FATAL_ERROR "the metainfo has no dated release")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "the metainfo's newest release is ${CMAKE_MATCH_1}, not ${VERSION}")
endif()
file(REMOVE_RECURSE ${PREFIX})
