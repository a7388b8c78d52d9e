; The setup's own wizard, for a computer where the front end cannot open its window (no WebView2
; runtime): the same installation, the same choices and the same checks, in plain Windows dialogs.
; It starts the installation core exactly as the front end does and reads the same status file.
;
; The setup inserts, in this order: HARROW_SETUP_WIZARD_PAGES (its only pages), the MUI_LANGUAGE
; lines (English, then SimpChinese), HARROW_SETUP_WIZARD_FUNCTIONS; and calls WizardInit from
; .onInit once it knows the wizard is wanted, with $LANGUAGE already chosen.

!include MUI2.nsh
!include nsDialogs.nsh
!include FileFunc.nsh
!include "${__FILEDIR__}\wizard_texts.nsh"
!include "${__FILEDIR__}\run_core.nsh"

Var WizInstallDir
Var WizDataDir
Var WizUpdating ; 1 when a recorded installation is updated in place
Var WizDesktopShortcut
Var WizLaunchAfter
Var WizInstallEdit
Var WizDataEdit
Var WizDesktopBox
Var WizLaunchBox
Var WizMessage

!macro HARROW_SETUP_WIZARD_PAGES
  !ifdef ICON
    !define MUI_ICON "${ICON}"
  !endif
  !ifndef MUI_DISABLE_INSERT_LANGUAGE_AFTER_PAGES_WARNING ; both wizards' pages come first
    !define MUI_DISABLE_INSERT_LANGUAGE_AFTER_PAGES_WARNING ; custom pages only
    BrandingText "${PRODUCT_NAME} ${VERSION}"
  !endif
  !define MUI_CUSTOMFUNCTION_GUIINIT WizardFitWindow
  Page custom WizardIntroShow
  Page custom WizardLocationsShow WizardLocationsLeave
  Page custom ProgressPageShow ProgressPageLeave
  Page custom WizardFinishShow WizardFinishLeave
!macroend

!macro HARROW_SET_BUTTON_TEXT ID TEXT
  GetDlgItem $0 $HWNDPARENT ${ID}
  SendMessage $0 ${WM_SETTEXT} 0 "STR:${TEXT}"
!macroend

!macro HARROW_BROWSE_INTO EDIT
  ${NSD_GetText} ${EDIT} $0
  nsDialogs::SelectFolderDialog "" $0
  Pop $0
  ${If} $0 != error
    ${NSD_SetText} ${EDIT} $0
  ${EndIf}
!macroend

!macro HARROW_SETUP_WIZARD_FUNCTIONS
!insertmacro HARROW_WIZARD_COMMON_TEXTS
!insertmacro HARROW_SETUP_WIZARD_TEXTS
!insertmacro HARROW_RUN_CORE_FUNCTIONS "" WizProgressPreparing WizProgressWait WizInstallFailed

; The choices the page would start with: a recorded installation is updated where it is and keeps
; its data directory; otherwise per-user places, so that a first installation needs no elevation.
Function WizardInit
  StrCpy $Outcome 1602
  StrCpy $CoreRunNumber 0
  StrCpy $WizDesktopShortcut 1
  StrCpy $WizLaunchAfter 1
  Call RecordedInstallation
  ${If} $2 != ""
    StrCpy $WizUpdating 1
    StrCpy $WizInstallDir $2
    StrCpy $WizDataDir $3
  ${Else}
    StrCpy $WizUpdating 0
    StrCpy $WizInstallDir "$LOCALAPPDATA\Programs\${PRODUCT_NAME}"
    StrCpy $WizDataDir "${DEFAULT_RESOURCE_DIR}"
  ${EndIf}
FunctionEnd

Function WizardIntroShow
  !insertmacro MUI_HEADER_TEXT "$(WizNoWebViewTitle)" "$(WizNoWebViewCopy)"
  nsDialogs::Create 1018
  Pop $WizPage
  ${NSD_CreateLabel} 0 0 100% 100% "$(WizNoWebViewText)"
  Pop $0
  Push $WizPage
  Call WizardFitPage
  nsDialogs::Show
FunctionEnd

Function WizardLocationsShow
  nsDialogs::Create 1018
  Pop $WizPage
  ${If} $WizUpdating = 1
    !insertmacro MUI_HEADER_TEXT "$(WizUpdateTitle)" "$(WizUpdateCopy)"
    ${NSD_CreateLabel} 0 0 100% 10u "$(WizProgramLocation)"
    Pop $0
    ; Shown, not editable: the update replaces the installation where it is.
    ${NSD_CreateText} 0 12u 100% 12u "$WizInstallDir"
    Pop $WizInstallEdit
    SendMessage $WizInstallEdit ${EM_SETREADONLY} 1 0
    ${NSD_CreateLabel} 0 32u 100% 24u "$(WizExistingNotice)"
    Pop $0
    !insertmacro HARROW_SET_BUTTON_TEXT 1 "$(WizUpdate)"
  ${Else}
    !insertmacro MUI_HEADER_TEXT "$(WizConfigureTitle)" "$(WizConfigureCopy)"
    ${NSD_CreateLabel} 0 0 100% 10u "$(WizProgramLocation) ($(WizProgramHint))"
    Pop $0
    ${NSD_CreateText} 0 12u 78% 12u "$WizInstallDir"
    Pop $WizInstallEdit
    ${NSD_CreateBrowseButton} 80% 11u 20% 14u "$(WizBrowse)"
    Pop $0
    ${NSD_OnClick} $0 WizardBrowseInstall
    ${NSD_CreateLabel} 0 30u 100% 10u "$(WizDataLocation) ($(WizDataHint))"
    Pop $0
    ${NSD_CreateText} 0 42u 78% 12u "$WizDataDir"
    Pop $WizDataEdit
    ${NSD_CreateBrowseButton} 80% 41u 20% 14u "$(WizBrowse)"
    Pop $0
    ${NSD_OnClick} $0 WizardBrowseData
    !insertmacro HARROW_SET_BUTTON_TEXT 1 "$(WizInstall)"
  ${EndIf}
  ${NSD_CreateCheckbox} 0 62u 100% 12u "$(WizDesktopShortcut)"
  Pop $WizDesktopBox
  ${NSD_SetState} $WizDesktopBox $WizDesktopShortcut
  ${NSD_CreateCheckbox} 0 76u 100% 12u "$(WizLaunchAfter)"
  Pop $WizLaunchBox
  ${NSD_SetState} $WizLaunchBox $WizLaunchAfter
  ; Why the directories were refused; empty until they are.
  ${NSD_CreateLabel} 0 94u 100% 36u ""
  Pop $WizMessage
  ; Back from a failed run: Cancel says Close there.
  !insertmacro HARROW_SET_BUTTON_TEXT 2 "$(^CancelBtn)"
  Push $WizPage
  Call WizardFitPage
  nsDialogs::Show
FunctionEnd

Function WizardBrowseInstall
  Pop $0 ; the button
  !insertmacro HARROW_BROWSE_INTO $WizInstallEdit
FunctionEnd

Function WizardBrowseData
  Pop $0
  !insertmacro HARROW_BROWSE_INTO $WizDataEdit
FunctionEnd

; Checks the two directories in the edit boxes by the rules the silent setup and the core apply
; (the plug-in's), the data directory by creating it and writing a file into it. Pushes "" or the
; text that says what is wrong; leaves the resolved directories in $WizInstallDir and $WizDataDir.
Function WizardCheckDirectories
  Push $R5
  Push $R6
  Push $R7
  ${NSD_GetText} $WizInstallEdit $R5
  StrCpy $R6 $WizDataDir
  StrCpy $R7 1
  ${If} $WizUpdating = 1 ; the data directory of an update is left as it is
    StrCpy $R7 0
  ${Else}
    ${NSD_GetText} $WizDataEdit $R6
  ${EndIf}
  harrow::CheckSetupDirectories $R5 $R6 $R7 "${DEEPEST_FILE}"
  Pop $R5 ; the message, in English, for the log
  Pop $R7 ; "<install|resource> <rule>"
  ${If} $R5 != ""
    ${LogLine} "refused ($R7): $R5"
  ${EndIf}
  Pop $R5
  ${If} $R5 != ""
    StrCpy $WizInstallDir $R5
  ${EndIf}
  Pop $R6
  ${If} $WizUpdating <> 1
  ${AndIf} $R6 != ""
    StrCpy $WizDataDir $R6
  ${EndIf}
  Pop $R6 ; the folder the check created: it is where the installation goes, so it stays
  ${If} $R7 == ""
  ${ElseIf} $R7 == "install root"
    StrCpy $R7 "$(WizInstallRoot)"
  ${ElseIf} $R7 == "resource root"
    StrCpy $R7 "$(WizDriveRoot)"
  ${ElseIf} $R7 == "resource insideInstall"
    StrCpy $R7 "$(WizInsideInstall)"
  ${ElseIf} $R7 == "resource notWritable"
    StrCpy $R7 "$(WizNotWritable)"
  ${Else}
    StrCpy $R6 $R7 "" 8 ; the rule after "install " or "resource"
    ${If} $R6 == " changedName"
    ${OrIf} $R6 == "changedName"
      StrCpy $R7 "$(WizChangedPath)"
    ${ElseIf} $R6 == " forbiddenCharacter"
    ${OrIf} $R6 == "forbiddenCharacter"
      StrCpy $R7 "$(WizForbiddenCharacter)"
    ${ElseIf} $R6 == " deviceName"
    ${OrIf} $R6 == "deviceName"
      StrCpy $R7 "$(WizDeviceName)"
    ${ElseIf} $R6 == " tooLong"
    ${OrIf} $R6 == "tooLong"
      StrCpy $R7 "$(WizTooLong)"
    ${ElseIf} $R6 == " fileInTheWay"
    ${OrIf} $R6 == "fileInTheWay"
      StrCpy $R7 "$(WizFileInTheWay)"
    ${Else}
      StrCpy $R7 "$(WizAbsolutePath)"
    ${EndIf}
  ${EndIf}
  Exch $R7 ; the caller's $R7 back, the answer on the stack
  Exch
  Pop $R6
  Exch
  Pop $R5
FunctionEnd

Function WizardLocationsLeave
  ${NSD_GetState} $WizDesktopBox $WizDesktopShortcut
  ${NSD_GetState} $WizLaunchBox $WizLaunchAfter
  Call WizardCheckDirectories
  Pop $0
  ${If} $0 != ""
    ${NSD_SetText} $WizMessage $0
    Abort
  ${EndIf}
FunctionEnd

Function WizardProgressPre
FunctionEnd

; The stage a percentage stands for, in the page's words and at the page's thresholds.
Function WizardStageText
  Exch $0
  ${If} $0 < 26
    StrCpy $0 "$(WizProgressPreparing)"
  ${ElseIf} $0 < 66
    StrCpy $0 "$(WizProgressFiles)"
  ${ElseIf} $0 < 82
    StrCpy $0 "$(WizProgressIntegrations)"
  ${Else}
    StrCpy $0 "$(WizProgressFinalizing)"
  ${EndIf}
  Exch $0
FunctionEnd

Function WizardStartCore
  StrCpy $R0 $EXEPATH ; the core is this program
  StrCpy $R1 '/S /INSTALL_DIR="$WizInstallDir" /RESOURCE_DIR="$WizDataDir" /STATUS_FILE="$CoreStatusFile" /NO_RUN_AFTER_INSTALL'
  ${If} $WizDesktopShortcut <> ${BST_CHECKED}
    StrCpy $R1 "$R1 /NO_DESKTOP_SHORTCUT"
  ${EndIf}
  StrCpy $R2 $WizInstallDir
  Call StartCore
FunctionEnd

; Any exit code but 0 is a failure; the core says why in its status file ("error: …"), in English.
; In English the page shows those words; in another language a sentence for the exit code, and
; where the words are (the log).
Function WizardRunEnded
  ${If} $CoreExit == ""
    Return ; $CoreError says why the exit code could not be read
  ${EndIf}
  ${If} $CoreExit = 0
    StrCpy $CoreError ""
    Return
  ${EndIf}
  Push $CoreStatusFile
  Call ReadStatusText
  Call CoreErrorWords
  Pop $CoreWords
  ${If} $CoreExit = ${EXIT_BAD_ARGUMENTS}
    StrCpy $0 "$(WizCoreRefused)"
  ${ElseIf} $CoreExit = ${EXIT_ACCESS_DENIED}
    StrCpy $0 "$(WizCoreAccessDenied)"
  ${ElseIf} $CoreExit = ${EXIT_IN_USE}
    StrCpy $0 "$(WizCoreInUse)"
  ${ElseIf} $CoreExit = ${EXIT_DISK_FULL}
    StrCpy $0 "$(WizCoreDiskFull)"
  ${ElseIf} $CoreExit = ${EXIT_PAYLOAD_DAMAGED}
    StrCpy $0 "$(WizCoreDamaged)"
  ${Else}
    StrCpy $0 "$(WizCoreEnded)"
  ${EndIf}
  ${If} $CoreWords == ""
  ${ElseIf} $LANGUAGE = ${LANG_ENGLISH}
    StrCpy $0 $CoreWords
    StrCpy $1 $0 1 -1
    ${If} $1 != "."
    ${AndIf} $1 != "。"
      StrCpy $0 "$0."
    ${EndIf}
  ${ElseIf} $LogFile != ""
    StrCpy $0 "$0$\r$\n$(WizCoreWordsInLog)$LogFile"
  ${EndIf}
  StrCpy $CoreError "$(WizExitCode) $CoreExit$(WizExitCodeEnd)$0$\r$\n$\r$\n$(WizInstallFailedDetail)"
FunctionEnd

Var WizFinishLaunchBox
Var WizFinishMessage

Function WizardFinishShow
  !insertmacro MUI_HEADER_TEXT "$(WizCompleteTitle)" "$(WizCompleteCopy)"
  nsDialogs::Create 1018
  Pop $WizPage
  ${NSD_CreateLabel} 0 0 100% 24u "$(WizCompleteCopy)"
  Pop $0
  ${NSD_CreateCheckbox} 0 30u 100% 12u "$(WizLaunch)"
  Pop $WizFinishLaunchBox
  ${NSD_SetState} $WizFinishLaunchBox $WizLaunchAfter
  ${NSD_CreateLabel} 0 50u 100% 40u ""
  Pop $WizFinishMessage
  !insertmacro HARROW_SET_BUTTON_TEXT 1 "$(WizFinish)"
  ; Installed: there is nothing to go back to or to cancel.
  GetDlgItem $0 $HWNDPARENT 2
  EnableWindow $0 0
  GetDlgItem $0 $HWNDPARENT 3
  EnableWindow $0 0
  Push $WizPage
  Call WizardFitPage
  nsDialogs::Show
FunctionEnd

; Starts the application from its directory, in that directory, with the user's own unelevated
; rights: a setup that runs elevated (started with "Run as administrator") starts it with the
; desktop shell's token, so that the application never runs as administrator; a SYSTEM run starts
; nothing.
; Pushes "" or the system's text for why it could not be started.
Function WizardLaunchApplication
  harrow::LaunchApplication "$WizInstallDir\${APP_EXE}" $WizInstallDir
  Pop $0 ; why it failed, or ""
  Pop $1 ; how it was started
  ${If} $0 == ""
    ${LogLine} "$WizInstallDir\${APP_EXE} $1"
  ${Else}
    ${LogLine} "$WizInstallDir\${APP_EXE} could not be started: $0"
  ${EndIf}
  Push $0
FunctionEnd

Function WizardFinishLeave
  ${NSD_GetState} $WizFinishLaunchBox $0
  ${If} $0 = ${BST_CHECKED}
    Call WizardLaunchApplication
    Pop $0
    ${If} $0 != ""
      ; The installation stands; the user may try again or close.
      ${NSD_SetText} $WizFinishMessage "$(WizLaunchFailed)$\r$\n$0"
      GetDlgItem $0 $HWNDPARENT 2
      EnableWindow $0 1
      Abort
    ${EndIf}
  ${EndIf}
FunctionEnd
!macroend
