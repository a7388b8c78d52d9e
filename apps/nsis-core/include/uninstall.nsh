; The uninstaller, written into the installation directory by the core.
;
; Three ways it is started:
; - by the front end (or the native wizard): /S /UI_CHILD /STATUS_FILE="…" [/DELETE_APP_DATA]
;   _?=<dir>. It removes the installation in place and reports through the status file. The front
;   end then checks that uninstall.exe is gone, which a program running in place cannot do to
;   itself, so the front end must be given a copy that lives outside the directory (the next case
;   makes one);
; - from Apps & features ("uninstall.exe" with no arguments): NSIS first copies the uninstaller to
;   a temporary folder and restarts it there with _?=<dir>. That copy puts a second copy of itself
;   and of the front end into a fresh temporary folder, starts the front end in uninstall mode with
;   --uninstaller <that copy>, waits for it, removes the fresh folder, and ends with the outcome
;   (the copy's log, beside its status file, says so: log.nsh). NSIS's own hop copy is still running at that
;   point; it and its folder go at the next restart (un.ScheduleHopFolderRemoval);
; - quietly (the QuietUninstallString: /S _?=<dir>, run in place so that the caller waits for the
;   whole removal): it removes the installation itself, without a window. A program cannot delete
;   its own running file, but it can move it: at the end the uninstaller moves itself out of the
;   directory (un.MoveSelfAway). Plain "/S" without _?= still works, but NSIS's hop returns at once.
; The last two are what a user or a deployment tool starts: they take the single-instance mutex,
; log a run of their own and end with 0, 1602, 1603 or 1618. The first answers its caller with
; the core's own codes.

Var MovedSelf ; where a quiet uninstaller running in place moved its own file, or ""

Function un.onInit
!ifdef TEST_HOOKS
  Call un.RecordCommandLine
  ReadEnvStr $TestHook HARROW_NSIS_END_AFTER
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
!ifdef TEST_HOOKS
  Call un.ReportEntryActions
!endif
  ClearErrors
  ${GetOptions} $R0 "/UI_CHILD" $0
  ${IfNot} ${Errors}
    ; Holds the setup's guard for as long as it works (see the core's .onInit).
    !insertmacro HARROW_HOLD_GUARDS
    Call un.CoreLogBesideStatus
    ${LogLine} "${PRODUCT_NAME} uninstaller ${VERSION} started: $CMDLINE _?=$INSTDIR"
    Return
  ${EndIf}

  !insertmacro HARROW_DEFAULT_LOG
  ClearErrors
  ${GetOptions} $R0 "/LOG=" $0
  ${IfNot} ${Errors}
  ${AndIf} $0 != ""
    Push $0
    harrow::Resolve
    Pop $0
    ${If} $0 != ""
      StrCpy $LogFile $0
    ${EndIf}
  ${EndIf}
  ; Only the one running setup or uninstaller trims the log (see the setup).
  Call un.ClaimSingleInstance
  Pop $R9
  Push "${PRODUCT_NAME} uninstaller ${VERSION}: $CMDLINE _?=$INSTDIR"
  ${If} $R9 = 1
    Call un.LogRunStart
  ${Else}
    Call un.LogLine
  ${EndIf}
  ${If} $GuardNote != ""
    ${LogLine} $GuardNote
  ${EndIf}
  ${If} $R9 = 0
    ${IfNot} ${Silent}
      ${UninstallMessageBox} ${HARROW_BOX_WARNING} "Another ${PRODUCT_NAME} setup or uninstaller is already running. Finish it first, then start the removal again." \
        "另一个 ${PRODUCT_NAME} 安装程序或卸载程序正在运行。请先完成它，然后再重新开始卸载。"
    ${EndIf}
    Push ${EXIT_ALREADY_RUNNING}
    Call un.EndWith
  ${EndIf}
  ${If} ${Silent}
    ; A failure ends with the code deployment tools know; the core's own code goes to the log.
    StrCpy $FailureCode ${EXIT_FAILED}
    Return
  ${EndIf}
  Call un.StartFrontEnd
FunctionEnd

Function un.onUninstSuccess
  ${If} $FailureCode != ""
    ; Still running from there: gone at the next restart where Windows allows it, otherwise it
    ; stays in the temporary folder.
    ${If} $MovedSelf != ""
      Delete /REBOOTOK $MovedSelf
    ${EndIf}
    Push 0
    Call un.SetOutcome
  ${EndIf}
FunctionEnd

; The quiet uninstaller runs from uninstall.exe in the directory it removes, and its caller waits
; for this very process. It cannot delete its running file, but Windows lets a running program's
; file be renamed, once no handle without delete sharing is open on it. NSIS keeps one (opened for
; reading its data; a removal reads none, and by this point every plug-in is unpacked): it is
; found among this process's handles by the file it names and closed. The file then moves into the
; temporary folder, or, on another volume, beside the directory. Done last, so that a removal that
; fails earlier leaves the uninstaller where the user finds it; un.PutSelfBack undoes it when
; something after it fails.
Function un.MoveSelfAway
  Call un.ReleaseOwnFile
  StrCpy $1 $EXEPATH
  GetTempFileName $0
  System::Call 'kernel32::MoveFileExW(w r1, w r0, i 1) i .r2'
  ${If} $2 = 0
    Delete $0
    ${GetParent} $INSTDIR $3
    System::Call 'kernel32::GetCurrentProcessId() i .r0'
    StrCpy $0 "$3\.harrow-uninstall-$0.tmp"
    System::Call 'kernel32::MoveFileExW(w r1, w r0, i 0) i .r2'
  ${EndIf}
  ${If} $2 <> 0
    StrCpy $MovedSelf $0
    ${LogLine} "the running uninstaller moved itself to $MovedSelf"
  ${Else}
    ${LogLine} "the running uninstaller could not move itself out of $INSTDIR"
  ${EndIf}
FunctionEnd

; Closes this process's handles on its own program file (see un.MoveSelfAway). Only disk files are
; asked for their path: a pipe could block the question.
Function un.ReleaseOwnFile
  StrCpy $1 $EXEPATH
  ; FILE_READ_ATTRIBUTES, every sharing: the program file's own final path, to compare with.
  System::Call 'kernel32::CreateFileW(w r1, i 0x80, i 7, p 0, i 3, i 0, p 0) p .r2'
  ${If} $2 P= -1
    Return
  ${EndIf}
  System::Call 'kernel32::GetFinalPathNameByHandleW(p r2, w .r3, i ${NSIS_MAX_STRLEN}, i 0) i .r4'
  ${If} $4 = 0
  ${OrIf} $4 >= ${NSIS_MAX_STRLEN}
    System::Call 'kernel32::CloseHandle(p r2)'
    Return
  ${EndIf}
  StrCpy $5 4
  ${Do}
    ${If} $5 <> $2
      System::Call 'kernel32::GetFileType(p r5) i .r6'
      ${If} $6 = 1 ; FILE_TYPE_DISK
        System::Call 'kernel32::GetFinalPathNameByHandleW(p r5, w .r7, i ${NSIS_MAX_STRLEN}, i 0) i .r4'
        ${If} $4 <> 0
        ${AndIf} $7 == $3
          System::Call 'kernel32::CloseHandle(p r5)'
        ${EndIf}
      ${EndIf}
    ${EndIf}
    IntOp $5 $5 + 4
  ${LoopUntil} $5 > 16384
  System::Call 'kernel32::CloseHandle(p r2)'
FunctionEnd

Function un.PutSelfBack
  ${If} $MovedSelf != ""
  ${AndIfNot} ${FileExists} "$INSTDIR\${UNINSTALLER_EXE}"
    StrCpy $0 $MovedSelf
    StrCpy $1 "$INSTDIR\${UNINSTALLER_EXE}"
    System::Call 'kernel32::MoveFileExW(w r0, w r1, i 0) i .r2'
    ${If} $2 <> 0
      StrCpy $MovedSelf ""
    ${EndIf}
  ${EndIf}
FunctionEnd

Function un.StartFrontEnd
  ${IfNot} ${FileExists} "$INSTDIR\${FRONT_END_EXE}"
    ${UninstallMessageBox} ${HARROW_BOX_STOP} "${PRODUCT_NAME} cannot be removed: $INSTDIR\${FRONT_END_EXE} is missing." \
      "无法卸载 ${PRODUCT_NAME}：缺少 $INSTDIR\${FRONT_END_EXE}。"
    SetErrorLevel ${EXIT_PAYLOAD_DAMAGED}
    Quit
  ${EndIf}
  ; A fresh folder that only SYSTEM, the Administrators and this user can open, under a name nobody
  ; can guess: the copies in it may run elevated.
  harrow::PrivateFolder $TEMP
  Pop $0
  Pop $1
  ClearErrors
  ${If} $0 == ""
    CopyFiles /SILENT /FILESONLY "$EXEPATH" "$1\${UNINSTALLER_EXE}"
    CopyFiles /SILENT /FILESONLY "$INSTDIR\${FRONT_END_EXE}" "$1\${FRONT_END_EXE}"
  ${Else}
    SetErrors
  ${EndIf}
  ${If} ${Errors}
    ${If} $1 != ""
      RMDir /r $1
    ${EndIf}
    ${UninstallMessageBox} ${HARROW_BOX_STOP} "${PRODUCT_NAME} cannot be removed: the temporary folder $1 could not be prepared." \
      "无法卸载 ${PRODUCT_NAME}：无法准备临时文件夹 $1。"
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
  ; Started outside the folders it works on: the fresh folder goes when it ends.
  SetOutPath $TEMP
  StrCpy $R0 $1
  StrCpy $1 '--uninstaller "$R0\${UNINSTALLER_EXE}" --install-dir "$INSTDIR" --version "$2" --language $0'
  ${LogLine} 'starting the front end: "$R0\${FRONT_END_EXE}" $1'
  Call un.RunFrontEnd
  StrCpy $1 $R0
  ${If} $R2 != ""
    ${LogLine} "the front end ended with exit code $R1: $R2"
  ${Else}
    ${LogLine} "the front end ended with exit code $R1"
  ${EndIf}
  StrLen $R4 "${WEBVIEW2_FAILED}"
  StrCpy $R4 $R2 $R4
  ${If} $R1 = 2
  ${AndIf} $R4 S== "${WEBVIEW2_FAILED}"
    ; No window for the front end: this program's own wizard runs the copy in the fresh folder,
    ; which goes when the wizard closes (un.onGUIEnd).
    ${LogLine} "no usable WebView2 runtime: the uninstaller's own wizard takes over"
    Call un.WizardInit
    Return
  ${EndIf}
  ; The front end says only that it closed; the logs the copy's runs left beside their status files
  ; (named after the front end's process) say how the removal ended: not at all (the user closed
  ; first), 0, or a failure (or a copy that was killed). A removal is only a success when the
  ; programs are gone, as the front end checks too.
  harrow::TakeCoreLogs $LogFile $TEMP "corvane-uninstaller-$FrontEndProcessId-"
  Pop $4
  ${If} $R1 <> 0
    ${If} $R2 == ""
      StrCpy $R2 "The uninstaller could not start."
    ${EndIf}
    ; The front end's line is English (it is in the log too).
    ${UninstallMessageBox} ${HARROW_BOX_STOP} "$R2" "${PRODUCT_NAME} 卸载程序无法打开窗口。$\r$\n$\r$\n详细信息（英文）已记入日志：$LogFile"
    StrCpy $3 ${EXIT_FAILED}
  ${ElseIf} $4 == none
    StrCpy $3 ${EXIT_CANCELLED}
  ${ElseIf} $4 == "0"
  ${AndIfNot} ${FileExists} "$INSTDIR\${APP_EXE}"
  ${AndIfNot} ${FileExists} "$INSTDIR\${UNINSTALLER_EXE}"
    StrCpy $3 0
  ${Else}
    StrCpy $3 ${EXIT_FAILED}
  ${EndIf}
  ; Both programs in the fresh folder have ended: the copy given to the front end ran to its end
  ; before the front end did.
  RMDir /r $1
  Call un.ScheduleHopFolderRemoval
  Push $3
  Call un.EndWith
FunctionEnd

Function un.onGUIEnd
  Call un.WizardEnd
FunctionEnd

; NSIS marks its hop folder (%TEMP%\~nsuN.tmp) and the hop copy of the uninstaller inside it (this
; very program) for deletion at the next restart, but the folder first: at restart it still holds
; the file, cannot be removed, and stays behind empty for good. So the folder is marked once more,
; after the file; the marks are carried out in order. Only NSIS's own hop folder: started any other
; way, this program runs from a folder it must never touch.
Function un.ScheduleHopFolderRemoval
  ${GetParent} $EXEDIR $4
  ${GetFileName} $EXEDIR $5
  StrCpy $6 $5 4
  StrCpy $7 $5 "" -4
  ${If} $4 == $TEMP
  ${AndIf} $6 == "~nsu"
  ${AndIf} $7 == ".tmp"
    RMDir /REBOOTOK "$4\$5" ; it cannot go now: this program runs from it
  ${EndIf}
FunctionEnd

; Deletes one installed file; a file that stays is a failure the front end must hear about.
!macro HARROW_REMOVE_FILE PATH
  Delete "${PATH}"
  ${If} ${FileExists} "${PATH}"
    ${FailWith} ${EXIT_ACCESS_DENIED} "Could not remove ${PATH}"
  ${EndIf}
!macroend

; The data directory recorded for this installation (HKCU first, then HKLM), in $ResourceDir;
; empty when none is recorded.
!macro HARROW_READ_RESOURCE_DIR ROOT
  ${If} $ResourceDir == ""
    ReadRegStr $0 ${ROOT} "${STATE_KEY}" "InstallDir"
    ${If} $0 == $INSTDIR
      ReadRegStr $ResourceDir ${ROOT} "${STATE_KEY}" "ResourceDir"
    ${EndIf}
  ${EndIf}
!macroend

!macro HARROW_FILES_FREE WHICH
  harrow::CheckFilesFree $INSTDIR 1 "${UNINSTALLER_EXE}" ${WHICH}
  Pop $0
  Pop $1
  ${If} $0 == running
    ${FailWith} ${EXIT_IN_USE} "Could not remove $1: ${PRODUCT_NAME} is running"
  ${ElseIf} $0 != free
    ${FailWith} ${EXIT_ACCESS_DENIED} "Could not remove $1"
  ${EndIf}
!macroend

; Removes the Apps & features entry and the remembered directories from ROOT when they belong to
; this installation; another installation's entry is left alone.
!macro HARROW_REMOVE_ENTRIES ROOT
  ReadRegStr $0 ${ROOT} "${STATE_KEY}" "InstallDir"
  ${If} $0 == $INSTDIR
    ClearErrors
    DeleteRegKey ${ROOT} "${STATE_KEY}"
    DeleteRegKey /ifempty ${ROOT} "${STATE_KEY_PARENT}"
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

; ---- "Delete configuration and caches" ------------------------------------------------------------
; Only the product's own folders in the user's AppData (HARROW_APP_DATA_FOLDERS in harrow.nsh) are
; deleted; the recorded data directory only when it resolves to one of them. A custom application
; directory is never deleted, whatever it holds. Every directory is resolved (GetFullPathNameW)
; before it is compared or deleted; a drive or share root, the profile folder and the known
; folders are refused whatever the list says. The deletion never goes into or through a junction
; or symbolic link (RMDir /r does): the plug-in opens every entry without following a link, checks
; it on that handle and deletes through it (harrow::RemoveTree), so a link swapped in for a checked
; folder cannot redirect the deletion. A link is left in place, with the folders that hold it:
; Windows would remove the link itself, but Wine 8 applies a deletion to the link's target.

Var LinksLeft ; 1 once a deletion left a link (and so the folders that hold it)
Var DataFolder ; the folder being deleted

; Stack: a resolved directory. Pushes 1 when no deletion may touch it: a drive or share root, or
; the profile folder or a known folder, or a folder that holds one of them.
Function un.IsProtectedDirectory
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  StrCpy $R3 0
  ${GetRoot} $R0 $R1
  ${If} $R1 == ""
  ${OrIf} $R0 == $R1
  ${OrIf} $R0 == "$R1\"
    StrCpy $R3 1
  ${EndIf}
  ; Downloads has no NSIS constant: FOLDERID_Downloads.
  System::Call 'shell32::SHGetKnownFolderPath(g "{374DE290-123F-4565-9164-39C4925E467B}", i 0, p 0, *p .R2) i .R1'
  ${If} $R1 = 0
    System::Call '*$R2(&w${NSIS_MAX_STRLEN} .R1)'
    System::Call 'ole32::CoTaskMemFree(p R2)'
  ${Else}
    StrCpy $R1 "$PROFILE\Downloads"
  ${EndIf}
  !macro HARROW_CHECK_PROTECTED FOLDER
    ${If} $R3 = 0
      Push "${FOLDER}"
      harrow::Resolve
      Pop $R2
      ${If} $R2 != ""
        ${If} $R2 == $R0
          StrCpy $R3 1
        ${Else}
          StrLen $R1 "$R0\"
          StrCpy $R2 $R2 $R1
          ${If} $R2 == "$R0\"
            StrCpy $R3 1
          ${EndIf}
        ${EndIf}
      ${EndIf}
    ${EndIf}
  !macroend
  Push $R1
  !insertmacro HARROW_CHECK_PROTECTED $R1 ; Downloads
  Pop $R1
  SetShellVarContext current
  !insertmacro HARROW_CHECK_PROTECTED $PROFILE
  !insertmacro HARROW_CHECK_PROTECTED $DOCUMENTS
  !insertmacro HARROW_CHECK_PROTECTED $DESKTOP
  !insertmacro HARROW_CHECK_PROTECTED $APPDATA
  !insertmacro HARROW_CHECK_PROTECTED $LOCALAPPDATA
  !insertmacro HARROW_CHECK_PROTECTED $TEMP
  !insertmacro HARROW_CHECK_PROTECTED $PROGRAMFILES
  !insertmacro HARROW_CHECK_PROTECTED $PROGRAMFILES64
  !insertmacro HARROW_CHECK_PROTECTED $WINDIR
  SetShellVarContext all
  !insertmacro HARROW_CHECK_PROTECTED $APPDATA ; ProgramData
  !insertmacro HARROW_CHECK_PROTECTED $DOCUMENTS
  !insertmacro HARROW_CHECK_PROTECTED $DESKTOP
  SetShellVarContext current
  StrCpy $R0 $R3
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; $DataFolder: one of the product's folders in AppData, as NSIS names it. Deletes it unless it is
; protected, a link, or holds the recorded data directory (a custom application directory inside
; it); $R9 is the recorded data directory, resolved. Fails with the access code when a folder
; that should go stays.
Function un.DeleteAppDataFolder
  Push $DataFolder
  harrow::Resolve
  Pop $R0
  ${If} $R0 == ""
    Return
  ${EndIf}
  ${IfNot} ${FileExists} "$R0\*.*"
    Return
  ${EndIf}
  ${If} $R9 != ""
  ${AndIf} $R9 != $R0
    StrLen $R1 "$R0\"
    StrCpy $R2 $R9 $R1
    ${If} $R2 == "$R0\"
      Return ; the custom application directory lies inside: keep the folder
    ${EndIf}
  ${EndIf}
  ; The installation directory may itself be a folder in AppData: a data folder that is it, holds
  ; it or lies inside it holds what the removal does not own (a user's saves beside the programs).
  Push $INSTDIR
  harrow::Resolve
  Pop $R1
  ${If} $R1 != ""
    ${If} $R1 == $R0
      ${LogLine} "kept $R0: it is the installation directory"
      Return
    ${EndIf}
    StrLen $R2 "$R0\"
    StrCpy $R3 $R1 $R2
    ${If} $R3 == "$R0\"
      ${LogLine} "kept $R0: it holds the installation directory"
      Return
    ${EndIf}
    StrLen $R2 "$R1\"
    StrCpy $R3 $R0 $R2
    ${If} $R3 == "$R1\"
      ${LogLine} "kept $R0: it lies inside the installation directory"
      Return
    ${EndIf}
  ${EndIf}
  Push $R0
  Call un.IsProtectedDirectory
  Pop $R1
  ${If} $R1 = 1
    Return
  ${EndIf}
  ; Test builds: HARROW_NSIS_PAUSE_BEFORE="<name>:<flag file>" stops before an entry of that name
  ; is deleted, so that a test can swap it for a link.
  StrCpy $R1 ""
!ifdef TEST_HOOKS
  ReadEnvStr $R1 HARROW_NSIS_PAUSE_BEFORE
  ${If} $R1 != ""
    StrCpy $R1 "pause:$R1"
  ${EndIf}
!endif
  harrow::RemoveTree $R0 $R1
  Pop $R1
  ${If} $R1 == links
    StrCpy $LinksLeft 1
    ${LogLine} "kept $R0: it holds a link, which was left as it is"
  ${ElseIf} $R1 != gone
    ${FailWith} ${EXIT_ACCESS_DENIED} "Could not remove the data directory $R0"
  ${EndIf}
FunctionEnd

!macro HARROW_DELETE_APP_DATA_FOLDER FOLDER
  StrCpy $DataFolder "${FOLDER}"
  Call un.DeleteAppDataFolder
!macroend

; /DELETE_APP_DATA: the product's folders in AppData, nothing else. The recorded data directory
; goes only because (and when) it resolves to one of them.
Function un.DeleteAppData
  SetShellVarContext current
  Push $ResourceDir
  harrow::Resolve
  Pop $R9
  StrCpy $LinksLeft 0
  !insertmacro HARROW_APP_DATA_FOLDERS HARROW_DELETE_APP_DATA_FOLDER
FunctionEnd

!ifdef TEST_HOOKS
; The deletion's decision for attribute values no Wine drive can produce (a junction, a file link):
; HARROW_NSIS_ENTRY_ACTIONS="16,1040,…" writes "dir,link,…" to the status file and ends. A value
; "@<path>" is a real entry: its attributes as the deletion reads them on its own handle, then the
; decision ("16:link" for a Wine link: it opens the target, which is not where the link is).
Function un.ReportEntryActions
  ReadEnvStr $1 HARROW_NSIS_ENTRY_ACTIONS
  StrCmp $1 "" done
  harrow::EntryActions $1
  Call un.WriteStatus
  SetErrorLevel 0
  Quit
done:
FunctionEnd
!endif

Section "Uninstall"
  ${Progress} 0
  ${IfNot} ${FileExists} "$INSTDIR\${FILE_LIST}"
  ${AndIfNot} ${FileExists} "$INSTDIR\${APP_EXE}"
  ${AndIfNot} ${FileExists} "$INSTDIR\${UNINSTALLER_EXE}"
    ${FailWith} ${EXIT_BAD_ARGUMENTS} "$INSTDIR holds no ${PRODUCT_NAME} installation"
  ${EndIf}
  ; Nothing is removed while a file of the installation is in use; an update cut short earlier is
  ; settled first, so that what is removed is one whole version.
  !insertmacro HARROW_FILES_FREE parked
  !insertmacro HARROW_FILES_FREE installed
  harrow::FinishEarlierUpdate $INSTDIR
  Pop $0
  ${If} $0 != ""
    ${FailWith} ${EXIT_ACCESS_DENIED} $0
  ${EndIf}
  ; The owned files but the front end and the uninstaller, 26 to 66; those two, the list and the
  ; Apps & features entry go last, so that a failure before that leaves a removal the user can
  ; start again with a window.
!ifdef STATUS_UTF8
  harrow::RemoveInstalled $INSTDIR $StatusFile utf8 26 66 "${HOOK}" "${FRONT_END_EXE}" "${UNINSTALLER_EXE}"
!else
  harrow::RemoveInstalled $INSTDIR $StatusFile utf16 26 66 "${HOOK}" "${FRONT_END_EXE}" "${UNINSTALLER_EXE}"
!endif
  Pop $0
  ${If} $0 != ""
    ${FailWith} ${EXIT_ACCESS_DENIED} $0
  ${EndIf}
  ${Progress} 66
  SetShellVarContext current
  Delete "$DESKTOP\${SHORTCUT_NAME}"
  ${Progress} 70
  StrCpy $ResourceDir ""
  !insertmacro HARROW_READ_RESOURCE_DIR HKCU
  !insertmacro HARROW_READ_RESOURCE_DIR HKLM
  ${If} $DeleteAppData = 1
    Call un.DeleteAppData
  ${EndIf}
  ${Progress} 82
  !insertmacro HARROW_REMOVE_FILE "$INSTDIR\${FRONT_END_EXE}"
  ; Started any other way in place, this very program is the installed uninstall.exe: the
  ; deletion fails, and the caller hears of it.
  ${If} $FailureCode != ""
  ${AndIf} $EXEDIR == $INSTDIR
    Call un.MoveSelfAway
  ${EndIf}
  !insertmacro HARROW_REMOVE_FILE "$INSTDIR\${UNINSTALLER_EXE}"
  !insertmacro HARROW_REMOVE_FILE "$INSTDIR\${FILE_LIST}"
  !insertmacro HARROW_REMOVE_ENTRIES HKCU
  !insertmacro HARROW_REMOVE_ENTRIES HKLM
  ${Progress} 90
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
  ${If} $1 = 1
    harrow::EntriesLeft $INSTDIR
    Pop $0
    ${LogLine} "kept $INSTDIR: it holds what ${PRODUCT_NAME} did not install ($0)"
  ${EndIf}
  ${Progress} 100
  ${LogLine} "${PRODUCT_NAME} is removed from $INSTDIR"
  Push 0
  Call un.ReportOutcome
SectionEnd
