; Names, places and exit codes shared by the installation core, its uninstaller and the setup
; program. The front end reads none of these: it speaks to the core only through the command line,
; the status file and the exit code.

!define PRODUCT_NAME "Harrow Launcher"
!ifndef PUBLISHER
  !define PUBLISHER "Corvane" ; the build passes its setting
!endif
!define APP_EXE "Harrow Launcher.exe"
!define FRONT_END_EXE "installer-ui.exe"
!define UNINSTALLER_EXE "uninstall.exe"
!define SHORTCUT_NAME "Harrow Launcher.lnk"
; The data directory the setup proposes for a first installation; the one place that names the
; product's own folders in the user's AppData (HARROW_APP_DATA_FOLDERS below uses it too).
!define DEFAULT_RESOURCE_DIR "$LOCALAPPDATA\${PRODUCT_NAME}"

; The product's own folders in the user's AppData, the only things "Delete configuration and
; caches" (/DELETE_APP_DATA) removes: the default application directory, which also holds the
; application's caches, and its roaming configuration folder. A recorded data directory that is
; not one of these (a custom application directory) is never deleted. Calls the macro CALLBACK once
; per folder with its path (as NSIS gives it: resolve it before use). SetShellVarContext current
; must be in effect.
!macro HARROW_APP_DATA_FOLDERS CALLBACK
  !insertmacro ${CALLBACK} "${DEFAULT_RESOURCE_DIR}"
  !insertmacro ${CALLBACK} "$APPDATA\${PRODUCT_NAME}"
!macroend

; The list of the files an installation owns, in its directory; an update and a removal act on
; nothing else. An update unpacks the new version into UPDATE_STAGING_DIR inside the installation
; directory (the same volume, so that it can be swapped in by renames) and parks the old one in
; UPDATE_PREVIOUS_DIR while the swap runs (see update.nsh).
!define FILE_LIST ".harrow-files"
!define UPDATE_STAGING_DIR ".harrow-update"
!define UPDATE_PREVIOUS_DIR ".harrow-previous"

; Apps & features reads this key; the state key is what the application and the next setup read.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Harrow Launcher"
; Named by the application, whoever publishes it: not the publisher setting.
!define STATE_KEY_PARENT "Software\Corvane"
!define STATE_KEY "${STATE_KEY_PARENT}\Harrow Launcher"

!ifndef VERSION
  !define VERSION "0.0.0"
!endif
!ifndef VI_VERSION
  !define VI_VERSION "0.0.0.0"
!endif
!ifndef ARCH
  !define ARCH "amd64-unicode"
!endif

; Exit codes. 0 is success only; NSIS itself answers 1 (cancelled) and 2 (Abort/Quit, a damaged
; installer that fails its own CRC check, a malformed _?=), so our own classes start at 3.
!define EXIT_BAD_ARGUMENTS 3
!define EXIT_ACCESS_DENIED 4
!define EXIT_DISK_FULL 5
!define EXIT_PAYLOAD_DAMAGED 6
!define EXIT_IN_USE 7 ; a program of the installation runs, or one of its files is held open

; What the setup program and the uninstaller started from Apps & features return, in the codes
; deployment tools already know (the front end's own codes only say that it closed).
!define EXIT_CANCELLED 1602 ; the user closed before anything was changed
!define EXIT_FAILED 1603 ; a run failed and was not retried with success
!define EXIT_ALREADY_RUNNING 1618 ; another setup or uninstaller of the product is running
; The causes a deployment tool acts on differently (retry later, free space, keep the newer
; version, fix the command line), silent runs only: the window and the wizard keep the four above.
; Not NSIS's own 1 and 2, not the core's 3 to 9, not Windows Installer's 1601 to 1662 nor the
; success and restart codes tools treat specially (1641, 1707, 3010, 3011), and no Windows error
; code at all (7060 to 7999 hold none), so a tool that turns a code into a system message shows
; nothing misleading.
!define EXIT_SETUP_IN_USE 7301 ; the application is in use: close it, then run again
!define EXIT_SETUP_DISK_FULL 7302 ; not enough free space on the installation's drive
!define EXIT_SETUP_DOWNGRADE 7303 ; a newer version is installed and /ALLOW_DOWNGRADE was not given
!define EXIT_SETUP_REFUSED_DIRECTORY 7304 ; a directory from the command line was refused

Unicode true
Target ${ARCH}
; harrow.dll: the directory rules, the same C++ the front end runs, one build per target.
!ifndef PLUGIN_DIR
  !error "PLUGIN_DIR must name the folder that holds amd64-unicode\harrow.dll and x86-unicode\harrow.dll"
!endif
!addplugindir /${ARCH} "${PLUGIN_DIR}/${ARCH}"
; PAYLOAD: the folder harrow_payload made from the application (payload.nsh, the File commands,
; and the list of what an installation owns). The deepest file the core writes below the
; installation directory is the application's deepest file parked during an update: the directory
; rules keep every path within what Windows can write.
!ifdef PAYLOAD
  !include "${PAYLOAD}/payload.nsh"
  !define DEEPEST_FILE "${UPDATE_PREVIOUS_DIR}\${PAYLOAD_DEEPEST}"
!else
  !define DEEPEST_FILE "${UPDATE_PREVIOUS_DIR}\${APP_EXE}"
!endif
; The front end starts the core directly when the user can write the target and elevated
; otherwise; without this line makensis marks the program requireAdministrator and Windows refuses
; the direct start with error 740.
RequestExecutionLevel user
ManifestDPIAware true
; Each file packed on its own: a solid block is unpacked whole into a temporary file before any
; file is written, which doubles the temporary space an installation needs and slows it down.
SetCompressor lzma
!ifdef ICON
  Icon "${ICON}" ; the front end's own icon, made from the page's logo
!endif
; No check of the whole file at start: it reads every byte of the setup before anything shows, so
; the window would open later the larger the application. Every file is checked instead where it is
; unpacked, against the SHA-256 the build recorded: the application's by the core before anything
; is swapped in, the front end's by the setup before it starts it.
CRCCheck off

!macro HARROW_VERSION_INFO DESCRIPTION
  VIProductVersion "${VI_VERSION}"
  VIFileVersion "${VI_VERSION}"
  VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT_NAME}"
  VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
  VIAddVersionKey /LANG=1033 "FileDescription" "${DESCRIPTION}"
  VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
  VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
  VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) ${PUBLISHER}"
!macroend

; The language the front end should speak: 2052 for a Simplified Chinese user interface
; (China 0x0804 and Singapore 0x1004), 1033 for everything else. Result in $0.
!macro HARROW_FRONT_END_LANGUAGE
  System::Call 'kernel32::GetUserDefaultUILanguage() i .r0'
  IntOp $0 $0 & 0xFFFF
  IntCmp $0 0x0804 +4
  IntCmp $0 0x1004 +3
  StrCpy $0 1033
  Goto +2
  StrCpy $0 2052
!macroend
