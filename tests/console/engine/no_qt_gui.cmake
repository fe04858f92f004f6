# Fails when PROGRAM loads a Qt GUI or widget library, directly or through another library.
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE libraries RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT libraries MATCHES "libc\\.so")
  message(FATAL_ERROR "cannot list the libraries of ${PROGRAM}")
endif()
if(libraries MATCHES "libQt6(Widgets|Gui)[^ ]*")
  message(FATAL_ERROR "${PROGRAM} loads ${CMAKE_MATCH_0}")
endif()
