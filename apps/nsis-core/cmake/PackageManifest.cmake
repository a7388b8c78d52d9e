# cmake -DOUT_DIR=<folder> -DHARROW_NSH=<include/harrow.nsh> -DVERSION=<x.y.z> -DIDENTIFIER=<A.B>
#       -DPUBLISHER=<name> -DPRODUCT=<name> -DINSTALLER_X64=<file|url> [-DINSTALLER_X86=<file|url>]
#       [-DPUBLISHER_URL=…]
#       [-DSUPPORT_URL=…] [-DPACKAGE_URL=…] [-DLICENSE=…] [-DLICENSE_URL=…] [-DDESCRIPTION=…]
#       -P PackageManifest.cmake
#
# Writes the package manager's multi-file manifest (schema 1.10.0) for the setups as built: the
# version file, the installer file and the default-locale file, in OUT_DIR. Run after the setups
# are signed, since it records their SHA-256. The exit codes come from harrow.nsh, where the setup
# takes them from, so the manifest cannot promise a code the setup does not return.

foreach(required OUT_DIR HARROW_NSH VERSION IDENTIFIER PUBLISHER PRODUCT INSTALLER_X64)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    message(FATAL_ERROR "PackageManifest.cmake needs -D${required}=")
  endif()
endforeach()
if(NOT LICENSE)
  set(LICENSE "Proprietary")
endif()
if(NOT DESCRIPTION)
  set(DESCRIPTION "${PRODUCT}")
endif()

# A YAML scalar in double quotes: every value is a string, whatever it looks like.
function(yaml_quote out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# The setup's own codes, by name, with what each one means to the package manager.
file(STRINGS "${HARROW_NSH}" code_lines REGEX "^!define EXIT_[A-Z_]+ [0-9]+")
set(responses
  CANCELLED=cancelledByUser
  FAILED=contactSupport
  ALREADY_RUNNING=installInProgress
  SETUP_IN_USE=packageInUse
  SETUP_DISK_FULL=diskFull
  SETUP_DOWNGRADE=downgrade
  SETUP_REFUSED_DIRECTORY=invalidParameter)
set(codes "")
foreach(pair ${responses})
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 response)
  set(value "")
  foreach(line ${code_lines})
    if(line MATCHES "^!define EXIT_${name} ([0-9]+)")
      set(value ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(value STREQUAL "")
    message(FATAL_ERROR "${HARROW_NSH} defines no EXIT_${name}")
  endif()
  string(APPEND codes "  - InstallerReturnCode: ${value}\n    ReturnResponse: ${response}\n")
endforeach()

set(header "# Made by the build from the setup as it was signed; edit the build settings, not this file.\n")
set(schema_base "https://aka.ms/winget-manifest")
yaml_quote(q_id "${IDENTIFIER}")
yaml_quote(q_version "${VERSION}")
yaml_quote(q_publisher "${PUBLISHER}")
yaml_quote(q_product "${PRODUCT}")

file(MAKE_DIRECTORY "${OUT_DIR}")
file(WRITE "${OUT_DIR}/${IDENTIFIER}.yaml"
  "${header}# yaml-language-server: $schema=${schema_base}.version.1.10.0.schema.json\n"
  "PackageIdentifier: ${q_id}\nPackageVersion: ${q_version}\nDefaultLocale: en-US\n"
  "ManifestType: version\nManifestVersion: 1.10.0\n")

# NSIS takes /D= only last and unquoted, so the location switch is written without quotes; the
# log path is quoted, as it may hold spaces. The switches are written whole in every entry.
set(installers "")
set(switches "    InstallerSwitches:\n      Silent: /S\n      SilentWithProgress: /S\n      InstallLocation: /D=<INSTALLPATH>\n      Log: '/LOG=\"<LOGPATH>\"'\n")
foreach(arch x64 x86)
  string(TOUPPER "INSTALLER_${arch}" variable)
  if(NOT ${variable})
    continue()
  endif()
  string(REPLACE "|" ";" entry "${${variable}}")
  list(GET entry 0 file)
  list(GET entry 1 url)
  file(SHA256 "${file}" sha)
  string(TOUPPER "${sha}" sha)
  yaml_quote(q_url "${url}")
  # One setup, two entries: per user by default, and for every user of the computer with /ALLUSERS,
  # which needs an elevated run.
  foreach(scope user machine)
    string(APPEND installers "  - Architecture: ${arch}\n    Scope: ${scope}\n    InstallerUrl: ${q_url}\n"
           "    InstallerSha256: ${sha}\n${switches}")
    if(scope STREQUAL machine)
      string(APPEND installers "      Custom: /ALLUSERS\n    ElevationRequirement: elevationRequired\n")
    endif()
  endforeach()
endforeach()
file(WRITE "${OUT_DIR}/${IDENTIFIER}.installer.yaml"
  "${header}# yaml-language-server: $schema=${schema_base}.installer.1.10.0.schema.json\n"
  "PackageIdentifier: ${q_id}\nPackageVersion: ${q_version}\n"
  "InstallerType: nullsoft\n"
  "InstallModes:\n  - interactive\n  - silent\n  - silentWithProgress\n"
  "ExpectedReturnCodes:\n${codes}"
  "UpgradeBehavior: install\n"
  "ProductCode: ${q_product}\n"
  "AppsAndFeaturesEntries:\n"
  "  - DisplayName: ${q_product}\n    Publisher: ${q_publisher}\n    DisplayVersion: ${q_version}\n"
  "    ProductCode: ${q_product}\n    InstallerType: nullsoft\n"
  "Installers:\n${installers}"
  "ManifestType: installer\nManifestVersion: 1.10.0\n")

set(locale "PackageIdentifier: ${q_id}\nPackageVersion: ${q_version}\nPackageLocale: en-US\nPublisher: ${q_publisher}\n")
foreach(pair "PublisherUrl;PUBLISHER_URL" "PublisherSupportUrl;SUPPORT_URL")
  list(GET pair 0 key)
  list(GET pair 1 variable)
  if(${variable})
    yaml_quote(quoted "${${variable}}")
    string(APPEND locale "${key}: ${quoted}\n")
  endif()
endforeach()
yaml_quote(q_license "${LICENSE}")
string(APPEND locale "PackageName: ${q_product}\n")
if(PACKAGE_URL)
  yaml_quote(quoted "${PACKAGE_URL}")
  string(APPEND locale "PackageUrl: ${quoted}\n")
endif()
string(APPEND locale "License: ${q_license}\n")
if(LICENSE_URL)
  yaml_quote(quoted "${LICENSE_URL}")
  string(APPEND locale "LicenseUrl: ${quoted}\n")
endif()
yaml_quote(q_description "${DESCRIPTION}")
string(APPEND locale "ShortDescription: ${q_description}\n")
file(WRITE "${OUT_DIR}/${IDENTIFIER}.locale.en-US.yaml"
  "${header}# yaml-language-server: $schema=${schema_base}.defaultLocale.1.10.0.schema.json\n"
  "${locale}ManifestType: defaultLocale\nManifestVersion: 1.10.0\n")
