# The check of a library that calls up must fail, and name the call.
#   cmake -DBUILD_DIR=... -DCONFIG=... -P expect_upward_call_refused.cmake
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --config ${CONFIG} --target dacpal_linkcheck_upward_call
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0)
  message(FATAL_ERROR "a call from formats/ up into editor/ linked: the layer check checks nothing")
endif()
if(NOT out MATCHES "showCursor")
  message(FATAL_ERROR "the upward call's check failed, but not on the call:\n${out}")
endif()
message(STATUS "refused, naming showCursor")
