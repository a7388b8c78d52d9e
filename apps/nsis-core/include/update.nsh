; Updates that never leave a mix of old and new programs, and folders this program made that it
; can clear again.
;
; The new programs are unpacked into the staging folder beside the old ones and checked; only then
; are the old ones moved aside into the previous folder and the new ones renamed into place, one by
; one. A rename replaces a file as a whole, so each program is always either the old or the new
; one, never a torn file. Anything that fails before the commit mark puts the old programs back;
; the registry and the shortcut change only after it. A run that is killed (or a power cut) leaves
; the folders behind, and the next run finishes the job from what they hold.
;
; Only the three installed programs and the mark are ever deleted from these folders, and never
; through a link: Wine applies DeleteFileW to a link's target, and an elevated update runs in a
; folder the user can write to.

!macro HARROW_OWN_FOLDER_FUNCTIONS UN
; Deletes $R1 when it is a plain file; a folder, a link or an unreadable entry stays.
Function ${UN}DeleteOwnFile
  Push $R2
  System::Call 'kernel32::GetFileAttributesW(w R1) i .R2'
  ${If} $R2 <> -1
    IntOp $R2 $R2 & 0x410
    ${If} $R2 = 0
      SetFileAttributes $R1 NORMAL
      Delete $R1
    ${EndIf}
  ${EndIf}
  Pop $R2
FunctionEnd

; Stack: a folder this program made (the staging or the previous folder). Deletes the programs in
; it, then its commit mark once no program is left (an old program that cannot go yet keeps the
; mark, so the next run still knows it is only a leftover), then the folder when it is empty.
; Anything else in it is kept, and a folder that is a link is left as it is. Pushes 1 when the
; folder is gone (or never was), 0 when it stays.
Function ${UN}ClearOwnFolder
  Exch $R0
  Push $R1
  System::Call 'kernel32::GetFileAttributesW(w R0) i .R1'
  ${If} $R1 = -1
    StrCpy $R0 1
    Goto done
  ${EndIf}
  IntOp $R1 $R1 & 0x410
  ${If} $R1 <> 0x10
    StrCpy $R0 0
    Goto done
  ${EndIf}
  StrCpy $R1 "$R0\${UNINSTALLER_EXE}"
  Call ${UN}DeleteOwnFile
  StrCpy $R1 "$R0\${FRONT_END_EXE}"
  Call ${UN}DeleteOwnFile
  StrCpy $R1 "$R0\${APP_EXE}"
  Call ${UN}DeleteOwnFile
  ${IfNot} ${FileExists} "$R0\${UNINSTALLER_EXE}"
  ${AndIfNot} ${FileExists} "$R0\${FRONT_END_EXE}"
  ${AndIfNot} ${FileExists} "$R0\${APP_EXE}"
    StrCpy $R1 "$R0\${UPDATE_COMMITTED}"
    Call ${UN}DeleteOwnFile
  ${EndIf}
  RMDir $R0
  StrCpy $R1 1
  ${If} ${FileExists} "$R0\*.*"
    StrCpy $R1 0
  ${EndIf}
  StrCpy $R0 $R1
done:
  Pop $R1
  Exch $R0
FunctionEnd
!macroend

!macro HARROW_UPDATE_FUNCTIONS
; $R1: a program's path. Fails with the access code when another process runs it or holds it open:
; such a file can still be renamed (Windows and Wine both allow that for a running program), so a
; rename proves nothing; opening it for writing and deletion does. Checked before anything changes.
Function CheckProgramFree
  Push $R2
  Push $R3
  ${If} ${FileExists} $R1
    ; GENERIC_WRITE | DELETE, sharing everything: only another process's handle can refuse it.
    System::Call 'kernel32::CreateFileW(w R1, i 0x40010000, i 7, p 0, i 3, i 0x80, p 0) p .R2 ?e'
    Pop $R3
    ${If} $R2 == -1
      ${If} $R3 = 32 ; ERROR_SHARING_VIOLATION
      ${OrIf} $R3 = 33 ; ERROR_LOCK_VIOLATION
        ${FailWith} ${EXIT_ACCESS_DENIED} "${PRODUCT_NAME} is running. Close it and choose Retry."
      ${ElseIf} $R3 <> 2 ; gone in the meantime: nothing to replace
      ${AndIf} $R3 <> 3
        ${FailWith} ${EXIT_ACCESS_DENIED} "$R1 could not be replaced: it is in use or write-protected"
      ${EndIf}
    ${Else}
      System::Call 'kernel32::CloseHandle(p R2)'
    ${EndIf}
  ${EndIf}
  Pop $R3
  Pop $R2
FunctionEnd

; Stack: an installation directory. Fails when one of its programs is running or held open.
Function CheckProgramsFree
  Exch $R0
  Push $R1
  StrCpy $R1 "$R0\${UNINSTALLER_EXE}"
  Call CheckProgramFree
  StrCpy $R1 "$R0\${FRONT_END_EXE}"
  Call CheckProgramFree
  StrCpy $R1 "$R0\${APP_EXE}"
  Call CheckProgramFree
  Pop $R1
  Pop $R0
FunctionEnd

; $R1: a program's file name. Puts the old program back from the previous folder; the new one that
; stands in its place is deleted, or moved back into the staging folder when it cannot be deleted.
; $R9 is set to 1 when a program could not be put back.
Function RestoreProgram
  Push $R2
  Push $R3
  StrCpy $R2 "$INSTDIR\${UPDATE_PREVIOUS_DIR}\$R1"
  System::Call 'kernel32::GetFileAttributesW(w R2) i .R3'
  ${If} $R3 <> -1
    IntOp $R3 $R3 & 0x410
    ${If} $R3 = 0
      ${If} ${FileExists} "$INSTDIR\$R1"
        Delete "$INSTDIR\$R1"
        ${If} ${FileExists} "$INSTDIR\$R1"
          CreateDirectory "$INSTDIR\${UPDATE_STAGING_DIR}"
          Delete "$INSTDIR\${UPDATE_STAGING_DIR}\$R1"
          ClearErrors
          Rename "$INSTDIR\$R1" "$INSTDIR\${UPDATE_STAGING_DIR}\$R1"
        ${EndIf}
      ${EndIf}
      ClearErrors
      Rename $R2 "$INSTDIR\$R1"
      ${If} ${Errors}
        StrCpy $R9 1
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $R3
  Pop $R2
FunctionEnd

; Puts every old program back from the previous folder, then clears it. $R9 is 1 when that failed.
Function RestorePrevious
  Push $R1
  StrCpy $R9 0
  StrCpy $R1 "${UNINSTALLER_EXE}"
  Call RestoreProgram
  StrCpy $R1 "${FRONT_END_EXE}"
  Call RestoreProgram
  StrCpy $R1 "${APP_EXE}"
  Call RestoreProgram
  ${If} $R9 = 0
    Delete "$INSTDIR\${UPDATE_PREVIOUS_DIR}\${UPDATE_COMMITTED}"
    Push "$INSTDIR\${UPDATE_PREVIOUS_DIR}"
    Call ClearOwnFolder
    Pop $R1
  ${EndIf}
  Pop $R1
FunctionEnd

; Stack: the message of a failure after the swap began. Puts the old programs back, then fails.
Function FailAndRestore
  Exch $R8
  Call RestorePrevious
  ${If} $R9 = 1
    ${FailWith} ${EXIT_ACCESS_DENIED} "$R8; the previous version could not be put back in $INSTDIR"
  ${EndIf}
  ${FailWith} ${EXIT_ACCESS_DENIED} $R8
FunctionEnd

; What an earlier run left: with the commit mark every new program was in place and only the old
; ones are still to be removed; without it the swap was cut short and the old programs go back.
; A staging folder is only ever a leftover.
Function FinishEarlierUpdate
  Push $R0
  StrCpy $R0 "$INSTDIR\${UPDATE_PREVIOUS_DIR}"
  ${If} ${FileExists} "$R0\*.*"
  ${AndIfNot} ${FileExists} "$R0\${UPDATE_COMMITTED}"
    Call RestorePrevious
    ${If} $R9 = 1
      ${FailWith} ${EXIT_ACCESS_DENIED} "An earlier update of $INSTDIR was cut short and its previous version could not be put back"
    ${EndIf}
  ${EndIf}
  Push $R0
  Call ClearOwnFolder
  Pop $R0
  ${If} $R0 = 0
    ${FailWith} ${EXIT_ACCESS_DENIED} "The folder $INSTDIR\${UPDATE_PREVIOUS_DIR} left by an earlier update could not be removed"
  ${EndIf}
  Push "$INSTDIR\${UPDATE_STAGING_DIR}"
  Call ClearOwnFolder
  Pop $R0
  ${If} $R0 = 0
    ${FailWith} ${EXIT_ACCESS_DENIED} "The folder $INSTDIR\${UPDATE_STAGING_DIR} left by an earlier update could not be removed"
  ${EndIf}
  Pop $R0
FunctionEnd

; $R1: a program's file name. Fails unless its new copy in the staging folder is a complete file.
Function CheckStagedProgram
  Push $R2
  Push $R3
  StrCpy $R2 "$INSTDIR\${UPDATE_STAGING_DIR}\$R1"
  ClearErrors
  FileOpen $R3 $R2 r
  ${If} ${Errors}
    ${FailWith} ${EXIT_PAYLOAD_DAMAGED} "The installation data could not be unpacked into $INSTDIR"
  ${EndIf}
  FileSeek $R3 0 END $R2
  FileClose $R3
  ${If} $R2 = 0
    ${FailWith} ${EXIT_PAYLOAD_DAMAGED} "The installation data could not be unpacked into $INSTDIR"
  ${EndIf}
  Pop $R3
  Pop $R2
FunctionEnd

; $R1: a program's file name. Moves the old program (if any) into the previous folder and the new
; one into its place; a failure puts every old program back and fails.
Function SwapInProgram
  ${If} ${FileExists} "$INSTDIR\$R1"
    ClearErrors
    Rename "$INSTDIR\$R1" "$INSTDIR\${UPDATE_PREVIOUS_DIR}\$R1"
    ${If} ${Errors}
      Push "$INSTDIR\$R1 could not be replaced: it is in use or write-protected"
      Call FailAndRestore
    ${EndIf}
  ${EndIf}
  ClearErrors
  Rename "$INSTDIR\${UPDATE_STAGING_DIR}\$R1" "$INSTDIR\$R1"
  ${If} ${Errors}
    Push "$INSTDIR\$R1 could not be written"
    Call FailAndRestore
  ${EndIf}
FunctionEnd

; The staged programs take the old ones' places; ends with the commit mark written.
Function SwapIn
  Push $R0
  Push $R1
  ClearErrors
  CreateDirectory "$INSTDIR\${UPDATE_PREVIOUS_DIR}"
  ${If} ${Errors}
    ${FailWith} ${EXIT_ACCESS_DENIED} "Access to $INSTDIR was denied"
  ${EndIf}
  StrCpy $R1 "${UNINSTALLER_EXE}"
  Call SwapInProgram
  StrCpy $R1 "${FRONT_END_EXE}"
  Call SwapInProgram
  StrCpy $R1 "${APP_EXE}"
  Call SwapInProgram
  ClearErrors
  FileOpen $R0 "$INSTDIR\${UPDATE_PREVIOUS_DIR}\${UPDATE_COMMITTED}" w
  ${If} ${Errors}
    Push "Access to $INSTDIR was denied"
    Call FailAndRestore
  ${EndIf}
  FileClose $R0
  Pop $R1
  Pop $R0
FunctionEnd

; After the commit: the old programs and both folders go. What cannot go yet (a program some
; process still holds) stays with the mark and is removed by the next run.
Function DropPrevious
  Push $R0
  Push "$INSTDIR\${UPDATE_PREVIOUS_DIR}"
  Call ClearOwnFolder
  Pop $R0
  Push "$INSTDIR\${UPDATE_STAGING_DIR}"
  Call ClearOwnFolder
  Pop $R0
  Pop $R0
FunctionEnd

; The installation this update moves away from: the directory recorded in the registry root this
; run writes, when it is another directory that still holds programs of ours; also one that an
; earlier move recorded and did not get to clear. Empty otherwise.
Function FindMovedInstallation
  Push $R0
  StrCpy $MovedFrom ""
  !insertmacro HARROW_MOVED_FROM InstallDir
  !insertmacro HARROW_MOVED_FROM PreviousInstallDir
  Pop $R0
FunctionEnd

; After a successful move: only the programs this core installed there go from the old directory
; (and what an update left there), then the directory itself when nothing else is in it. A program
; that cannot go now goes at the next restart.
Function RemoveMovedInstallation
  Push $R0
  Push $R1
  ${If} $MovedFrom != ""
    StrCpy $R1 "$MovedFrom\${UNINSTALLER_EXE}"
    StrCpy $R0 "$INSTDIR\${UNINSTALLER_EXE}"
    Call RemoveMovedProgram
    StrCpy $R1 "$MovedFrom\${FRONT_END_EXE}"
    StrCpy $R0 "$INSTDIR\${FRONT_END_EXE}"
    Call RemoveMovedProgram
    StrCpy $R1 "$MovedFrom\${APP_EXE}"
    StrCpy $R0 "$INSTDIR\${APP_EXE}"
    Call RemoveMovedProgram
    Push "$MovedFrom\${UPDATE_PREVIOUS_DIR}"
    Call ClearOwnFolder
    Pop $R0
    Push "$MovedFrom\${UPDATE_STAGING_DIR}"
    Call ClearOwnFolder
    Pop $R0
    RMDir $MovedFrom
    ${If} $RegistryRoot == HKLM
      DeleteRegValue HKLM "${STATE_KEY}" "PreviousInstallDir"
    ${Else}
      DeleteRegValue HKCU "${STATE_KEY}" "PreviousInstallDir"
    ${EndIf}
  ${EndIf}
  Pop $R1
  Pop $R0
FunctionEnd

; $R1: an old program, $R0: the new one of the same name. The old one goes unless it is the very
; file just installed under another name (a link, a short name, another spelling of the folder).
Function RemoveMovedProgram
  harrow::SameEntry $R1 $R0
  Exch $R2
  ${If} $R2 == 1
    Pop $R2
    Return
  ${EndIf}
  Pop $R2
  Call DeleteOwnFile
  ${If} ${FileExists} $R1
    Delete /REBOOTOK $R1
  ${EndIf}
FunctionEnd
!macroend

!macro HARROW_MOVED_FROM VALUE
  ${If} $MovedFrom == ""
    ${If} $RegistryRoot == HKLM
      ReadRegStr $R0 HKLM "${STATE_KEY}" "${VALUE}"
    ${Else}
      ReadRegStr $R0 HKCU "${STATE_KEY}" "${VALUE}"
    ${EndIf}
    ; Resolved, and compared by what the file system says: an earlier release may have recorded
    ; "C:\Old\x\..\Harrow" or "C:\Old\Dot." for the folder this run installs into, and a move
    ; would then delete what it has just installed.
    ${If} $R0 != ""
      Push $R0
      harrow::Resolve
      Pop $R0
    ${EndIf}
    ${If} $R0 != ""
      harrow::SameEntry $R0 $INSTDIR
      Exch $R1
      ${If} $R1 == 0
        ${If} ${FileExists} "$R0\${APP_EXE}"
        ${OrIf} ${FileExists} "$R0\${FRONT_END_EXE}"
        ${OrIf} ${FileExists} "$R0\${UNINSTALLER_EXE}"
          StrCpy $MovedFrom $R0
        ${EndIf}
      ${EndIf}
      Pop $R1
    ${EndIf}
  ${EndIf}
!macroend
