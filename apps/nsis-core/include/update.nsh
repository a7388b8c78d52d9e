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
    ${FailWith} ${EXIT_ACCESS_DENIED} "${PRODUCT_NAME} is running. Close it and choose Retry."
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
; earlier move recorded and did not get to clear. Empty otherwise.
Function FindMovedInstallation
  Push $R0
  StrCpy $MovedFrom ""
  !insertmacro HARROW_MOVED_FROM InstallDir
  !insertmacro HARROW_MOVED_FROM PreviousInstallDir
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

!macro HARROW_RECORDED_HERE ROOT
  ${If} $Legacy == 0
    ReadRegStr $R0 ${ROOT} "${STATE_KEY}" "InstallDir"
    ${If} $R0 != ""
      harrow::SameEntry $R0 $INSTDIR
      Pop $Legacy
    ${EndIf}
  ${EndIf}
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
        ${If} ${FileExists} "$R0\${FILE_LIST}"
        ${OrIf} ${FileExists} "$R0\${APP_EXE}"
        ${OrIf} ${FileExists} "$R0\${UNINSTALLER_EXE}"
          StrCpy $MovedFrom $R0
        ${EndIf}
      ${EndIf}
      Pop $R1
    ${EndIf}
  ${EndIf}
!macroend
