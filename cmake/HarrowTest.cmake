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
