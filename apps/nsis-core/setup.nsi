; HarrowLauncherSetup.exe, the one file a user downloads. It has no window of its own: it unpacks
; the front end and the installation core into its private temporary folder ($PLUGINSDIR, removed
; by NSIS when the setup ends, also after a failure), starts the front end, waits for it and ends
; with the front end's exit code. Nothing is installed by the setup itself, so there is no
; half-installed state to leave behind: the core does the installing, driven by the front end.
; Where the front end cannot open its window (no WebView2 runtime), the setup shows a plain wizard
; of its own instead (include/wizard.nsh), which drives the same core the same way.
;
; Build-time defines: FRONT_END (installer-ui.exe), CORE (the installation core), OUTFILE,
; VERSION, VI_VERSION.

!include "${__FILEDIR__}\include\harrow.nsh"
!include LogicLib.nsh
!include "${__FILEDIR__}\include\front_end.nsh"
!include "${__FILEDIR__}\include\wizard.nsh"

!ifndef FRONT_END | CORE | OUTFILE
  !error "FRONT_END, CORE and OUTFILE must be defined"
!endif

Name "${PRODUCT_NAME}"
Caption "${PRODUCT_NAME} Setup"
OutFile "${OUTFILE}"
!insertmacro HARROW_VERSION_INFO "${PRODUCT_NAME} Setup"
; The pages are the fallback wizard's: .onInit ends the setup before them unless it is wanted.
SilentInstall normal
!ifdef SIGN_COMMAND
  ; "= 0": without it makensis ignores the command's exit code and a failed signature ships unsigned.
  !finalize '${SIGN_COMMAND} "%1"' = 0
!endif

; A recorded installation, as the core wrote it: $2 = installation directory, $3 = data directory,
; both empty when there is none (or its application file is gone).
Function RecordedInstallation
  ReadRegStr $2 HKCU "${STATE_KEY}" "InstallDir"
  ReadRegStr $3 HKCU "${STATE_KEY}" "ResourceDir"
  ${If} $2 == ""
    ReadRegStr $2 HKLM "${STATE_KEY}" "InstallDir"
    ReadRegStr $3 HKLM "${STATE_KEY}" "ResourceDir"
  ${EndIf}
  ${If} $2 != ""
  ${AndIfNot} ${FileExists} "$2\${APP_EXE}"
    StrCpy $2 ""
    StrCpy $3 ""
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

!insertmacro HARROW_FRONT_END_FUNCTIONS ""

!insertmacro HARROW_SETUP_WIZARD_PAGES
!insertmacro MUI_LANGUAGE English
!insertmacro MUI_LANGUAGE SimpChinese
!insertmacro HARROW_SETUP_WIZARD_FUNCTIONS

Function .onInit
  InitPluginsDir
  SetOutPath $PLUGINSDIR
  ClearErrors
  File "/oname=${FRONT_END_EXE}" "${FRONT_END}"
  File "/oname=harrow-core.exe" "${CORE}"
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT_NAME} Setup could not unpack its files into $PLUGINSDIR. Check the free space on the disk and try again."
    SetErrorLevel ${EXIT_ACCESS_DENIED}
    Quit
  ${EndIf}

  !insertmacro HARROW_FRONT_END_LANGUAGE
  StrCpy $1 '--installer "$PLUGINSDIR\harrow-core.exe" --version "${VERSION}" --language $0'
  Call RecordedInstallation
  ${If} $2 != ""
    ; An update: the recorded directories, and the data directory is left as it is.
    Push $2
    Call TrimBackslashes
    Pop $2
    Push $3
    Call TrimBackslashes
    Pop $3
    StrCpy $1 '$1 --install-dir "$2" --resource-dir "$3" --fresh-install 0'
  ${Else}
    ; A per-user place: no elevation prompt for a first installation.
    StrCpy $1 '$1 --install-dir "$LOCALAPPDATA\Programs\${PRODUCT_NAME}" --resource-dir "${DEFAULT_RESOURCE_DIR}"'
  ${EndIf}

  StrCpy $R0 $PLUGINSDIR
  Call RunFrontEnd
  StrLen $R4 "${WEBVIEW2_FAILED}"
  StrCpy $R3 $R2 $R4
  ${If} $R1 = 2
  ${AndIf} $R3 S== "${WEBVIEW2_FAILED}"
  ${AndIfNot} ${Silent} ; a silent setup shows no pages: it would end as if it had installed
    ; No window for the front end: the wizard's pages follow, in the front end's language.
    StrCpy $LANGUAGE $0
    Call WizardInit
    Return
  ${ElseIf} $R1 = 2
    ; The front end could not open its window for another reason and said why on standard error;
    ; without this the setup would simply vanish.
    ${If} $R2 == ""
      StrCpy $R2 "The installer could not start."
    ${EndIf}
    MessageBox MB_OK|MB_ICONSTOP "$R2"
  ${ElseIf} $R1 = ${EXIT_ACCESS_DENIED}
  ${AndIf} $R2 != ""
    MessageBox MB_OK|MB_ICONSTOP "$R2"
  ${EndIf}
  SetOutPath $TEMP ; lets NSIS remove $PLUGINSDIR
  SetErrorLevel $R1
  Quit
FunctionEnd

Function .onGUIEnd
  SetOutPath $TEMP ; lets NSIS remove $PLUGINSDIR
  SetErrorLevel $Outcome
FunctionEnd


; The wizard's pages start the core themselves: this section is never run (there is no instfiles
; page, which is what makensis warns about), but makensis wants one.
!pragma warning disable 8000
Section
SectionEnd
