; Updates that never leave a mix of two versions, and never touch a file the installation does not
; own. The work itself is the plug-in's (harrow::SwapIn and its neighbours); this file decides
; when, and turns its answers into the core's outcomes.
;
; The installation directory holds .harrow-files, the list of every file the installation owns
; (path, size, SHA-256). The new version is unpacked into the staging folder beside the old one
; and recorded there; only then are the owned files parked in the previous folder and the new ones
; renamed into place, the list last, and the commit mark written. A rename replaces a file as a
; whole, so each file is always the old or the new one. Anything that fails before the mark puts
; the old version back and removes what the new one added; the registry and the shortcut change
; only after it. A run that is killed (or a power cut) leaves the folders behind, and the next run
; finishes the job or undoes it from what they hold.

!macro HARROW_UPDATE_FUNCTIONS
; 1 in $Legacy when a registry root records $INSTDIR as this product's installation: a directory
; without a list there holds an earlier release's three programs, which are ours to replace.
Function FindRecordedInstallation
  Push $R0
  StrCpy $Legacy 0
  !insertmacro HARROW_RECORDED_HERE HKCU
  !insertmacro HARROW_RECORDED_HERE HKLM
  Pop $R0
FunctionEnd

; Stack (top first): an installation directory, "installed" or "parked". Fails when one of its
; owned files (or one that a cut-short update parked) is running or held open: such a file can
; still be renamed (Windows and Wine both allow that for a running program), so a rename proves
; nothing; opening it for writing and deletion does. Checked before anything changes.
Function CheckFilesFree
  Exch $R0
  Exch
  Exch $R1
  harrow::CheckFilesFree $R0 $Legacy "" $R1
  Pop $R0 ; free, running or denied
  Pop $R1
  ${If} $R0 == running
    ${FailWith} ${EXIT_IN_USE} "${PRODUCT_NAME} is running. Close it and choose Retry."
  ${ElseIf} $R0 == denied
    ${FailWith} ${EXIT_ACCESS_DENIED} "$R1 could not be replaced: it is in use or write-protected"
  ${EndIf}
  Pop $R1
  Pop $R0
FunctionEnd

; What an earlier run left: with the commit mark every new file was in place and only the old ones
; are still to be removed; without it the swap was cut short and the old version goes back. A
; staging folder is only ever a leftover.
Function FinishEarlierUpdate
  Push $R0
  harrow::FinishEarlierUpdate $INSTDIR
  Pop $R0
  ${If} $R0 != ""
    ${FailWith} ${EXIT_ACCESS_DENIED} $R0
  ${EndIf}
  Pop $R0
FunctionEnd

; Stack: the message of a failure after the swap. Puts the old version back, then fails.
Function FailAndRestore
  Exch $R8
  harrow::RollBack $INSTDIR
  Exch $R9
  ${If} $R9 != 1
    ${FailWith} ${EXIT_ACCESS_DENIED} "$R8; the previous version could not be put back in $INSTDIR"
  ${EndIf}
  ${FailWith} ${EXIT_ACCESS_DENIED} $R8
FunctionEnd

; The installation this update moves away from: the directory recorded in the registry root this
; run writes, when it is another directory that still holds programs of ours; also one that an
; earlier move recorded and did not get to clear; then the same in the other root, so that an
; installation for one user and one for all users never both stay. Empty otherwise. A run that
; writes only the current user's root cannot take away an installation for all users: refused.
Function FindMovedInstallation
  Push $R0
  StrCpy $MovedFrom ""
  StrCpy $MovedFromRoot ""
  ${If} $RegistryRoot == HKLM
    !insertmacro HARROW_MOVED_FROM HKLM InstallDir
    !insertmacro HARROW_MOVED_FROM HKLM PreviousInstallDir
    !insertmacro HARROW_MOVED_FROM HKCU InstallDir
    !insertmacro HARROW_MOVED_FROM HKCU PreviousInstallDir
  ${Else}
    !insertmacro HARROW_MOVED_FROM HKCU InstallDir
    !insertmacro HARROW_MOVED_FROM HKCU PreviousInstallDir
    !insertmacro HARROW_MOVED_FROM HKLM InstallDir
    !insertmacro HARROW_MOVED_FROM HKLM PreviousInstallDir
    ${If} $MovedFromRoot == HKLM
      ${FailWith} ${EXIT_ACCESS_DENIED} "${PRODUCT_NAME} is installed for all users of this computer in $MovedFrom. Update it there, or remove it first."
    ${EndIf}
  ${EndIf}
  Pop $R0
FunctionEnd

; After the new installation is recorded: the other registry root forgets an installation that is
; this one or the one just moved away from (one installed for the current user and updated for all
; users, say), so that the next setup does not offer the stale one again.
Function ForgetOtherRoot
  Push $R0
  Push $R1
  ${If} $RegistryRoot == HKLM
    !insertmacro HARROW_FORGET_IN HKCU
  ${Else}
    !insertmacro HARROW_FORGET_IN HKLM
  ${EndIf}
  Pop $R1
  Pop $R0
FunctionEnd

; After a successful move: what a cut-short update left there is settled, then only the files the
; installation there owned go, then the folders they leave empty, and the directory itself when
; nothing else is in it. A file that cannot go now stays, and the log says so.
Function RemoveMovedInstallation
  Push $R0
  ${If} $MovedFrom != ""
    harrow::FinishEarlierUpdate $MovedFrom
    Pop $R0
    harrow::RemoveInstalled $MovedFrom "" utf16 0 0 "" "" ""
    Pop $R0
    ${If} $R0 != ""
      ${LogLine} "warning: $R0"
    ${EndIf}
    Delete "$MovedFrom\${FILE_LIST}"
    RMDir $MovedFrom
    ${If} ${FileExists} "$MovedFrom\*.*"
      harrow::EntriesLeft $MovedFrom
      Pop $R0
      ${LogLine} "kept $MovedFrom: it holds what ${PRODUCT_NAME} did not install ($R0)"
    ${EndIf}
    ${If} $RegistryRoot == HKLM
      DeleteRegValue HKLM "${STATE_KEY}" "PreviousInstallDir"
    ${Else}
      DeleteRegValue HKCU "${STATE_KEY}" "PreviousInstallDir"
    ${EndIf}
  ${EndIf}
  Pop $R0
FunctionEnd
!macroend

!macro HARROW_FORGET_IN ROOT
  ReadRegStr $R0 ${ROOT} "${STATE_KEY}" "InstallDir"
  ${If} $R0 != ""
    StrCpy $R1 0
    harrow::SameEntry $R0 $INSTDIR
    Pop $R1
    ${If} $R1 != 1
    ${AndIf} $MovedFrom != ""
      harrow::SameEntry $R0 $MovedFrom
      Pop $R1
    ${EndIf}
    ${If} $R1 == 1
      DeleteRegKey ${ROOT} "${STATE_KEY}"
      DeleteRegKey /ifempty ${ROOT} "${STATE_KEY_PARENT}"
      DeleteRegKey ${ROOT} "${UNINSTALL_KEY}"
      ${LogLine} "the ${ROOT} entries of $R0 are replaced by those in $RegistryRoot"
    ${EndIf}
  ${EndIf}
!macroend

!macro HARROW_RECORDED_HERE ROOT
  ${If} $Legacy == 0
    ReadRegStr $R0 ${ROOT} "${STATE_KEY}" "InstallDir"
    ${If} $R0 != ""
      harrow::SameEntry $R0 $INSTDIR
      Pop $Legacy
    ${EndIf}
  ${EndIf}
!macroend

!macro HARROW_MOVED_FROM ROOT VALUE
  ${If} $MovedFrom == ""
    ReadRegStr $R0 ${ROOT} "${STATE_KEY}" "${VALUE}"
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
        ${If} ${FileExists} "$R0\${FILE_LIST}"
        ${OrIf} ${FileExists} "$R0\${APP_EXE}"
        ${OrIf} ${FileExists} "$R0\${UNINSTALLER_EXE}"
          StrCpy $MovedFrom $R0
          StrCpy $MovedFromRoot ${ROOT}
        ${EndIf}
      ${EndIf}
      Pop $R1
    ${EndIf}
  ${EndIf}
!macroend
