# harrow_makensis(<output> <script> [DEFINES d=v ...] [DEPENDS file ...]): builds <output> from
# <script> (relative to apps/nsis-core) with makensis. With signing on, the script signs its own
# output (and the core its uninstaller) through !finalize / !uninstfinalize before makensis
# finishes, and a signature that fails fails the build (Signing.cmake's script removes the
# unsigned program). Uses HARROW_MAKENSIS, HARROW_NSIS_PLUGIN_DIR and HARROW_NSIS_PLUGINS, harrow_version, harrow_vi_version, nsis_sources and,
# when set, harrow_icon.

set(HARROW_NSIS_DIR ${CMAKE_CURRENT_LIST_DIR}/..)

function(harrow_makensis output script)
  cmake_parse_arguments(N "" "" "DEFINES;DEPENDS" ${ARGN})
  set(defines -DOUTFILE=${output} -DPLUGIN_DIR=${HARROW_NSIS_PLUGIN_DIR})
  # A test build may stand for another version (VERSION=… among its DEFINES).
  if(NOT N_DEFINES MATCHES "(^|;)VERSION=")
    list(APPEND defines -DVERSION=${harrow_version} -DVI_VERSION=${harrow_vi_version})
  endif()
  if(harrow_icon)
    list(APPEND defines -DICON=${harrow_icon})
  endif()
  foreach(d ${N_DEFINES})
    list(APPEND defines -D${d})
  endforeach()
  if(HARROW_SIGN_COMMAND)
    # Quoted: the build folder may have spaces in its path.
    list(APPEND defines "-DSIGN_COMMAND=\"${HARROW_SIGN_COMMAND}\"")
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${HARROW_MAKENSIS} -V2 -WX ${defines} ${HARROW_NSIS_DIR}/${script}
    DEPENDS ${nsis_sources} ${N_DEPENDS} ${HARROW_SIGN_DEPENDS} ${HARROW_NSIS_PLUGINS}
    COMMENT "makensis ${script} -> ${output}"
    VERBATIM)
endfunction()
