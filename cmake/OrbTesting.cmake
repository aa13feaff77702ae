# orb_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [RESOURCE_LOCK ...] [TIMEOUT s])
#
# Tests link orb_test_main, whose main() installs a message-box handler that
# records every box and answers at once, so no test ever waits on a dialog.
#
# Builds a GoogleTest program for every target. Natively each test case is its
# own ctest entry; under wine (wine64, or 32-bit wine for the 32-bit build) one
# entry runs the whole program, since each start of wine is slow.
function(orb_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock orb_test_main)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  if(CMAKE_CROSSCOMPILING)
    if(CMAKE_CROSSCOMPILING_EMULATOR)
      add_test(NAME ${name} COMMAND ${name})
      set_tests_properties(${name} PROPERTIES ${props} ENVIRONMENT "WINEPREFIX=${ORB_WINEPREFIX}")
    endif()
  else()
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES ${props})
  endif()
endfunction()

# The native tools of the linux build, which the full test run builds first:
# Windows test programs under the emulator talk to them.
set(ORB_HOST_VIRTUAL_TITLER ${PROJECT_SOURCE_DIR}/build/linux/bin/virtual-titler
    CACHE FILEPATH "The native virtual-titler that Windows test programs write to")
set(ORB_HOST_QUORVEX_SIM ${PROJECT_SOURCE_DIR}/build/linux/bin/quorvex-sim
    CACHE FILEPATH "The native quorvex-sim that the end-to-end test serves Orbilane.exe with")

# orb_add_titler_test(<name> <number> <timeout> [SCRIPT <script>] [ARGS <arg>...])
#
# Runs the test program <name> through a script that maps COM<number> to
# virtual-titler's pseudo-terminal: natively, or under wine in the prefix's
# dosdevices, where each program takes a number of its own since the prefix
# is shared. The script (tests/app/run-with-titler.sh unless SCRIPT says
# otherwise) is called as "<script> native|wine <virtual-titler> <number>
# <arg>... -- <program>", and its exit code 77 marks the test skipped.
# Windows programs write to the native virtual-titler of the linux build.
function(orb_add_titler_test name number timeout)
  cmake_parse_arguments(T "" "SCRIPT" "ARGS" ${ARGN})
  if(NOT T_SCRIPT)
    set(T_SCRIPT ${PROJECT_SOURCE_DIR}/tests/app/run-with-titler.sh)
  endif()
  if(CMAKE_CROSSCOMPILING)
    if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
      return()
    endif()
    add_test(NAME ${name}
             COMMAND ${T_SCRIPT} wine ${ORB_HOST_VIRTUAL_TITLER} ${number} ${T_ARGS}
                     -- ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "WINEPREFIX=${ORB_WINEPREFIX}")
  else()
    add_test(NAME ${name}
             COMMAND ${T_SCRIPT} native $<TARGET_FILE:virtual-titler> ${number} ${T_ARGS}
                     -- $<TARGET_FILE:${name}>)
  endif()
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT ${timeout})
endfunction()
