# Authenticode signing of the Windows programs with osslsigncode.
#
# HARROW_SIGN chooses:
#   ""       no signing;
#   "test"   a throw-away certificate made in the build tree with openssl (the default when both
#            tools are installed, so every CI build signs and verifies);
#   other    the options of scripts/sign-windows for a real certificate, for example
#            "--pkcs12 /secure/vendor.p12" (password from HARROW_SIGN_PASSWORD at build time).

find_program(HARROW_OSSLSIGNCODE osslsigncode)
find_program(HARROW_OPENSSL openssl)
if(HARROW_OSSLSIGNCODE AND HARROW_OPENSSL)
  set(sign_default test)
else()
  set(sign_default "")
endif()
set(HARROW_SIGN "${sign_default}" CACHE STRING "Sign the Windows programs: empty, test, or scripts/sign-windows options")

get_filename_component(sign_script ${CMAKE_CURRENT_LIST_DIR}/../../../scripts/sign-windows ABSOLUTE)
set(HARROW_SIGN_COMMAND "")
set(HARROW_SIGN_DEPENDS "")
set(HARROW_TEST_CERTIFICATE "")
set(sign_args "")
if(HARROW_SIGN STREQUAL "test")
  set(test_dir ${CMAKE_CURRENT_BINARY_DIR}/test-signing)
  set(HARROW_TEST_CERTIFICATE ${test_dir}/certificate.pem)
  set(test_key ${test_dir}/key.pem)
  add_custom_command(
    OUTPUT ${HARROW_TEST_CERTIFICATE} ${test_key}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${test_dir}
    COMMAND ${HARROW_OPENSSL} req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 7 -subj "/CN=Harrow test signing only"
            -addext extendedKeyUsage=codeSigning -keyout ${test_key} -out ${HARROW_TEST_CERTIFICATE}
    COMMENT "Making a throw-away code-signing certificate"
    VERBATIM)
  add_custom_target(harrow_test_certificate DEPENDS ${HARROW_TEST_CERTIFICATE} ${test_key})
  set(sign_args ${sign_script} --cert ${HARROW_TEST_CERTIFICATE} --key ${test_key})
  set(HARROW_SIGN_DEPENDS harrow_test_certificate)
elseif(HARROW_SIGN)
  # The options are split as a shell would split them, and never at a ";": a PKCS#11 URI
  # (pkcs11:object=Signing;type=cert) is one argument, yet a CMake list would cut it in two.
  string(REPLACE ";" "<HARROW_SEMICOLON>" sign_options "${HARROW_SIGN}")
  separate_arguments(sign_options UNIX_COMMAND "${sign_options}")
  set(sign_args ${sign_script} ${sign_options})
endif()

# Every signature goes through one script written here, each argument quoted for the shell:
# makensis runs its !finalize commands through sh, which would again split a URI at its ";".
# A program whose signing fails is removed, so that a failed build never leaves an unsigned
# program where a signed one belongs (makensis keeps its output when !finalize fails).
if(sign_args)
  set(sign_line "")
  foreach(arg IN LISTS sign_args)
    string(REPLACE "<HARROW_SEMICOLON>" ";" arg "${arg}")
    string(REPLACE "'" "'\\''" arg "${arg}")
    string(APPEND sign_line "'${arg}' ")
  endforeach()
  set(HARROW_SIGN_COMMAND ${CMAKE_CURRENT_BINARY_DIR}/sign-program)
  file(CONFIGURE OUTPUT ${HARROW_SIGN_COMMAND} @ONLY CONTENT [=[#!/bin/sh
# Written by the build from HARROW_SIGN. Usage: sign-program FILE
@sign_line@"$1" || { status=$?; rm -f -- "$1"; echo "signing failed: $1 removed" >&2; exit $status; }
]=])
  file(CHMOD ${HARROW_SIGN_COMMAND} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND HARROW_SIGN_DEPENDS ${HARROW_SIGN_COMMAND})
endif()

# harrow_signed_copy(<var> <input> <output> <target>): <var> names <output>, a stripped copy of
# <input> (the file of <target>), signed when signing is on.
function(harrow_signed_copy var input output target)
  get_filename_component(dir "${output}" DIRECTORY)
  set(commands COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
               COMMAND ${CMAKE_COMMAND} -E copy ${input} ${output})
  if(CMAKE_STRIP)
    list(APPEND commands COMMAND ${CMAKE_STRIP} ${output})
  endif()
  if(HARROW_SIGN_COMMAND)
    list(APPEND commands COMMAND ${HARROW_SIGN_COMMAND} ${output})
  endif()
  add_custom_command(OUTPUT ${output} ${commands}
                     DEPENDS ${target} ${input} ${HARROW_SIGN_DEPENDS} VERBATIM)
  set(${var} ${output} PARENT_SCOPE)
endfunction()
