# Shared helpers for the project's CMakeLists files.

# Test programs and benchmarks are built apart from the system's programs in bin/.
set(HARBORLINE_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/tests)
set(HARBORLINE_BENCH_BIN_DIR ${CMAKE_BINARY_DIR}/bench)

# Where an installation puts things, as a Debian package does (lib/<multiarch> under /usr).
# The provider and uninstall extension libraries are the system's own, in a folder of their own.
include(GNUInstallDirs)
set(HARBORLINE_INSTALL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/harborline)
# Installed programs and libraries find libtapi.so and each other relative to themselves.
set(HARBORLINE_INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")

# Our own code builds with warnings as errors.
function(harborline_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter)
endfunction()

# harborline_library(name [SHARED] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A library with its include/ folder public. A library without sources yet is a header-only
# interface library, so that a folder can join the build before its first source file.
function(harborline_library name)
  cmake_parse_arguments(A "SHARED" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(NOT A_SOURCES)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${A_PUBLIC_LIBS})
    return()
  endif()
  if(A_SHARED)
    add_library(${name} SHARED ${A_SOURCES})
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  harborline_warnings(${name})
endfunction()

# harborline_test(name SOURCES ... [LIBS ...])
# One GoogleTest executable; every test case runs in its own process, and the whole program once
# more in one process (<name>.RunWhole); each case has its own temporary HARBORLINE_ROOT either
# way (see testing/fixtures). Test programs go to tests/ in the build tree, so that
# bin/ holds the system's programs only.
function(harborline_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${HARBORLINE_TEST_BIN_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} harborline_test_main GTest::gmock)
  harborline_warnings(${name})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${A_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  # The same program run whole, every case in one process: state one case leaves behind shows
  # here. A high cost starts these long runs first, beside the single cases.
  add_test(NAME ${name}.RunWhole COMMAND ${name})
  set_tests_properties(${name}.RunWhole PROPERTIES TIMEOUT 1200 COST 1000
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# harborline_install_program(target [DESKTOP_ENTRY file] [ICON file])
# A program of the system, installed into bin/ beside Console, where Console's install folder
# ("Path") and the desktop's menu find it; with a desktop entry and its icon, named
# harborline-<target>.svg, when it is started from the menu.
function(harborline_install_program target)
  cmake_parse_arguments(A "" "DESKTOP_ENTRY;ICON" "" ${ARGN})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${HARBORLINE_INSTALL_RPATH}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(A_DESKTOP_ENTRY)
    install(FILES ${A_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  endif()
  if(A_ICON)
    install(FILES ${A_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
      RENAME harborline-${target}.svg)
  endif()
endfunction()

# harborline_install_testing(target)
# Test tooling (the test exchange and its helpers) is not part of the product: it installs only
# with `cmake --install <build> --component testing`.
function(harborline_install_testing target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${HARBORLINE_INSTALL_RPATH}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT testing EXCLUDE_FROM_ALL)
endfunction()
