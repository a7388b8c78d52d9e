; The installation core: the setup program started with the core's switches (see setup.nsi), by
; the front end, by the setup's own wizard or by the silent setup. Everything below runs in that
; mode only; the setup's own work never reaches the section.

Function CoreInit
!ifdef TEST_HOOKS
  Call RecordCommandLine
  ReadEnvStr $TestHook HARROW_NSIS_END_AFTER
!endif
  ; The setup's guard stays taken while this core works, even when the setup that started it is
  ; killed: the mutex lives while any handle to it is open, and this one closes with the process.
  !insertmacro HARROW_HOLD_GUARDS
  ; The plug-in reads the command line whole: $CMDLINE stops at 1,024 characters, and a switch
  ; after two long directories would silently go missing.
  harrow::Argument STATUS_FILE
  Pop $0
  Pop $StatusFile
  IfSilent +3
    SetErrorLevel ${EXIT_BAD_ARGUMENTS}
    Quit ; started by hand: the core has no window of its own
  ${If} $0 == long
    SetErrorLevel ${EXIT_BAD_ARGUMENTS}
    Quit ; no status file, so nowhere to say why
  ${EndIf}
  Call CoreLogBesideStatus
  ${LogLine} "${PRODUCT_NAME} installation core ${VERSION} started: $CMDLINE"
  ; The last word on both directories, whoever started the core: what cannot be created and used
  ; exactly as named is refused, and the resolved paths are what is created, used and recorded.
  harrow::CheckCoreDirectories "${DEEPEST_FILE}"
  Pop $0 ; the message, "" when both can be used
  Pop $1 ; "<install|resource> <rule>"
  Pop $R1
  Pop $R2
  ${If} $0 != ""
    ${LogLine} "refused ($1)"
    ${FailWith} ${EXIT_BAD_ARGUMENTS} "$0"
  ${EndIf}
  StrCpy $INSTDIR $R1
  ${If} $INSTDIR != $R1
    ${FailWith} ${EXIT_BAD_ARGUMENTS} "The installation directory $R1 cannot be used: this program would change it."
  ${EndIf}
  StrCpy $ResourceDir $R2
  StrCpy $DesktopShortcut 1
  harrow::Argument NO_DESKTOP_SHORTCUT
  Pop $0
  Pop $1
  ${If} $0 == ok
    StrCpy $DesktopShortcut 0
  ${EndIf}
  ; /NO_RUN_AFTER_INSTALL needs nothing: this core never starts the application, the front end does.
!if ${NSIS_PTR_SIZE} <= 4
  ${If} ${RunningX64}
    SetRegView 64 ; the x86 build writes where the 64-bit setup and Apps & features look
  ${EndIf}
!endif
  Call ChooseRegistryRoot
FunctionEnd

; A run that ends before anything was installed takes away the folders it created, those that
; are still empty: a refused or failed installation leaves the disk as it found it.
Function RemoveCreatedFolders
  ${If} $Installed == 1
    Return
  ${EndIf}
  ${If} $CreatedInstall != ""
    harrow::RemoveCreated "$INSTDIR\${UPDATE_STAGING_DIR}" $CreatedInstall
  ${EndIf}
  ${If} $CreatedData != ""
    harrow::RemoveCreated $ResourceDir $CreatedData
  ${EndIf}
FunctionEnd

; Free bytes on the volume that holds $0 (or its nearest existing ancestor), in KiB, in $1;
; empty when it cannot be read.
Function FreeKiB
  Push $2
  Push $3
  StrCpy $2 $0
  StrCpy $1 ""
probe:
  IfFileExists "$2\*.*" query
  ${GetParent} $2 $3
  StrCmp $3 "" done
  StrCmp $3 $2 done
  StrCpy $2 $3
  Goto probe
query:
  System::Call 'kernel32::GetDiskFreeSpaceExW(w r2, *l .r3, p 0, p 0) i .r1'
  StrCmp $1 0 0 +3
    StrCpy $1 ""
    Goto done
  System::Int64Op $3 / 1024
  Pop $1
done:
  Pop $3
  Pop $2
FunctionEnd

; Fails with the disk-full code when the volume of $INSTDIR has less room than the packed files
; need (64-bit sizes: a volume may have more than 2 TiB free).
Function CheckFreeSpace
  StrCpy $0 $INSTDIR
  Call FreeKiB
  SectionGetSize 0 $2
  ${If} $1 != ""
  ${AndIf} $1 L< $2
    ${FailWith} ${EXIT_DISK_FULL} "There is not enough free space on the disk for $INSTDIR ($2 KiB needed, $1 KiB free)"
  ${EndIf}
FunctionEnd

; After a failed write of the file $R9 in $INSTDIR: name the cause. Not enough room is "disk
; full"; a file that exists and cannot be written (the application still running during an
; update, a read-only file) or a folder we cannot write into is "access denied"; a writable place
; means the data itself could not be unpacked.
Function ClassifyWriteFailure
  Call CheckFreeSpace
  ${If} ${FileExists} $R9
    ClearErrors
    FileOpen $0 $R9 a
    ${If} ${Errors}
      ${FailWith} ${EXIT_ACCESS_DENIED} "$R9 could not be replaced: it is in use or write-protected"
    ${EndIf}
    FileClose $0
  ${EndIf}
  ClearErrors
  FileOpen $0 "$INSTDIR\.harrow-write-test" w
  ${IfNot} ${Errors}
    FileClose $0
    Delete "$INSTDIR\.harrow-write-test"
    ${FailWith} ${EXIT_PAYLOAD_DAMAGED} "The installation data could not be unpacked into $INSTDIR"
  ${EndIf}
  ${FailWith} ${EXIT_ACCESS_DENIED} "Access to $INSTDIR was denied"
FunctionEnd

!macro HARROW_WRITE_ENTRIES ROOT
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${APP_EXE}",0'
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER_EXE}"'
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER_EXE}" /S _?=$INSTDIR'
  WriteRegDWORD ${ROOT} "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "InstallDate" $1
  !ifdef URL_INFO_ABOUT
    WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "URLInfoAbout" "${URL_INFO_ABOUT}"
  !endif
  !ifdef HELP_LINK
    WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "HelpLink" "${HELP_LINK}"
  !endif
  WriteRegDWORD ${ROOT} "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD ${ROOT} "${UNINSTALL_KEY}" "NoRepair" 1
  ; The application reads its data directory here; the next setup offers an update from it.
  WriteRegStr ${ROOT} "${STATE_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr ${ROOT} "${STATE_KEY}" "ResourceDir" "$ResourceDir"
  WriteRegStr ${ROOT} "${STATE_KEY}" "Version" "${VERSION}"
  ; Until the old directory is cleared: a run cut short before that clears it next time.
  ${If} $MovedFrom != ""
    WriteRegStr ${ROOT} "${STATE_KEY}" "PreviousInstallDir" "$MovedFrom"
  ${EndIf}
!macroend

; The Apps & features entry and the remembered directories follow the scope of the installation: an
; installation inside the current user's profile is that user's (per-user, HKCU), even when the core
; runs with rights that could write HKLM; anywhere else it is for every user of the computer
; (HKLM) when HKLM can be written (an elevated run), otherwise the current user's. Decided before
; anything is written: an update looks for the installation it replaces in both roots.
Function ChooseRegistryRoot
  StrCpy $RegistryRoot HKCU
  SetShellVarContext current
  Push $PROFILE
  harrow::Resolve
  Pop $0
  ${If} $0 != ""
    StrLen $1 "$0\"
    StrCpy $2 $INSTDIR $1
    ${If} $2 == "$0\"
      Return
    ${EndIf}
  ${EndIf}
  ; KEY_CREATE_SUB_KEY (4) on HKLM\Software, in the 64-bit view where there is one (0x100).
  System::Call 'advapi32::RegOpenKeyExW(p 0x80000002, w "Software", i 0, i 0x104, *p .r1) i .r0'
  ${If} $0 = 0
    StrCpy $RegistryRoot HKLM
    System::Call 'advapi32::RegCloseKey(p r1)'
  ${EndIf}
FunctionEnd

; Writes the entries; $R9 is an error message, or empty.
Function WriteRegistry
  StrCpy $R9 ""
  ; What is installed now, as Apps & features shows it, and today's date (YYYYMMDD).
  harrow::InstalledSize $INSTDIR
  Pop $0
  ${If} $0 == ""
    SectionGetSize 0 $0
  ${EndIf}
  harrow::Today
  Pop $1
  ClearErrors
  ${If} $RegistryRoot == HKLM
    !insertmacro HARROW_WRITE_ENTRIES HKLM
  ${Else}
    !insertmacro HARROW_WRITE_ENTRIES HKCU
  ${EndIf}
  ${If} ${Errors}
    StrCpy $R9 "The Apps & features entry could not be written"
  ${EndIf}
FunctionEnd

; NSIS ends the whole program with exit code 2 when it cannot write a file it unpacks (a full disk
; does that: File sets no error flag then). Only the staging folder was being written: the
; installed programs are untouched. Say why, and clear what can be cleared; the file NSIS was
; writing may still be open, and the next run removes it.
Function .onInstFailed
  harrow::FinishEarlierUpdate $INSTDIR
  Pop $0
  Call RemoveCreatedFolders
  Call CheckFreeSpace
  ${FailWith} ${EXIT_PAYLOAD_DAMAGED} "The installation data could not be unpacked into $INSTDIR"
FunctionEnd


; One file of the application, unpacked into the staging folder (payload.nsh lists them).
!macro HARROW_PAYLOAD_FOLDER FOLDER
  ClearErrors
  SetOutPath "$INSTDIR\${UPDATE_STAGING_DIR}\${FOLDER}"
  ${If} ${Errors}
    ${FailWith} ${EXIT_ACCESS_DENIED} "Access to $INSTDIR was denied"
  ${EndIf}
!macroend
!define PayloadFolder "!insertmacro HARROW_PAYLOAD_FOLDER"
!macro HARROW_PAYLOAD_FILE NAME SOURCE
  ClearErrors
  File "/oname=${NAME}" "${SOURCE}"
  ${If} ${Errors}
    StrCpy $R9 "$OUTDIR\${NAME}"
    Call ClassifyWriteFailure
  ${EndIf}
!macroend
!define PayloadFile "!insertmacro HARROW_PAYLOAD_FILE"

Section "-core"
  ${Progress} 0
  Call FindRecordedInstallation
  ; An update cut short earlier is first rolled back or finished (a file held in what it left
  ; stops that), so that whatever happens next starts from one whole version.
  Push parked
  Push $INSTDIR
  Call CheckFilesFree
  Call FinishEarlierUpdate
!ifdef TEST_HOOKS
  ; Lets a test see what an earlier, cut-short run leaves once it is settled.
  ${If} $TestHook == "stop:settled"
    SetErrorLevel 9
    Quit
  ${EndIf}
!endif
  ; Nothing is overwritten that the installation here does not own: refused before anything
  ; changes.
  InitPluginsDir
  CreateDirectory "$PLUGINSDIR\incoming"
  File "/oname=$PLUGINSDIR\incoming\${FILE_LIST}" "${PAYLOAD}/${FILE_LIST}"
  harrow::CheckOwnership $INSTDIR "$PLUGINSDIR\incoming" $Legacy
  Pop $0
  Pop $1
  ${If} $0 != ""
    ${FailWith} $1 $0
  ${EndIf}
  ; Nothing changes while a program of the installation runs, in the directory or in the one the
  ; installation moves away from.
  Push installed
  Push $INSTDIR
  Call CheckFilesFree
  Call FindMovedInstallation
  ${If} $MovedFrom != ""
    Push $Legacy
    StrCpy $Legacy 1
    Push installed
    Push $MovedFrom
    Call CheckFilesFree
    Push parked
    Push $MovedFrom
    Call CheckFilesFree
    Pop $Legacy
  ${EndIf}
  ; In silent mode a failing SetOutPath or File is skipped without a word: every step checks the
  ; error flag itself.
  ClearErrors
  harrow::CreateDirectories $ResourceDir
  Pop $CreatedData
  ${If} ${Errors}
    Pop $0
    ${FailWith} ${EXIT_ACCESS_DENIED} "The data directory $ResourceDir could not be created: $0"
  ${EndIf}
  ClearErrors
  harrow::CreateDirectories $INSTDIR
  Pop $CreatedInstall
  ${If} ${Errors}
    Pop $0
    ${FailWith} ${EXIT_ACCESS_DENIED} "The installation directory $INSTDIR could not be created: $0"
  ${EndIf}
  ; Administrators run what a per-machine installation holds: outside Program Files the folder
  ; would inherit its parent's ACL (C:\ lets every signed-in user change files), so it gets the
  ; Program Files folder's protection before any program is written into it.
  ${If} $RegistryRoot == HKLM
    harrow::ProtectMachineFolder $INSTDIR $PROGRAMFILES $PROGRAMFILES64
    Pop $0
    ${If} $0 == protected
      ${LogLine} "$INSTDIR: inheritance broken; SYSTEM and Administrators full control, Users read and execute"
    ${ElseIf} $0 != inside
      ${FailWith} ${EXIT_ACCESS_DENIED} "The installation directory $INSTDIR could not be protected: $0"
    ${EndIf}
  ${EndIf}
  ClearErrors
  SetOutPath $INSTDIR
  ${If} ${Errors}
    ${FailWith} ${EXIT_ACCESS_DENIED} "The installation directory $INSTDIR could not be created"
  ${EndIf}
  ${Progress} 10

  ; Refuse early rather than fill the disk: the new version is unpacked beside the old one.
  Call CheckFreeSpace
  ${Progress} 20

  ; 26 to 56, a step after each fiftieth of the bytes.
  !insertmacro HARROW_PAYLOAD_FILES
  ClearErrors
  WriteUninstaller "$INSTDIR\${UPDATE_STAGING_DIR}\${UNINSTALLER_EXE}"
  ${If} ${Errors}
    StrCpy $R9 "$INSTDIR\${UPDATE_STAGING_DIR}\${UNINSTALLER_EXE}"
    Call ClassifyWriteFailure
  ${EndIf}
!ifdef TEST_HOOKS
  ; A staged file's first byte changed, as a damaged download would change it without changing its
  ; size: the check below must catch it.
  ReadEnvStr $0 HARROW_NSIS_DAMAGE
  ${If} $0 != ""
    FileOpen $1 "$INSTDIR\${UPDATE_STAGING_DIR}\$0" a
    FileSeek $1 0 SET
    FileWriteByte $1 0
    FileClose $1
  ${EndIf}
!endif
  ; 56 to 60 while every unpacked byte is checked against what the build recorded.
!ifdef STATUS_UTF8
  harrow::RecordStaged $INSTDIR "$PLUGINSDIR\incoming" $StatusFile utf8 56 60 ""
!else
  harrow::RecordStaged $INSTDIR "$PLUGINSDIR\incoming" $StatusFile utf16 56 60 ""
!endif
  Pop $0
  ${If} $0 != ""
    ${FailWith} ${EXIT_PAYLOAD_DAMAGED} $0
  ${EndIf}
  ; The uninstaller and the application start in their own directory, never in the staging folder
  ; a later step removes.
  SetOutPath $INSTDIR

  ; 60 to 66 while the files are swapped in.
!ifdef STATUS_UTF8
  harrow::SwapIn $INSTDIR $Legacy $StatusFile utf8 60 66 "${HOOK}"
!else
  harrow::SwapIn $INSTDIR $Legacy $StatusFile utf16 60 66 "${HOOK}"
!endif
  Pop $0
  ${If} $0 != ""
    ${FailWith} ${EXIT_ACCESS_DENIED} $0
  ${EndIf}
  Call WriteRegistry
  ${If} $R9 != ""
    Push $R9
    Call FailAndRestore
  ${EndIf}
  StrCpy $Installed 1
  Call ForgetOtherRoot
  ${Progress} 70

  ; The new version is in place and recorded: what follows cannot undo that, so a step that
  ; fails is a warning in the log, not a failed installation.
  ${If} $DesktopShortcut = 1
    SetShellVarContext current
    ClearErrors
    CreateShortCut "$DESKTOP\${SHORTCUT_NAME}" "$INSTDIR\${APP_EXE}" "" "$INSTDIR\${APP_EXE}" 0
    ${If} ${Errors}
      ${LogLine} "warning: the desktop shortcut $DESKTOP\${SHORTCUT_NAME} could not be created"
    ${EndIf}
  ${EndIf}
  ${Progress} 82
  harrow::DropPrevious $INSTDIR "${HOOK}"
  Call RemoveMovedInstallation
  ${Progress} 100
  ${LogLine} "${PRODUCT_NAME} ${VERSION} is installed in $INSTDIR"
  Push 0
  Call ReportOutcome
SectionEnd
