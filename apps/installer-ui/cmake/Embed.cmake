# harrow_embed(target NAMESPACE ns FILES name1 path1 name2 path2 ...)
# Turns files into program constants at build time: a generated source per file holds its bytes,
# and a generated header declares `std::string_view name()` for each. Editing a file regenerates it.
set(HARROW_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake)

function(harrow_embed target)
  cmake_parse_arguments(E "" "NAMESPACE" "FILES" ${ARGN})
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(header ${out_dir}/page_assets.h)
  set(declarations "")
  set(sources "")
  list(LENGTH E_FILES count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET E_FILES ${i} name)
    list(GET E_FILES ${j} path)
    set(source ${out_dir}/${name}.cpp)
    add_custom_command(
      OUTPUT ${source}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${path} -DOUTPUT=${source} -DNAME=${name} -DNAMESPACE=${E_NAMESPACE}
              -P ${HARROW_EMBED_SCRIPT}
      DEPENDS ${path} ${HARROW_EMBED_SCRIPT}
      COMMENT "Embedding ${name}"
      VERBATIM)
    list(APPEND sources ${source})
    string(APPEND declarations "std::string_view ${name}();\n")
  endforeach()
  file(MAKE_DIRECTORY ${out_dir})
  file(CONFIGURE OUTPUT ${header} CONTENT
"#pragma once
// Generated from the files under page/: do not edit.
#include <string_view>
namespace ${E_NAMESPACE} {
${declarations}}
")
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${out_dir})
endfunction()
