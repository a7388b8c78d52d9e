; Running the installation core or the uninstaller from a native wizard page, as the front end
; runs them: started directly when the current user can write the target (or its nearest existing
; ancestor), elevated otherwise; followed through the status file every 120 ms; its exit code read
; from the process handle. Needs front_end.nsh (structure sizes), log.nsh, FileFunc, LogicLib,
; nsDialogs and MUI2.
;
; The wizard that inserts HARROW_RUN_CORE_FUNCTIONS provides two functions of its own (with the
; same prefix):
;   WizardStartCore: starts the run through StartCore, which sets $CoreProcess (0 when nothing
;     could be started; $CoreError says why). $CoreStatusFile is already chosen and removed;
;   WizardStageText: stack: a percentage; pushes the stage it stands for, as the page names it;
;   WizardProgressPre: called first as the progress page is about to show (Abort skips it);
;   WizardRunEnded: after the process ended, with $CoreExit its exit code (empty when it could not
;     be read; $CoreError says why). Sets $CoreError to "" for success, else to the failure text.

!include WinMessages.nsh

Var CoreProcess ; the running program's process handle, 0 when none
Var CoreExit ; its exit code once it ended
Var CoreError ; why a start or a run failed
Var CoreStatusFile
Var CoreRunNumber ; gives each run a status file of its own
Var CoreRunState ; "running", "failed" or "done"
Var CoreLastPercent
Var CoreStageLabel
Var CoreProgressBar
Var CoreMessageLabel
; What the setup or the uninstaller tells its caller: 1602 while nothing was changed, 0 after a
; successful run, 1603 after a failed one until a later run succeeds.
Var Outcome

; SHELLEXECUTEINFOW: its size and the offsets of hwnd, lpVerb, lpFile, lpParameters, nShow and
; hProcess.
!if ${NSIS_PTR_SIZE} > 4
  !define SEI_SIZE 112
  !define SEI_VERB 16
  !define SEI_FILE 24
  !define SEI_PARAMETERS 32
  !define SEI_PROCESS 104
!else
  !define SEI_SIZE 60
  !define SEI_VERB 12
  !define SEI_FILE 16
  !define SEI_PARAMETERS 20
  !define SEI_PROCESS 56
!endif
!define SEE_MASK_NOCLOSEPROCESS 0x40
; Tells NSIS to go to the next page, as the Next button does (WM_NOTIFY_OUTER_NEXT).
!define HARROW_GO_NEXT 0x408

!macro HARROW_RUN_CORE_FUNCTIONS UN TEXT_STAGE TEXT_WAIT TEXT_FAILED

; Stack: a system error code. Pushes the system's text for it, as Windows words it in the user's
; language, then " (os error N)".
Function ${UN}SystemErrorText
  Exch $0
  Push $1
  Push $2
  ; FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS
  System::Call 'kernel32::FormatMessageW(i 0x1200, p 0, i r0, i 0, w .r1, i ${NSIS_MAX_STRLEN}, p 0) i .r2'
  ${If} $2 = 0
    StrCpy $1 ""
  ${EndIf}
trim:
  StrCpy $2 $1 1 -1
  ${If} $2 == " "
  ${OrIf} $2 == "$\r"
  ${OrIf} $2 == "$\n"
  ${OrIf} $2 == "$\t"
    StrCpy $1 $1 -1
    Goto trim
  ${EndIf}
  StrCpy $0 "$1 (os error $0)"
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Stack: a text. Pushes it without leading and trailing spaces, tabs and line breaks.
Function ${UN}TrimWhiteSpace
  Exch $0
  Push $1
leading:
  StrCpy $1 $0 1
  ${If} $1 == " "
  ${OrIf} $1 == "$\t"
  ${OrIf} $1 == "$\r"
  ${OrIf} $1 == "$\n"
  ${OrIf} $1 == "　" ; the ideographic space a Chinese keyboard types
    StrCpy $0 $0 "" 1
    Goto leading
  ${EndIf}
trailing:
  StrCpy $1 $0 1 -1
  ${If} $1 == " "
  ${OrIf} $1 == "$\t"
  ${OrIf} $1 == "$\r"
  ${OrIf} $1 == "$\n"
  ${OrIf} $1 == "　"
    StrCpy $0 $0 -1
    Goto trailing
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; Stack: a directory. Pushes 1 when the current user cannot create a file in it or, when it does
; not exist yet, in its nearest existing ancestor (the program is then started elevated); 0 when
; the user can.
Function ${UN}NeedsElevation
  Exch $0
  Push $1
  Push $2
  Push $3
find:
  ${IfNot} ${FileExists} "$0\*.*"
    ${GetParent} $0 $1
    ${If} $1 == ""
    ${OrIf} $1 == $0
      StrCpy $0 1 ; not even the drive is there
      Goto done
    ${EndIf}
    StrCpy $0 $1
    Goto find
  ${EndIf}
  System::Call 'kernel32::GetCurrentProcessId() i .r1'
  StrCpy $1 "$0\.corvane-install-write-test-$1-$CoreRunNumber"
  StrCpy $0 1
  ; CREATE_NEW: a file of that name is never someone else's file truncated.
  System::Call 'kernel32::CreateFileW(w r1, i 0x40000000, i 0, p 0, i 1, i 0x80, p 0) p .r2'
  ${If} $2 P<> -1
    System::Call 'kernel32::WriteFile(p r2, m "Corvane Launcher", i 16, *i .r3, p 0) i .r3'
    ${If} $3 <> 0
      StrCpy $0 0
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r2)'
  ${EndIf}
  Delete $1
  ${If} ${FileExists} $1
    StrCpy $0 1
  ${EndIf}
done:
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; $R0: the program, $R1: its arguments, $R2: the directory it will write. Sets $CoreProcess to the
; started process's handle, or to 0 with the reason in $CoreError.
Function ${UN}StartCore
  StrCpy $CoreProcess 0
  StrCpy $CoreError ""
  Push $R2
  Call ${UN}NeedsElevation
  Pop $0
  ${If} $0 = 0
    Push 'starting: "$R0" $R1'
  ${Else}
    Push 'starting elevated: "$R0" $R1'
  ${EndIf}
  Call ${UN}LogLine
  ${If} $0 = 0
    ; Directly: the command line is the program in quotes and the arguments as they are.
    System::Alloc ${SI_SIZE}
    Pop $1
    System::Call '*$1(i ${SI_SIZE})'
    System::Alloc ${PI_SIZE}
    Pop $2
    System::Call 'kernel32::CreateProcessW(p 0, w `"$R0" $R1`, p 0, p 0, i 0, i 0, p 0, p 0, p r1, p r2) i .r3 ?e'
    Pop $4 ; the last error
    System::Free $1
    ${If} $3 <> 0
      System::Call '*$2(p .r5, p .r6)'
      System::Call 'kernel32::CloseHandle(p r6)' ; the thread
      StrCpy $CoreProcess $5
    ${Else}
      Push $4
      Call ${UN}SystemErrorText
      Pop $CoreError
    ${EndIf}
    System::Free $2
    Return
  ${EndIf}
  ; Elevated: Windows asks the user first; the call returns once they have answered. Hidden, no
  ; owner window, no working folder; the process handle is kept to wait on.
  System::Alloc ${SEI_SIZE}
  Pop $1
  System::Call '*(&w6 "runas") p .r2'
  System::Call '*(&w${NSIS_MAX_STRLEN} R0) p .r3'
  System::Call '*(&w${NSIS_MAX_STRLEN} R1) p .r4'
  System::Call '*$1(i ${SEI_SIZE}, i ${SEE_MASK_NOCLOSEPROCESS})'
  IntPtrOp $5 $1 + ${SEI_VERB}
  System::Call '*$5(p r2, p r3, p r4)' ; lpVerb, lpFile, lpParameters follow each other
  System::Call 'shell32::ShellExecuteExW(p r1) i .r5 ?e'
  Pop $6 ; the last error
  IntPtrOp $7 $1 + ${SEI_PROCESS}
  System::Call '*$7(p .r7)'
  System::Free $1
  System::Free $2
  System::Free $3
  System::Free $4
  ${If} $5 <> 0
  ${AndIf} $7 P<> 0
  ${AndIf} $7 P<> -1
    StrCpy $CoreProcess $7
  ${ElseIf} $5 = 0
  ${AndIf} $6 <> 0
    Push $6
    Call ${UN}SystemErrorText
    Pop $CoreError
  ${Else}
    StrCpy $CoreError "elevated installer did not return a process handle"
  ${EndIf}
FunctionEnd

; Stack: the status file. Pushes its text without surrounding white space, UTF-16LE after a
; byte-order mark or else UTF-8; empty when it is missing, locked or not valid text. The program
; rewrites it on every step, so a half-written file is simply not understood until the next poll.
Function ${UN}ReadStatusText
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  System::Call 'kernel32::CreateFileW(w r0, i 0x80000000, i 7, p 0, i 3, i 0x80, p 0) p .r1'
  StrCpy $0 ""
  ${If} $1 P<> -1
    System::Alloc 2048 ; zero-filled: the text ends with a NUL whatever was read
    Pop $2
    System::Call 'kernel32::ReadFile(p r1, p r2, i 2044, *i .r3, p 0) i .r4'
    System::Call 'kernel32::CloseHandle(p r1)'
    ${If} $4 <> 0
      System::Call '*$2(&i1 .r1, &i1 .r4)'
      IntOp $1 $1 & 0xFF
      IntOp $4 $4 & 0xFF
      ${If} $3 >= 2
      ${AndIf} $1 = 0xFF
      ${AndIf} $4 = 0xFE
        IntOp $4 $3 & 1
        ${If} $4 = 0 ; an odd length is a file caught half-written
          IntPtrOp $4 $2 + 2
          System::Call '*$4(&w1022 .r0)'
        ${EndIf}
      ${Else}
        ; MB_ERR_INVALID_CHARS: invalid UTF-8 (half a character) gives nothing.
        System::Call 'kernel32::MultiByteToWideChar(i 65001, i 8, p r2, i -1, w .r0, i ${NSIS_MAX_STRLEN}) i .r4'
        ${If} $4 = 0
          StrCpy $0 ""
        ${EndIf}
      ${EndIf}
    ${EndIf}
    System::Free $2
  ${EndIf}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
  Call ${UN}TrimWhiteSpace
FunctionEnd

; Stack: a status text. Pushes the percentage it holds (0 to 255: digits with an optional "+"), or
; "" when it holds none.
Function ${UN}ParsePercent
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $1 $0 1
  ${If} $1 == "+"
    StrCpy $0 $0 "" 1
  ${EndIf}
  StrCpy $2 0
  ${If} $0 == ""
    Goto refuse
  ${EndIf}
digit:
  StrCpy $1 $0 1 $2
  ${If} $1 != ""
    StrCpy $3 0 ; a digit is one of "0123456789"
  is_digit:
    StrCpy $4 "0123456789" 1 $3
    ${If} $4 == ""
      Goto refuse
    ${EndIf}
    IntOp $3 $3 + 1
    StrCmp $1 $4 0 is_digit
    IntOp $2 $2 + 1
    ${If} $2 > 6
      Goto refuse ; leading zeros aside, far too large
    ${EndIf}
    Goto digit
  ${EndIf}
  IntOp $0 $0 + 0
  ${If} $0 > 255
    Goto refuse
  ${EndIf}
  Goto done
refuse:
  StrCpy $0 ""
done:
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; The progress page: starts the run as it is shown, follows it, and on failure offers Retry (Next)
; and Close (Cancel). Success goes on to the next page by itself.
Function ${UN}ProgressPageShow
  Call ${UN}WizardProgressPre
  !insertmacro MUI_HEADER_TEXT "$(${TEXT_STAGE})" "$(${TEXT_WAIT})"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 12u "$(${TEXT_STAGE})"
  Pop $CoreStageLabel
  ${NSD_CreateProgressBar} 0 16u 100% 12u ""
  Pop $CoreProgressBar
  SendMessage $CoreProgressBar ${PBM_SETRANGE32} 0 100
  ${NSD_CreateLabel} 0 36u 100% 100u ""
  Pop $CoreMessageLabel
  Call ${UN}StartRun
  nsDialogs::Show
FunctionEnd

Function ${UN}EnableButtons
  Exch $0
  Push $1
  GetDlgItem $1 $HWNDPARENT 1
  EnableWindow $1 $0
  GetDlgItem $1 $HWNDPARENT 2
  EnableWindow $1 $0
  GetDlgItem $1 $HWNDPARENT 3
  EnableWindow $1 $0
  Pop $1
  Pop $0
FunctionEnd

Function ${UN}StartRun
  ; Nothing to press while the program runs: it cannot be stopped half-way.
  Push 0
  Call ${UN}EnableButtons
  SendMessage $CoreProgressBar ${PBM_SETPOS} 0 0
  !insertmacro MUI_HEADER_TEXT "$(${TEXT_STAGE})" "$(${TEXT_WAIT})"
  ${NSD_SetText} $CoreStageLabel "$(${TEXT_STAGE})"
  ${NSD_SetText} $CoreMessageLabel "$(${TEXT_WAIT})"
  IntOp $CoreRunNumber $CoreRunNumber + 1
  System::Call 'kernel32::GetCurrentProcessId() i .r0'
  StrCpy $CoreStatusFile "$TEMP\corvane-${UN}wizard-$0-$CoreRunNumber.status"
  Delete $CoreStatusFile
  StrCpy $CoreLastPercent 0
  StrCpy $CoreRunState running
  Call ${UN}WizardStartCore
  ${If} $CoreProcess = 0
    Push "could not start: $CoreError"
    Call ${UN}LogLine
    StrCpy $Outcome 1603
    Call ${UN}ShowRunFailure
    Return
  ${EndIf}
  ${NSD_CreateTimer} ${UN}ProgressTimer 120
FunctionEnd

Function ${UN}ProgressTimer
  Push $CoreStatusFile
  Call ${UN}ReadStatusText
  Call ${UN}ParsePercent
  Pop $0
  ${If} $0 != ""
  ${AndIf} $0 <> $CoreLastPercent
    StrCpy $CoreLastPercent $0
    ${If} $0 > 99 ; full only once the run has ended well
      StrCpy $0 99
    ${EndIf}
    SendMessage $CoreProgressBar ${PBM_SETPOS} $0 0
    Push $0
    Call ${UN}WizardStageText
    Pop $0
    ${NSD_SetText} $CoreStageLabel $0
  ${EndIf}
  System::Call 'kernel32::WaitForSingleObject(p $CoreProcess, i 0) i .r0 ?e'
  Pop $1
  ${If} $0 = 0x102 ; WAIT_TIMEOUT: still running
    Return
  ${EndIf}
  ${NSD_KillTimer} ${UN}ProgressTimer
  StrCpy $CoreExit ""
  ${If} $0 = 0
    System::Call 'kernel32::GetExitCodeProcess(p $CoreProcess, *i .r0) i .r2 ?e'
    Pop $1
    ${If} $2 <> 0
      StrCpy $CoreExit $0
    ${EndIf}
  ${EndIf}
  ${If} $CoreExit == ""
    Push $1
    Call ${UN}SystemErrorText
    Pop $CoreError
  ${EndIf}
  System::Call 'kernel32::CloseHandle(p $CoreProcess)'
  StrCpy $CoreProcess 0
  Call ${UN}WizardRunEnded
  ${If} $CoreError == ""
    Push "the run ended with exit code 0"
  ${Else}
    Push "the run failed (exit code $CoreExit): $CoreError"
  ${EndIf}
  Call ${UN}LogLine
  Delete $CoreStatusFile
  ${If} $CoreError == ""
    StrCpy $Outcome 0
    StrCpy $CoreRunState done
    SendMessage $CoreProgressBar ${PBM_SETPOS} 100 0
    Push 1
    Call ${UN}EnableButtons
    SendMessage $HWNDPARENT ${HARROW_GO_NEXT} 1 0
  ${Else}
    StrCpy $Outcome 1603
    Call ${UN}ShowRunFailure
  ${EndIf}
FunctionEnd

; $CoreError says what failed.
Function ${UN}ShowRunFailure
  StrCpy $CoreRunState failed
  !insertmacro MUI_HEADER_TEXT "$(${TEXT_FAILED})" "$(${TEXT_WAIT})"
  ${NSD_SetText} $CoreStageLabel "$(${TEXT_FAILED})"
  ${NSD_SetText} $CoreMessageLabel "$CoreError"
  Push 1
  Call ${UN}EnableButtons
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:$(WizRetry)"
  GetDlgItem $0 $HWNDPARENT 2
  SendMessage $0 ${WM_SETTEXT} 0 "STR:$(WizClose)"
FunctionEnd

; Next is Retry after a failure; while the program runs nothing leaves the page.
Function ${UN}ProgressPageLeave
  ${If} $CoreRunState == done
    Return
  ${EndIf}
  ${If} $CoreRunState == failed
    Call ${UN}StartRun
  ${EndIf}
  Abort
FunctionEnd
!macroend
