; HarrowLauncherSetup.exe, the one file a user downloads. It has no window of its own: it unpacks
; the front end and the installation core into its private temporary folder ($PLUGINSDIR, removed
; by NSIS when the setup ends, also after a failure), starts the front end, waits for it and ends
; with the front end's exit code. Nothing is installed by the setup itself, so there is no
; half-installed state to leave behind: the core does the installing, driven by the front end.
;
; Build-time defines: FRONT_END (installer-ui.exe), CORE (the installation core), OUTFILE,
; VERSION, VI_VERSION.

!include "${__FILEDIR__}\include\harrow.nsh"
!include LogicLib.nsh

!ifndef FRONT_END | CORE | OUTFILE
  !error "FRONT_END, CORE and OUTFILE must be defined"
!endif

Name "${PRODUCT_NAME}"
Caption "${PRODUCT_NAME} Setup"
OutFile "${OUTFILE}"
!insertmacro HARROW_VERSION_INFO "${PRODUCT_NAME} Setup"
SilentInstall silent
!ifdef SIGN_COMMAND
  ; "= 0": without it makensis ignores the command's exit code and a failed signature ships unsigned.
  !finalize '${SIGN_COMMAND} "%1"' = 0
!endif

; Offsets in SECURITY_ATTRIBUTES, STARTUPINFOW and PROCESS_INFORMATION for this target.
!if ${NSIS_PTR_SIZE} > 4
  !define SA_SIZE 24
  !define SA_INHERIT 16
  !define SI_SIZE 104
  !define SI_FLAGS 60
  !define SI_STDERR 96
  !define PI_SIZE 24
!else
  !define SA_SIZE 12
  !define SA_INHERIT 8
  !define SI_SIZE 68
  !define SI_FLAGS 44
  !define SI_STDERR 64
  !define PI_SIZE 16
!endif
!define STARTF_USESTDHANDLES 0x100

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

; Starts "$PLUGINSDIR\installer-ui.exe" $1 with its standard error in a file, waits for it.
; Out: $R1 = exit code, $R2 = the text it wrote to standard error (UTF-8, trailing line breaks
; removed).
Function RunFrontEnd
  StrCpy $R2 ""
  StrCpy $R3 "$PLUGINSDIR\front-end-stderr.txt"
  ; Inherited by the front end as its standard error.
  System::Alloc ${SA_SIZE}
  Pop $R4
  System::Call '*$R4(i ${SA_SIZE})'
  IntPtrOp $R5 $R4 + ${SA_INHERIT}
  System::Call '*$R5(i 1)'
  System::Call 'kernel32::CreateFileW(w R3, i 0x40000000, i 3, p R4, i 2, i 0x80, p 0) p .R6'
  System::Free $R4

  System::Alloc ${SI_SIZE}
  Pop $R4
  System::Call '*$R4(i ${SI_SIZE})'
  IntPtrOp $R5 $R4 + ${SI_FLAGS}
  System::Call '*$R5(i ${STARTF_USESTDHANDLES})'
  IntPtrOp $R5 $R4 + ${SI_STDERR}
  System::Call '*$R5(p R6)'
  System::Alloc ${PI_SIZE}
  Pop $R7
  System::Call 'kernel32::CreateProcessW(p 0, w `"$PLUGINSDIR\${FRONT_END_EXE}" $1`, p 0, p 0, i 1, i 0, p 0, p 0, p R4, p R7) i .R8 ?e'
  Pop $R9 ; the last error
  System::Free $R4
  System::Call 'kernel32::CloseHandle(p R6)'
  ${If} $R8 = 0
    System::Free $R7
    StrCpy $R1 ${EXIT_ACCESS_DENIED}
    StrCpy $R2 "$PLUGINSDIR\${FRONT_END_EXE} could not be started (error $R9)."
    Return
  ${EndIf}
  System::Call '*$R7(p .R5, p .R6)'
  System::Free $R7
  System::Call 'kernel32::WaitForSingleObject(p R5, i -1)'
  System::Call 'kernel32::GetExitCodeProcess(p R5, *i .R1)'
  System::Call 'kernel32::CloseHandle(p R5)'
  System::Call 'kernel32::CloseHandle(p R6)'

  ; The one line the front end writes before it gives up, read as UTF-8.
  System::Call 'kernel32::CreateFileW(w R3, i 0x80000000, i 3, p 0, i 3, i 0x80, p 0) p .R6'
  ${If} $R6 P<> -1
    System::Alloc 4096 ; zero-filled: the text ends with a NUL whatever was read
    Pop $R4
    System::Call 'kernel32::ReadFile(p R6, p R4, i 4094, *i .R5, p 0)'
    System::Call 'kernel32::CloseHandle(p R6)'
    System::Call 'kernel32::MultiByteToWideChar(i 65001, i 0, p R4, i -1, w .R2, i ${NSIS_MAX_STRLEN})'
    System::Free $R4
  ${EndIf}
trim:
  StrCpy $R5 $R2 1 -1
  ${If} $R5 == "$\n"
  ${OrIf} $R5 == "$\r"
    StrCpy $R2 $R2 -1
    Goto trim
  ${EndIf}
FunctionEnd

Section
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

  Call RunFrontEnd
  ${If} $R1 = 2
    ; The front end could not open its window (no WebView2 runtime, for example) and said why on
    ; standard error; without this the setup would simply vanish.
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
SectionEnd
