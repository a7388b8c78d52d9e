# harrow_makensis(<output> <script> [DEFINES d=v ...] [DEPENDS file ...]): builds <output> from
# <script> (relative to apps/nsis-core) with makensis. With signing on, the script signs its own
# output (and the setup its uninstaller) through !finalize / !uninstfinalize before makensis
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
  # The vendor's settings the Apps & features entry shows.
  list(APPEND defines "-DPUBLISHER=${HARROW_PUBLISHER}")
  if(HARROW_ABOUT_URL)
    list(APPEND defines "-DURL_INFO_ABOUT=${HARROW_ABOUT_URL}")
  endif()
  if(HARROW_SUPPORT_URL)
    list(APPEND defines "-DHELP_LINK=${HARROW_SUPPORT_URL}")
  endif()
  set(payload_depends "")
  foreach(d ${N_DEFINES})
    list(APPEND defines -D${d})
    # A core waits for its payload's list, and is packed again when the list changes.
    if(d MATCHES "^PAYLOAD=(.*)/([^/]*)$")
      list(APPEND payload_depends harrow_payload_${CMAKE_MATCH_2} ${CMAKE_MATCH_1}/${CMAKE_MATCH_2}/payload.nsh
           ${CMAKE_MATCH_1}/${CMAKE_MATCH_2}/.harrow-files)
    endif()
  endforeach()
  if(HARROW_SIGN_COMMAND)
    # Quoted: the build folder may have spaces in its path.
    list(APPEND defines "-DSIGN_COMMAND=\"${HARROW_SIGN_COMMAND}\"")
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${HARROW_MAKENSIS} -V2 -WX ${defines} ${HARROW_NSIS_DIR}/${script}
    DEPENDS ${nsis_sources} ${N_DEPENDS} ${payload_depends} ${HARROW_SIGN_DEPENDS} ${HARROW_NSIS_PLUGINS}
    COMMENT "makensis ${script} -> ${output}"
    VERBATIM)
endfunction()

# harrow_payload(<name> FRONT_END <file> (APP <folder> | EXE <file> [DATA <folder>]) [DEPENDS ...]):
# what a setup packs, in the folder ${<name>} (its PAYLOAD define): the application folder APP as it
# is, or one assembled from EXE (installed as "Harrow Launcher.exe") and the files below DATA. The
# folder is read whole on every build, since nothing tells the build that a file in it changed; the
# outputs change, and the setups are packed again, only when the application did.
function(harrow_payload name)
  cmake_parse_arguments(P "" "FRONT_END;APP;EXE;DATA" "DEPENDS" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(assemble "")
  set(app ${P_APP})
  if(NOT app)
    set(app ${out}/application)
    set(assemble COMMAND ${CMAKE_COMMAND} -E rm -rf ${app} COMMAND ${CMAKE_COMMAND} -E make_directory ${app})
    if(P_DATA)
      list(APPEND assemble COMMAND ${CMAKE_COMMAND} -E copy_directory ${P_DATA} ${app})
    endif()
    list(APPEND assemble COMMAND ${CMAKE_COMMAND} -E copy ${P_EXE} "${app}/Harrow Launcher.exe")
  endif()
  add_custom_target(harrow_payload_${name}
    ${assemble}
    COMMAND ${CMAKE_COMMAND} -DAPP_DIR=${app} -DFRONT_END=${P_FRONT_END} -DOUT_DIR=${out}
            -P ${HARROW_NSIS_DIR}/cmake/PayloadList.cmake
    BYPRODUCTS ${out}/payload.nsh ${out}/.harrow-files
    DEPENDS ${P_DEPENDS} ${HARROW_NSIS_DIR}/cmake/PayloadList.cmake
    COMMENT "the application packed as ${name}"
    VERBATIM)
  set(${name} ${out} PARENT_SCOPE)
endfunction()
