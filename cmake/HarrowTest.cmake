# harrow_add_test(NAME n SOURCES ... [LIBS ...] [ARGS ...] [ENV ...])
# One CTest entry per test binary: under Wine each process start costs about half a second, so
# registering every case separately would make the Windows run crawl.
function(harrow_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;ARGS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock_main)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} ${T_ARGS})
  if(T_ENV)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENV}")
  endif()
endfunction()

if(CMAKE_CROSSCOMPILING)
  # The Windows build's tests run two at a time; a test that needs a display starts a virtual one
  # of its own, one start at a time (two xvfb-run -a started together can take the same display).
  find_program(HARROW_XVFB_RUN_PROGRAM xvfb-run REQUIRED)
  set(HARROW_XVFB_RUN ${PROJECT_SOURCE_DIR}/scripts/xvfb-run-one-at-a-time)
endif()

# harrow_own_wine_prefix(TEST...): these tests make a Wine prefix of their own (or run no Windows
# program), so they may run beside any other.
function(harrow_own_wine_prefix)
  set_property(GLOBAL APPEND PROPERTY HARROW_OWN_WINE_PREFIX_TESTS ${ARGN})
endfunction()

# Every other test of the Windows build shares the project's Wine prefix, one at a time: a prefix
# has one Wine server, which keeps the display of the program that started it and is waited for
# by the next program (scripts/wine-run), so two tests in it would see each other's windows and
# servers. Called at the end of each folder that defines tests, for that folder's tests.
function(harrow_lock_shared_wine_prefix)
  if(NOT CMAKE_CROSSCOMPILING)
    return()
  endif()
  get_property(own GLOBAL PROPERTY HARROW_OWN_WINE_PREFIX_TESTS)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    if(NOT test IN_LIST own)
      set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK harrow_wine_prefix)
    endif()
  endforeach()
endfunction()
