# harrow_include_rule(target FOLDER dir FORBIDDEN prefix ALLOWED prefix)
# A layer that must not reach up: before `target` compiles, every header and source in `dir` is
# read, and a quoted include that starts with FORBIDDEN but not with ALLOWED stops the build with
# the file, the line and the include. Include paths cannot say this on their own: every layer's
# headers are found from the same src/ root.
set(HARROW_INCLUDE_RULE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/check_include_rule.cmake)

function(harrow_include_rule target)
  cmake_parse_arguments(R "" "FOLDER;FORBIDDEN;ALLOWED" "" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS ${R_FOLDER}/*.h ${R_FOLDER}/*.cpp)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_include_rule.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${R_FOLDER} -DFORBIDDEN=${R_FORBIDDEN} -DALLOWED=${R_ALLOWED}
            -DSTAMP=${stamp} -P ${HARROW_INCLUDE_RULE_SCRIPT}
    DEPENDS ${files} ${HARROW_INCLUDE_RULE_SCRIPT}
    COMMENT "Checking that ${target} includes nothing from ${R_FORBIDDEN} outside ${R_ALLOWED}"
    VERBATIM)
  add_custom_target(${target}_include_rule DEPENDS ${stamp})
  add_dependencies(${target} ${target}_include_rule)
endfunction()
