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

set(sign_script ${PROJECT_SOURCE_DIR}/scripts/sign-windows)
set(HARROW_SIGN_COMMAND "")
set(HARROW_SIGN_DEPENDS "")
set(HARROW_TEST_CERTIFICATE "")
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
  set(HARROW_SIGN_COMMAND "${sign_script} --cert ${HARROW_TEST_CERTIFICATE} --key ${test_key}")
  set(HARROW_SIGN_DEPENDS harrow_test_certificate)
elseif(HARROW_SIGN)
  set(HARROW_SIGN_COMMAND "${sign_script} ${HARROW_SIGN}")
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
    separate_arguments(sign UNIX_COMMAND "${HARROW_SIGN_COMMAND}")
    list(APPEND commands COMMAND ${sign} ${output})
  endif()
  add_custom_command(OUTPUT ${output} ${commands}
                     DEPENDS ${target} ${input} ${HARROW_SIGN_DEPENDS} VERBATIM)
  set(${var} ${output} PARENT_SCOPE)
endfunction()
