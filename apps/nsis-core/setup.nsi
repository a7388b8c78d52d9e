; HarrowLauncherSetup.exe, the one file a user downloads, and its installation core in one
; program. Started by a user or a deployment tool it is the setup: it unpacks only the front end
; into a private temporary folder of its own (removed when the setup ends, also after a failure) and lets the front end drive the core, which is this same file started again with the
; core's switches. Nothing large is unpacked before the window opens, and the application is
; unpacked once, by the core, straight into the installation's staging folder. Where the front end
; cannot open its window (no WebView2 runtime), the setup shows a plain wizard of its own instead
; (include/wizard.nsh), which drives the same core the same way.
;
; Command line, as the setup:
;   (nothing)          the front end's window; the setup ends when it closes
;   /S                 a silent installation for deployment tools: no window at all, the core is
;                      started directly and waited for
;   /D=<dir>           (with /S) the installation directory; last, unquoted, may hold spaces
;   /DATA="<dir>"      (with /S) the application directory of a first installation
;   /NO_DESKTOP_SHORTCUT  (with /S)
;   /LOG="<file>"      the support log (default "%TEMP%\Harrow Launcher Setup.log")
;   /ALLOW_DOWNGRADE   (with /S) replace an installed newer version
;   /ALLUSERS          (with /S, elevated) a first installation for all users, in Program Files
; Exit codes: 0 installed or updated; 1602 closed before anything was changed (the window: also a
; newer version kept); 1603 a run failed and no later one succeeded; 1618 another setup or
; uninstaller of the product is running. Silent runs also name the cause of a failure: 7301 the
; application is in use, 7302 not enough disk space, 7303 a newer version is installed, 7304 a
; directory was refused (harrow.nsh says why these numbers); the core's own code is in the log.
;
; As the installation core (include/core.nsh), told apart by /INSTALL_DIR=:
;   HarrowLauncherSetup.exe /S /INSTALL_DIR="…" /RESOURCE_DIR="…" /STATUS_FILE="…" /NO_RUN_AFTER_INSTALL [/NO_DESKTOP_SHORTCUT]
; and the uninstaller it writes (include/uninstall.nsh):
;   uninstall.exe /S /UI_CHILD /STATUS_FILE="…" [/DELETE_APP_DATA] _?=<installation directory>
; Keys may come in any order; values are quoted and may hold spaces and any letters.
;
; Build-time defines: PAYLOAD (the folder harrow_payload made from the application tree and the
; front end, installer-ui.exe, which the setup runs and the core installs beside the application
; so that Apps & features can start a removal with a window), OUTFILE, VERSION, VI_VERSION, ARCH;
; STATUS_UTF8 and TEST_HOOKS are optional.

!include "${__FILEDIR__}\include\harrow.nsh"
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh
!include "${__FILEDIR__}\include\front_end.nsh"
!include "${__FILEDIR__}\include\log.nsh"
!include "${__FILEDIR__}\include\status.nsh"
!include "${__FILEDIR__}\include\single_instance.nsh"
!include "${__FILEDIR__}\include\update.nsh"
!include "${__FILEDIR__}\include\wizard.nsh"
!include "${__FILEDIR__}\include\uninstall_wizard.nsh"

!ifndef PAYLOAD | OUTFILE
  !error "PAYLOAD and OUTFILE must be defined"
!endif

Name "${PRODUCT_NAME}"
; No Caption: NSIS's own, "Harrow Launcher Setup", is in the wizard's language.
OutFile "${OUTFILE}"
!insertmacro HARROW_VERSION_INFO "${PRODUCT_NAME} Setup"
ShowInstDetails nevershow
ShowUninstDetails nevershow
!ifdef ICON
  UninstallIcon "${ICON}"
!endif
!ifdef SIGN_COMMAND
  ; Signed before makensis finishes: the uninstaller before it is packed, the setup after. "= 0":
  ; without it makensis ignores the command's exit code and a failed signature ships unsigned.
  !uninstfinalize '${SIGN_COMMAND} "%1"' = 0
  !finalize '${SIGN_COMMAND} "%1"' = 0
!endif

Var UiLanguage ; 1033 or 2052, as the front end is told
Var RecordedDir ; the recorded installation's directory, or "" for a first installation
Var RecordedData ; its data directory
Var GivenInstallDir ; /D= as given, or ""
Var Resolved ; a recorded directory as Windows resolves it
Var GivenState ; "ok", "missing", or "long" for a /D= longer than a script string
Var LogSource ; "setup" or "core": which of the two this run is, as its log lines say
!include "${__FILEDIR__}\include\core_vars.nsh"

!define __HARROW_UN ""
!insertmacro HARROW_LOG_FUNCTIONS "" $LogSource
!insertmacro HARROW_LOG_FUNCTIONS "un." uninstaller
!insertmacro HARROW_LOG_RUN_FUNCTIONS "" $LogSource
!insertmacro HARROW_LOG_RUN_FUNCTIONS "un." uninstaller
!insertmacro HARROW_OUTCOME_FUNCTIONS "" "${PRODUCT_NAME} ${VERSION} is installed" "the installation failed"
!insertmacro HARROW_OUTCOME_FUNCTIONS "un." "${PRODUCT_NAME} was removed from $INSTDIR" "the removal failed"
!insertmacro HARROW_CORE_LOG_FUNCTIONS ""
!insertmacro HARROW_CORE_LOG_FUNCTIONS "un."
!insertmacro HARROW_SINGLE_INSTANCE_FUNCTIONS ""
!insertmacro HARROW_SINGLE_INSTANCE_FUNCTIONS "un."
!insertmacro HARROW_STATUS_FUNCTIONS ""
!insertmacro HARROW_STATUS_FUNCTIONS "un."
!insertmacro HARROW_FRONT_END_FUNCTIONS ""
!insertmacro HARROW_FRONT_END_FUNCTIONS "un."
!insertmacro HARROW_UPDATE_FUNCTIONS

; A recorded installation, as the core wrote it: $2 = installation directory, $3 = data directory,
; $4 = its version, all empty when there is none (or its application file is gone).
Function RecordedInstallation
  ReadRegStr $2 HKCU "${STATE_KEY}" "InstallDir"
  ReadRegStr $3 HKCU "${STATE_KEY}" "ResourceDir"
  ReadRegStr $4 HKCU "${STATE_KEY}" "Version"
  ${If} $2 == ""
    ReadRegStr $2 HKLM "${STATE_KEY}" "InstallDir"
    ReadRegStr $3 HKLM "${STATE_KEY}" "ResourceDir"
    ReadRegStr $4 HKLM "${STATE_KEY}" "Version"
  ${EndIf}
  ${If} $2 != ""
  ${AndIfNot} ${FileExists} "$2\${APP_EXE}"
    StrCpy $2 ""
    StrCpy $3 ""
    StrCpy $4 ""
  ${EndIf}
  ; As Windows resolves them: an earlier release may have recorded "C:\x\..\Harrow".
  ${If} $2 != ""
    Push $2
    harrow::Resolve
    Pop $Resolved
    ${If} $Resolved != ""
      StrCpy $2 $Resolved
    ${EndIf}
    Push $3
    harrow::Resolve
    Pop $Resolved
    ${If} $Resolved != ""
      StrCpy $3 $Resolved ; else kept as recorded: the core says what is wrong with it
    ${EndIf}
  ${EndIf}
FunctionEnd

; Stack: a directory. Removes trailing backslashes, which would escape the closing quote when the
; front end splits its command line.
Function TrimBackslashes
  Exch $0
  Push $1
again:
  StrCpy $1 $0 1 -1
  StrCmp $1 "\" 0 done
  StrCpy $0 $0 -1
  Goto again
done:
  Pop $1
  Exch $0
FunctionEnd


Function .onGUIEnd
  ${If} $LogSource == setup ; the core has no window, but never let this touch its exit code
    Push $Outcome
    Call SetOutcome
  ${EndIf}
FunctionEnd

; The exit code a finished front end session stands for. The front end only says that it closed;
; the core runs it made left their logs beside their status files, in the temporary folder, named
; after the front end's process: none (no run: the user closed before anything changed), the last
; run's own exit code 0, or anything else (a failure, or a core that was killed).
Function FrontEndOutcome
  harrow::TakeCoreLogs $LogFile $TEMP "corvane-installer-$FrontEndProcessId-"
  Pop $0
  ${If} $0 == none
    StrCpy $0 ${EXIT_CANCELLED}
  ${ElseIf} $0 == "0"
    StrCpy $0 0
  ${Else}
    ${LogLine} "the last run of the core did not report success (reported: $0)"
    StrCpy $0 ${EXIT_FAILED}
  ${EndIf}
FunctionEnd

Function RunWithFrontEnd
  StrCpy $1 '--installer "$EXEPATH" --version "${VERSION}" --language $UiLanguage'
  ${If} $RecordedDir != ""
    ; An update: the recorded directories, and the data directory is left as it is.
    Push $RecordedDir
    Call TrimBackslashes
    Pop $2
    Push $RecordedData
    Call TrimBackslashes
    Pop $3
    StrCpy $1 '$1 --install-dir "$2" --resource-dir "$3" --fresh-install 0'
  ${Else}
    ; A per-user place: no elevation prompt for a first installation.
    StrCpy $1 '$1 --install-dir "$LOCALAPPDATA\Programs\${PRODUCT_NAME}" --resource-dir "${DEFAULT_RESOURCE_DIR}"'
  ${EndIf}

  ; The front end starts the application in its own working folder, and a folder a program runs
  ; in cannot be removed: never the setup's private folder. The user's profile folder exists for
  ; every account (SYSTEM included), is never removed by this setup, is not the removable drive or
  ; download folder the setup may have been started from, and is where Windows starts a program
  ; that names no folder of its own.
  SetOutPath $PROFILE
  StrCpy $R0 $RunFolder
  ${LogLine} 'starting the front end: "$RunFolder\${FRONT_END_EXE}" $1'
  Call RunFrontEnd
  SetOutPath $TEMP
  ${If} $R2 != ""
    ${LogLine} "the front end ended with exit code $R1: $R2"
  ${Else}
    ${LogLine} "the front end ended with exit code $R1"
  ${EndIf}
  ${If} $R1 = 0
    Call FrontEndOutcome
    Push $0
    Call EndWith
  ${EndIf}
  StrLen $0 "${WEBVIEW2_FAILED}"
  StrCpy $0 $R2 $0
  ${If} $R1 = 2
  ${AndIf} $0 S== "${WEBVIEW2_FAILED}"
    ; No window for the front end: the native wizard's pages follow, in the front end's language,
    ; and drive the same core the same way.
    ${LogLine} "no usable WebView2 runtime: the native wizard takes over"
    StrCpy $LANGUAGE $UiLanguage
    Call WizardInit
    Return
  ${EndIf}
  ; The front end could not open its window and said why on standard error; without this the
  ; setup would simply vanish.
  ${If} $R2 == ""
    StrCpy $R2 "The installer could not start."
  ${EndIf}
  ; The front end's line is English (it is in the log too).
  ${SetupMessageBox} ${HARROW_BOX_STOP} "$R2" "${PRODUCT_NAME} 安装程序无法打开窗口。$\r$\n$\r$\n详细信息（英文）已记入日志：$LogFile"
  Push ${EXIT_FAILED}
  Call EndWith
FunctionEnd

; $0 = what follows "/D=" on the command line, as it was given, or ""; $1 = "ok", "missing" or
; "long". NSIS takes /D= into $INSTDIR itself, but quietly replaces a value it does not accept (a
; relative path) with nothing, and the installation would then go to the proposed place instead of
; being refused.
Function InstallDirFromCommandLine
  harrow::Argument D
  Pop $1
  Pop $0
FunctionEnd

; Stack: the installed version. Before anything changes: an older setup replaces a newer version
; only when the user says so (a window) or the command line does (/ALLOW_DOWNGRADE); the newer
; version may have written data the older one cannot read. The same version installs again, a
; repair. The decision goes to the log.
Function RefuseDowngrade
  Exch $R0
  harrow::CompareVersions "${VI_VERSION}" $R0
  Pop $0
  ${If} $0 == newer
    ${LogLine} "version ${VERSION} replaces the installed $R0"
  ${ElseIf} $0 == same
    ${LogLine} "version ${VERSION} is installed already: installing it again (a repair)"
  ${ElseIf} $0 == unreadable
    ${LogLine} "the installed version '$R0' is not a version of numbers: installing ${VERSION} over it"
  ${ElseIf} ${Silent}
    harrow::Argument ALLOW_DOWNGRADE
    Pop $0
    Pop $1
    ${If} $0 == missing
      ${LogLine} "refused: the installed $R0 is newer than ${VERSION}; /ALLOW_DOWNGRADE installs the older version anyway"
      Push ${EXIT_SETUP_DOWNGRADE}
      Call EndWith
    ${EndIf}
    ${LogLine} "the installed $R0 is newer than ${VERSION}: replaced as /ALLOW_DOWNGRADE asks"
  ${Else}
    !insertmacro HARROW_FRONT_END_LANGUAGE
    ${If} $0 = 2052
      harrow::AskChoice "${PRODUCT_NAME} 安装" \
        "已安装 ${PRODUCT_NAME} $R0，比此安装程序的版本 ${VERSION} 更新。$\r$\n$\r$\n安装旧版本后，新版本写入的数据可能无法再读取。" \
        "仍然安装" "取消"
    ${Else}
      harrow::AskChoice "${PRODUCT_NAME} Setup" \
        "${PRODUCT_NAME} $R0 is installed, which is newer than the version this setup installs, ${VERSION}.$\r$\n$\r$\nThe older version may not be able to read data the newer one wrote." \
        "Install anyway" "Cancel"
    ${EndIf}
    Pop $0
    ${If} $0 != accept
      ${LogLine} "the installed $R0 is newer than ${VERSION}: the user kept it"
      Push ${EXIT_CANCELLED}
      Call EndWith
    ${EndIf}
    ${LogLine} "the installed $R0 is newer than ${VERSION}: the user chose to install ${VERSION} anyway"
  ${EndIf}
  Pop $R0
FunctionEnd

; /S: the whole installation without a window. The directories are those the front end would
; propose (an existing installation is updated where it is and keeps its data directory), unless
; the command line names others; they pass the same checks as a choice made in a window.
Function SilentInstall
  StrCpy $R5 $GivenInstallDir
  StrCpy $R7 1
  ${If} $GivenState == long
    ${LogLine} "refused: the installation directory given with /D= is longer than this setup can hold"
    Push ${EXIT_SETUP_REFUSED_DIRECTORY}
    Call EndWith
  ${EndIf}
  ; /ALLUSERS: a first installation for every user of the computer, in Program Files, recorded in
  ; HKLM; that takes an elevated run, and nobody would answer an elevation prompt here.
  ; $R4: the proposed directory of a first installation.
  StrCpy $R4 "$LOCALAPPDATA\Programs\${PRODUCT_NAME}"
  harrow::Argument ALLUSERS
  Pop $0
  Pop $1
  ${If} $0 != missing
!if "${ARCH}" == "amd64-unicode"
    StrCpy $R4 "$PROGRAMFILES64\${PRODUCT_NAME}"
!else
    StrCpy $R4 "$PROGRAMFILES\${PRODUCT_NAME}"
!endif
    harrow::RunsAs
    Pop $1
    ${If} $1 == user
      ${LogLine} "refused: /ALLUSERS installs for every user of this computer and needs an elevated run"
      Push ${EXIT_FAILED}
      Call EndWith
    ${EndIf}
    ${If} $GivenState == ok
    ${ElseIf} $RecordedDir != ""
      ${LogLine} "/ALLUSERS: the installation in $RecordedDir is updated where it is"
    ${Else}
      ${LogLine} "/ALLUSERS: installing for every user of this computer in $R4"
    ${EndIf}
  ${EndIf}
  ; An empty /D= is a directory given, and refused, not a request for the proposed place.
  ${If} $GivenState != ok
    StrCpy $R5 $RecordedDir
    ${If} $R5 == ""
      StrCpy $R5 $R4
    ${EndIf}
  ${EndIf}
  harrow::Argument DATA
  Pop $1
  Pop $0
  ${If} $RecordedDir != ""
    StrCpy $R7 0
    StrCpy $R6 $RecordedData
    ${If} $1 != missing
      ${LogLine} "an update keeps its data directory $RecordedData; /DATA= is not used"
    ${EndIf}
  ${Else}
    StrCpy $R6 "${DEFAULT_RESOURCE_DIR}"
    ${If} $1 == ok
      StrCpy $R6 $0
    ${ElseIf} $1 == long
      ${LogLine} "refused: the data directory given with /DATA= is longer than this setup can hold"
      Push ${EXIT_SETUP_REFUSED_DIRECTORY}
      Call EndWith
    ${EndIf}
  ${EndIf}
  ; The rules the core applies too, on the trimmed texts; a first installation's data directory is
  ; created and written to here, and goes again if the installation does not happen.
  harrow::CheckSetupDirectories $R5 $R6 $R7 "${DEEPEST_FILE}"
  Pop $0 ; the message
  Pop $1 ; "<install|resource> <rule>"
  Pop $2
  Pop $3
  Pop $CreatedData
  ${If} $0 != ""
    ${LogLine} "refused ($1): $0"
    Push ${EXIT_SETUP_REFUSED_DIRECTORY}
    Call EndWith
  ${EndIf}
  StrCpy $R5 $2
  ${If} $R7 = 1
    StrCpy $R6 $3
  ${EndIf}
  ; The status file in this setup's private folder: the core's log ends up beside it.
  StrCpy $R8 "$RunFolder\core-1.status"
  StrCpy $1 '"$EXEPATH" /S /INSTALL_DIR="$R5" /RESOURCE_DIR="$R6" /STATUS_FILE="$R8" /NO_RUN_AFTER_INSTALL'
  harrow::Argument NO_DESKTOP_SHORTCUT
  Pop $0
  Pop $2
  ${If} $0 == ok
    StrCpy $1 "$1 /NO_DESKTOP_SHORTCUT"
  ${EndIf}
  ; Started directly, never through an elevation prompt that nobody would answer: a deployment
  ; that installs where the user cannot write runs the setup elevated or as SYSTEM.
  ${LogLine} "starting the core: $1"
  SetOutPath $TEMP
  Delete $R8
  ClearErrors
  ExecWait $1 $0
  ${If} ${Errors}
    ${LogLine} "the core could not be started"
    StrCpy $0 ${EXIT_FAILED}
  ${EndIf}
  harrow::TakeCoreLogs $LogFile $RunFolder "core-"
  Pop $3
  ${LogLine} "the core ended with exit code $0"
  ; Success only from positive evidence: a killed process can end with 0 (Wine reports that), so
  ; the core must also have reached 100 and reported its own outcome.
  ${If} $0 = 0
    Push $R8
    Call ReadStatusText
    Pop $2
    ${If} $2 != 100
    ${OrIf} $3 != 0
      ${LogLine} "the core did not finish (last status: $2; outcome reported: $3)"
      StrCpy $0 ${EXIT_FAILED}
    ${EndIf}
  ${EndIf}
  Delete $R8
  ${If} $0 <> 0
    ; Nothing was installed: the data directory this setup made goes again while it is empty.
    harrow::RemoveCreated $R6 $CreatedData
    ; The causes a deployment tool can act on keep a code of their own; the core's is in the log.
    ${If} $0 = ${EXIT_IN_USE}
      StrCpy $0 ${EXIT_SETUP_IN_USE}
    ${ElseIf} $0 = ${EXIT_DISK_FULL}
      StrCpy $0 ${EXIT_SETUP_DISK_FULL}
    ${ElseIf} $0 = ${EXIT_BAD_ARGUMENTS}
      StrCpy $0 ${EXIT_SETUP_REFUSED_DIRECTORY}
    ${Else}
      StrCpy $0 ${EXIT_FAILED}
    ${EndIf}
  ${EndIf}
  Push $0
  Call EndWith
FunctionEnd

; The setup, or the core when the command line holds any of the core's own switches (none of them
; is the setup's): a core line that lacks one is refused by the core, never taken for a setup run.
!macro HARROW_CORE_RUN_IF KEY
  harrow::Argument ${KEY}
  Pop $0
  Pop $1
  ${If} $0 != missing
    StrCpy $LogSource core
    Call CoreInit
    Return
  ${EndIf}
!macroend
Function .onInit
  !insertmacro HARROW_CORE_RUN_IF INSTALL_DIR
  !insertmacro HARROW_CORE_RUN_IF RESOURCE_DIR
  !insertmacro HARROW_CORE_RUN_IF STATUS_FILE
  !insertmacro HARROW_CORE_RUN_IF NO_RUN_AFTER_INSTALL
  StrCpy $LogSource setup
  Call SetupInit
FunctionEnd

Function SetupInit
  !insertmacro HARROW_DEFAULT_LOG
  harrow::Argument LOG
  Pop $1
  Pop $0
  ${If} $1 == ok
  ${AndIf} $0 != ""
    ; Resolved now, against the folder the setup was started in: the core runs elsewhere.
    Push $0
    harrow::Resolve
    Pop $0
    ${If} $0 != ""
      StrCpy $LogFile $0
    ${EndIf}
  ${EndIf}
  ; Only the one running setup or uninstaller trims the log: trimming rewrites the file, and a line
  ; another one appended meanwhile would be lost.
  Call ClaimSingleInstance
  Pop $R9
  Push "${PRODUCT_NAME} Setup ${VERSION}: $CMDLINE"
  ${If} $R9 = 1
    Call LogRunStart
  ${Else}
    Call LogLine
  ${EndIf}
  ${If} $GuardNote != ""
    ${LogLine} $GuardNote
  ${EndIf}
  Call InstallDirFromCommandLine
  StrCpy $GivenInstallDir $0
  StrCpy $GivenState $1
  ${If} $GivenInstallDir != ""
    ${LogLine} "installation directory from the command line: $GivenInstallDir"
  ${EndIf}
  ${If} $R9 = 0
    ${IfNot} ${Silent}
      ${SetupMessageBox} ${HARROW_BOX_WARNING} "Another ${PRODUCT_NAME} setup or uninstaller is already running. Finish it first, then start this setup again." \
        "另一个 ${PRODUCT_NAME} 安装程序或卸载程序正在运行。请先完成它，然后再重新运行此安装程序。"
    ${EndIf}
    Push ${EXIT_ALREADY_RUNNING}
    Call EndWith
  ${EndIf}

  !insertmacro HARROW_FRONT_END_LANGUAGE
  StrCpy $UiLanguage $0
  Call RecordedInstallation
  StrCpy $RecordedDir $2
  StrCpy $RecordedData $3
  ${If} $RecordedDir != ""
    ${LogLine} "installed already in $RecordedDir, data in $RecordedData: an update"
    Push $4
    Call RefuseDowngrade
  ${EndIf}

  ; The silent run's status file and the core's log beside it, or the front end, live in a folder
  ; of this run's own that only SYSTEM, the Administrators and this user can open, under a name
  ; nobody can guess (an elevated or SYSTEM run's temporary folder may be shared with other users).
  ; Nothing else is unpacked: the core is this file itself and the application is unpacked by it.
  harrow::PrivateFolder $TEMP
  Pop $0
  Pop $RunFolder
  ${If} $0 != ""
    ${LogLine} "no private folder could be made in $TEMP: $0"
    ${IfNot} ${Silent}
      ${SetupMessageBox} ${HARROW_BOX_STOP} "${PRODUCT_NAME} Setup could not unpack its files into $TEMP. Check the free space on the disk and try again." \
        "${PRODUCT_NAME} 安装程序无法将文件解压到 $TEMP。请检查磁盘的可用空间，然后重试。"
    ${EndIf}
    Push ${EXIT_FAILED}
    Call EndWith
  ${EndIf}
  ${If} ${Silent}
    Call SilentInstall
  ${EndIf}
  SetOutPath $RunFolder
  ClearErrors
  File "/oname=${FRONT_END_EXE}" "${PAYLOAD_FRONT_END}"
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$RunFolder\${FRONT_END_EXE}"
    ${LogLine} "the front end could not be unpacked into $RunFolder"
    ${SetupMessageBox} ${HARROW_BOX_STOP} "${PRODUCT_NAME} Setup could not unpack its files into $RunFolder. Check the free space on the disk and try again." \
      "${PRODUCT_NAME} 安装程序无法将文件解压到 $RunFolder。请检查磁盘的可用空间，然后重试。"
    Push ${EXIT_FAILED}
    Call EndWith
  ${EndIf}
  harrow::Sha256 "$RunFolder\${FRONT_END_EXE}"
  Pop $0
  ${If} $0 != "${PAYLOAD_FRONT_END_SHA256}"
    ${LogLine} "the front end unpacked into $RunFolder is not the one this setup packed: the setup file is damaged"
    ${SetupMessageBox} ${HARROW_BOX_STOP} "${PRODUCT_NAME} Setup is damaged. Download it again." \
      "${PRODUCT_NAME} 安装程序已损坏。请重新下载。"
    Push ${EXIT_FAILED}
    Call EndWith
  ${EndIf}
  Call RunWithFrontEnd
FunctionEnd

; The core's section runs in the core's silent runs only: the setup's pages have no instfiles page
; (which is what makensis warns about), and a silent run executes the sections without pages.
!pragma warning disable 8000
!include "${__FILEDIR__}\include\core.nsh"

!undef __HARROW_UN
!define __HARROW_UN "un."
!include "${__FILEDIR__}\include\uninstall.nsh"

; Pages only for the two native wizards, where the front end cannot open its window: the setup's
; (.onInit ends every other setup run before them, and a core run is silent) and the uninstaller's.
!insertmacro HARROW_SETUP_WIZARD_PAGES
!insertmacro HARROW_UNINSTALL_WIZARD_PAGES
!insertmacro MUI_LANGUAGE English
!insertmacro MUI_LANGUAGE SimpChinese
!insertmacro HARROW_UNINSTALL_WIZARD_FUNCTIONS
!undef __HARROW_UN
!define __HARROW_UN ""
!insertmacro HARROW_SETUP_WIZARD_FUNCTIONS
