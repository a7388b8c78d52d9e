; The uninstaller, written into the installation directory by the core.
;
; Three ways it is started:
; - by the front end: /S /UI_CHILD /STATUS_FILE="…" [/DELETE_APP_DATA] _?=<dir>. It removes the
;   installation in place and reports through the status file. The front end then checks that
;   uninstall.exe is gone, which a program running in place cannot do to itself, so the front end
;   must be given a copy that lives outside the directory (the next case makes one);
; - from Apps & features ("uninstall.exe" with no arguments): NSIS first copies the uninstaller to
;   a temporary folder and restarts it there with _?=<dir>. That copy puts a second copy of itself
;   and of the front end into a fresh temporary folder, starts the front end in uninstall mode with
;   --uninstaller <that copy>, waits for it, removes the fresh folder, and ends with the front end's
;   exit code. NSIS's own hop copy is still running at that point; NSIS deletes it at the next
;   restart;
; - quietly from the command line (/S without /UI_CHILD, the QuietUninstallString): NSIS's hop copy
;   does the removal itself, silently.

Function un.onInit
!ifdef TEST_HOOKS
  Call un.RecordCommandLine
!endif
!if ${NSIS_PTR_SIZE} <= 4
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
!endif
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/STATUS_FILE=" $StatusFile
  StrCpy $DeleteAppData 0
  ClearErrors
  ${GetOptions} $R0 "/DELETE_APP_DATA" $0
  IfErrors +2
    StrCpy $DeleteAppData 1
  ${If} ${Silent}
    Return
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/UI_CHILD" $0
  ${IfNot} ${Errors}
    Return
  ${EndIf}
  Call un.StartFrontEnd
FunctionEnd

Function un.StartFrontEnd
  ${IfNot} ${FileExists} "$INSTDIR\${FRONT_END_EXE}"
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT_NAME} cannot be removed: $INSTDIR\${FRONT_END_EXE} is missing."
    SetErrorLevel ${EXIT_PAYLOAD_DAMAGED}
    Quit
  ${EndIf}
  ; A fresh, uniquely named folder: GetTempFileName reserves the name as a file first.
  GetTempFileName $1
  Delete $1
  ClearErrors
  CreateDirectory $1
  CopyFiles /SILENT /FILESONLY "$EXEPATH" "$1\${UNINSTALLER_EXE}"
  CopyFiles /SILENT /FILESONLY "$INSTDIR\${FRONT_END_EXE}" "$1\${FRONT_END_EXE}"
  ${If} ${Errors}
    RMDir /r $1
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT_NAME} cannot be removed: the temporary folder $1 could not be prepared."
    SetErrorLevel ${EXIT_ACCESS_DENIED}
    Quit
  ${EndIf}
  !insertmacro HARROW_FRONT_END_LANGUAGE
  ReadRegStr $2 HKLM "${STATE_KEY}" "Version"
  ${If} $2 == ""
    ReadRegStr $2 HKCU "${STATE_KEY}" "Version"
  ${EndIf}
  ${If} $2 == ""
    StrCpy $2 "${VERSION}"
  ${EndIf}
  ClearErrors
  ExecWait '"$1\${FRONT_END_EXE}" --uninstaller "$1\${UNINSTALLER_EXE}" --install-dir "$INSTDIR" --version "$2" --language $0' $3
  ${If} ${Errors}
    StrCpy $3 ${EXIT_ACCESS_DENIED}
  ${EndIf}
  ; Both programs in the fresh folder have ended: the copy given to the front end ran to its end
  ; before the front end did.
  RMDir /r $1
  SetErrorLevel $3
  Quit
FunctionEnd

; Deletes one installed file; a file that stays is a failure the front end must hear about.
!macro HARROW_REMOVE_FILE PATH
  Delete "${PATH}"
  ${If} ${FileExists} "${PATH}"
    ${FailWith} ${EXIT_ACCESS_DENIED} "Could not remove ${PATH}"
  ${EndIf}
!macroend

; Removes the Apps & features entry and the remembered directories from ROOT when they belong to
; this installation; another installation's entry is left alone.
!macro HARROW_REMOVE_ENTRIES ROOT
  ReadRegStr $0 ${ROOT} "${STATE_KEY}" "InstallDir"
  ${If} $0 == $INSTDIR
    ReadRegStr $1 ${ROOT} "${STATE_KEY}" "ResourceDir"
    ${If} $1 != ""
      StrCpy $ResourceDir $1
    ${EndIf}
    ClearErrors
    DeleteRegKey ${ROOT} "${STATE_KEY}"
    DeleteRegKey /ifempty ${ROOT} "Software\${PUBLISHER}"
  ${EndIf}
  ReadRegStr $0 ${ROOT} "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    DeleteRegKey ${ROOT} "${UNINSTALL_KEY}"
    ReadRegStr $0 ${ROOT} "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
      ${FailWith} ${EXIT_ACCESS_DENIED} "The Apps & features entry could not be removed"
    ${EndIf}
  ${EndIf}
!macroend

Section "Uninstall"
  ${Progress} 0
  ${IfNot} ${FileExists} "$INSTDIR\${APP_EXE}"
  ${AndIfNot} ${FileExists} "$INSTDIR\${UNINSTALLER_EXE}"
    ${FailWith} ${EXIT_BAD_ARGUMENTS} "$INSTDIR holds no ${PRODUCT_NAME} installation"
  ${EndIf}
  !insertmacro HARROW_REMOVE_FILE "$INSTDIR\${APP_EXE}"
  ${Progress} 30
  !insertmacro HARROW_REMOVE_FILE "$INSTDIR\${FRONT_END_EXE}"
  ; Fails when this very program is the installed uninstall.exe running in place.
  !insertmacro HARROW_REMOVE_FILE "$INSTDIR\${UNINSTALLER_EXE}"
  ${Progress} 50
  SetShellVarContext current
  Delete "$DESKTOP\${SHORTCUT_NAME}"
  ${Progress} 60
  StrCpy $ResourceDir ""
  !insertmacro HARROW_REMOVE_ENTRIES HKCU
  !insertmacro HARROW_REMOVE_ENTRIES HKLM
  ${Progress} 80
  ; Only the directory itself, and only when empty: files the user put there stay. Windows does
  ; not remove a process's current directory, and an uninstaller starts inside $INSTDIR.
  SetOutPath $TEMP
  ; A file deleted a moment ago can keep its empty directory busy while another process closes its
  ; last handle (seen under load), so an empty directory gets a few more tries; one that still holds
  ; the user's files is left at once.
  StrCpy $0 0
  ${Do}
    RMDir $INSTDIR
    ${DirState} $INSTDIR $1
    ${If} $1 != 0
    ${OrIf} $0 >= 20
      ${Break}
    ${EndIf}
    IntOp $0 $0 + 1
    Sleep 100
  ${Loop}
  ${If} $DeleteAppData = 1
  ${AndIf} $ResourceDir != ""
    ; Never a drive root, whatever the registry says.
    StrLen $0 $ResourceDir
    ${If} $0 > 3
      RMDir /r $ResourceDir
      ${If} ${FileExists} "$ResourceDir\*.*"
        ${FailWith} ${EXIT_ACCESS_DENIED} "Could not remove the data directory $ResourceDir"
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${Progress} 100
SectionEnd
