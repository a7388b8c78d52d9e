# cmake -DOUT=<folder> -DVERSION=old|new -DFILES=<n> -P make_tree.cmake
#
# An application tree of FILES small files in three levels of folders, for the update tests on a
# real-sized tree: most files are the same in both versions, every seventh differs, the last twenty
# of the old version are gone from the new one and the new one brings twenty of its own. Written
# only when missing, so a build does not rewrite thousands of files for nothing.
cmake_minimum_required(VERSION 3.25)
if(EXISTS "${OUT}.complete-${FILES}")
  return()
endif()
file(REMOVE_RECURSE "${OUT}")
math(EXPR last "${FILES} + 19")
foreach(i RANGE 0 ${last})
  if(VERSION STREQUAL "old" AND i GREATER_EQUAL FILES)
    math(EXPR name "${i} - ${FILES}")
    set(path "retired/r${name}.txt")
  elseif(VERSION STREQUAL "new" AND i GREATER_EQUAL FILES)
    math(EXPR name "${i} - ${FILES}")
    set(path "added/a${name}.txt")
  else()
    math(EXPR group "${i} % 10")
    math(EXPR folder "${i} % 100")
    set(path "data/g${group}/d${folder}/f${i}.dat")
  endif()
  math(EXPR seventh "${i} % 7")
  if(seventh EQUAL 0)
    file(WRITE "${OUT}/${path}" "${VERSION} ${i}\n")
  else()
    file(WRITE "${OUT}/${path}" "the same in both versions: ${i}\n")
  endif()
endforeach()
file(WRITE "${OUT}.complete-${FILES}" "")
