; The uninstaller's own wizard, for a removal started from Apps & features on a computer where the
; front end cannot open its window (no WebView2 runtime). It does what the front end does: runs the
; copy of the uninstaller in the fresh folder on the installation directory, follows its status
; file, and then checks for itself that the removal happened: "100" and exit code 0 from the copy,
; and neither the application nor the uninstaller left in the directory.
;
; The uninstaller inserts HARROW_UNINSTALL_WIZARD_PAGES (before its MUI_LANGUAGE lines),
; HARROW_UNINSTALL_WIZARD_FUNCTIONS (after them), and calls un.WizardInit with the fresh folder
; from un.StartFrontEnd instead of ending; un.onGUIEnd must call un.WizardEnd.

!include MUI2.nsh
!include nsDialogs.nsh
!include "${__FILEDIR__}\wizard_texts.nsh"
!include "${__FILEDIR__}\run_core.nsh"

Var UnWizardFolder ; the fresh folder with the copy of the uninstaller; "" when no wizard runs
Var UnWizardDeleteBox
Var UnWizardDeleteAppData

!macro HARROW_UNINSTALL_WIZARD_PAGES
  !ifdef ICON
    !define MUI_UNICON "${ICON}"
  !endif
  !ifndef MUI_DISABLE_INSERT_LANGUAGE_AFTER_PAGES_WARNING ; both wizards' pages come first
    !define MUI_DISABLE_INSERT_LANGUAGE_AFTER_PAGES_WARNING ; custom pages only
    BrandingText "${PRODUCT_NAME} ${VERSION}"
  !endif
  !define MUI_CUSTOMFUNCTION_UNGUIINIT un.WizardFitWindow
  UninstPage custom un.WizardConfirmShow un.WizardConfirmLeave
  UninstPage custom un.ProgressPageShow un.ProgressPageLeave
  UninstPage custom un.WizardFinishShow un.WizardFinishLeave
  ; Started with a window but not by Apps & features (/UI_CHILD without /S): the plain removal, as
  ; before this wizard existed. A page of MUI's own: it is what sets up MUI's uninstaller window.
  !define MUI_PAGE_CUSTOMFUNCTION_PRE un.WizardSkipWhenShown
  !define MUI_PAGE_CUSTOMFUNCTION_SHOW un.WizardFitRemovalPage
  !insertmacro MUI_UNPAGE_INSTFILES
!macroend

; The wizard's pages only when the wizard runs; the removal page only when it does not.
!macro HARROW_SKIP_UNLESS_WIZARD
  ${If} $UnWizardFolder == ""
    Abort
  ${EndIf}
!macroend

!macro HARROW_UNINSTALL_WIZARD_FUNCTIONS
!insertmacro HARROW_WIZARD_COMMON_TEXTS
!insertmacro HARROW_UNINSTALL_WIZARD_TEXTS
!insertmacro HARROW_RUN_CORE_FUNCTIONS "un." WizUninstallPreparing WizUninstallWait WizUninstallFailed

; $0: the front end's language (1033 or 2052), $1: the fresh folder holding the copy.
Function un.WizardInit
  StrCpy $LANGUAGE $0
  StrCpy $UnWizardFolder $1
  StrCpy $Outcome 1602
  StrCpy $CoreRunNumber 0
  StrCpy $UnWizardDeleteAppData ${BST_UNCHECKED}
FunctionEnd

Function un.WizardSkipWhenShown
  ${If} $UnWizardFolder != ""
    Abort
  ${EndIf}
FunctionEnd

; The plain removal's page, made by NSIS at the designed size.
Function un.WizardFitRemovalPage
  FindWindow $0 "#32770" "" $HWNDPARENT
  Push $0
  Call un.WizardFitPage
FunctionEnd

Function un.WizardConfirmShow
  !insertmacro HARROW_SKIP_UNLESS_WIZARD
  !insertmacro MUI_HEADER_TEXT "$(WizUninstallTitle)" "$(WizUninstallCopy)"
  nsDialogs::Create 1018
  Pop $WizPage
  ${NSD_CreateLabel} 0 0 100% 24u "$(WizNoWebViewUninstall)"
  Pop $0
  ${NSD_CreateLabel} 0 30u 100% 10u "$(WizProgramLocation)"
  Pop $0
  ${NSD_CreateText} 0 42u 100% 12u "$INSTDIR"
  Pop $0
  SendMessage $0 ${EM_SETREADONLY} 1 0
  ${NSD_CreateCheckbox} 0 62u 100% 12u "$(WizDeleteAppData)"
  Pop $UnWizardDeleteBox
  ${NSD_SetState} $UnWizardDeleteBox $UnWizardDeleteAppData
  ${NSD_CreateLabel} 12u 76u -12u 30u "$(WizUninstallDataScope)"
  Pop $0
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:$(WizUninstall)"
  GetDlgItem $0 $HWNDPARENT 2
  SendMessage $0 ${WM_SETTEXT} 0 "STR:$(^CancelBtn)"
  Push $WizPage
  Call un.WizardFitPage
  nsDialogs::Show
FunctionEnd

Function un.WizardProgressPre
  !insertmacro HARROW_SKIP_UNLESS_WIZARD
FunctionEnd

Function un.WizardConfirmLeave
  ${NSD_GetState} $UnWizardDeleteBox $UnWizardDeleteAppData
FunctionEnd

; The stage a percentage stands for, in the page's words and at the page's thresholds.
Function un.WizardStageText
  Exch $0
  ${If} $0 < 26
    StrCpy $0 "$(WizUninstallPreparing)"
  ${ElseIf} $0 < 66
    StrCpy $0 "$(WizUninstallFiles)"
  ${ElseIf} $0 < 82
    StrCpy $0 "$(WizUninstallIntegrations)"
  ${Else}
    StrCpy $0 "$(WizUninstallFinalizing)"
  ${EndIf}
  Exch $0
FunctionEnd

Function un.WizardStartCore
  StrCpy $R0 "$UnWizardFolder\${UNINSTALLER_EXE}"
  StrCpy $R1 '/S /UI_CHILD /STATUS_FILE="$CoreStatusFile"'
  ${If} $UnWizardDeleteAppData = ${BST_CHECKED}
    StrCpy $R1 "$R1 /DELETE_APP_DATA"
  ${EndIf}
  ; Last and unquoted: NSIS takes everything after "_?=" as the directory.
  StrCpy $R1 "$R1 _?=$INSTDIR"
  StrCpy $R2 $INSTDIR
  Call un.StartCore
FunctionEnd

; A removal counts only when the copy confirmed it ("100", exit code 0) and the directory no longer
; holds the application or the uninstaller.
Function un.WizardRunEnded
  ${If} $CoreExit == ""
    Return ; $CoreError says why the exit code could not be read
  ${EndIf}
  Push $CoreStatusFile
  Call un.ReadStatusText
  Pop $0
  ${If} $CoreExit = 0
  ${AndIf} $0 S== "100"
    StrCpy $CoreError ""
    ${If} ${FileExists} "$INSTDIR\${APP_EXE}"
      StrCpy $CoreError "$(WizLeftOnDisk) $INSTDIR\${APP_EXE}"
    ${ElseIf} ${FileExists} "$INSTDIR\${UNINSTALLER_EXE}"
      StrCpy $CoreError "$(WizLeftOnDisk) $INSTDIR\${UNINSTALLER_EXE}"
    ${EndIf}
    Return
  ${EndIf}
  ; The copy's words are English (see WizardRunEnded in wizard.nsh).
  Push $0
  Call un.CoreErrorWords
  Pop $CoreWords
  ${If} $CoreExit = ${EXIT_ACCESS_DENIED}
    StrCpy $0 "$(WizUninstallAccessDenied)"
  ${ElseIf} $CoreExit = ${EXIT_IN_USE}
    StrCpy $0 "$(WizUninstallInUse)"
  ${Else}
    StrCpy $0 "$(WizNotConfirmed)"
  ${EndIf}
  StrCpy $1 ""
  ${If} $CoreWords == ""
  ${ElseIf} $LANGUAGE = ${LANG_ENGLISH}
    StrCpy $0 $CoreWords
  ${ElseIf} $LogFile != ""
    StrCpy $1 "$\r$\n$(WizCoreWordsInLog)$LogFile"
  ${EndIf}
  StrCpy $CoreError "$0$(WizExitCodeOpen)$(WizExitCode) $CoreExit$(WizExitCodeClose)$1$\r$\n$\r$\n$(WizUninstallFailedDetail)"
FunctionEnd

Function un.WizardFinishShow
  !insertmacro HARROW_SKIP_UNLESS_WIZARD
  !insertmacro MUI_HEADER_TEXT "$(WizUninstallCompleteTitle)" "$(WizUninstallCompleteCopy)"
  nsDialogs::Create 1018
  Pop $WizPage
  ${NSD_CreateLabel} 0 0 100% 24u "$(WizUninstallCompleteCopy)"
  Pop $0
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:$(WizClose)"
  GetDlgItem $0 $HWNDPARENT 2
  EnableWindow $0 0
  GetDlgItem $0 $HWNDPARENT 3
  EnableWindow $0 0
  Push $WizPage
  Call un.WizardFitPage
  nsDialogs::Show
FunctionEnd

; The removal page after this one is for the plain removal only, and NSIS shows it even when its
; pre function aborts: the wizard ends here.
Function un.WizardFinishLeave
  Quit
FunctionEnd

; When the wizard window closes, however: the fresh folder goes (the copy in it has ended: every run
; is waited for), NSIS's hop folder at the next restart, and the exit code says what happened.
Function un.WizardEnd
  ${If} $UnWizardFolder != ""
    SetOutPath $TEMP
    RMDir /r $UnWizardFolder
    Call un.ScheduleHopFolderRemoval
    Push $Outcome
    Call un.SetOutcome
  ${EndIf}
FunctionEnd
!macroend
