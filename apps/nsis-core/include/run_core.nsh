; Running the installation core or the uninstaller from a native wizard page, as the front end
; runs them: started directly when the current user can write the target (or its nearest existing
; ancestor), elevated otherwise; followed through the status file every 120 ms; its exit code read
; from the process handle. Needs front_end.nsh (structure sizes), log.nsh, FileFunc, LogicLib,
; nsDialogs and MUI2. Also what both wizards share to fit the screen (WizardFitWindow, from the
; GUI init function, and WizardFitPage, for every page before nsDialogs::Show).
;
; The wizard that inserts HARROW_RUN_CORE_FUNCTIONS provides two functions of its own (with the
; same prefix):
;   WizardStartCore: starts the run through StartCore, which sets $CoreProcess (0 when nothing
;     could be started; $CoreError says why). $CoreStatusFile is already chosen and removed;
;   WizardStageText: stack: a percentage; pushes the stage it stands for, as the page names it;
;   WizardProgressPre: called first as the progress page is about to show (Abort skips it);
;   WizardRunEnded: after the process ended, with $CoreExit its exit code (empty when it could not
;     be read; $CoreError says why). Sets $CoreError to "" for success, else to the failure text.

!ifndef HARROW_RUN_CORE_NSH
!define HARROW_RUN_CORE_NSH
!include WinMessages.nsh

Var CoreProcess ; the running program's process handle, 0 when none
Var CoreExit ; its exit code once it ended
Var CoreError ; why a start or a run failed, as the page shows it
Var CoreWords ; the program's own words after "error:" (English), for the log, or ""
Var CoreStatusFile
Var CoreRunNumber ; gives each run a status file of its own
Var CoreRunState ; "running", "failed" or "done"
Var CoreLastPercent
Var CoreReported ; the exit code the run's own log ends with, or ""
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

; The wizard's window is laid out in dialog units, which grow with the DPI and the language's font:
; Chinese at 192 DPI is taller than a 900-pixel screen. When the window does not fit the work area
; of its monitor it is shrunk, as a whole, by WizScaleNum / WizScaleDen: every control's place and
; size and every font. Pages are made at the designed size (nsDialogs measures "u" with the
; window's dialog units, which cannot be changed, and "%" with the page placeholder 1018, which is
; therefore left as it is) and shrunk the same way before they are shown, into WizPageX/Y/W/H.
Var WizScaleNum
Var WizScaleDen
Var WizPageX
Var WizPageY
Var WizPageW
Var WizPageH
Var WizPage ; the page nsDialogs::Create made
Var WizRectX ; a control's place, shrunk (WizardScaledRect)
Var WizRectY
Var WizRectW
Var WizRectH
; Shrunk fonts, by the font they stand for: the page font and the header's bold one.
Var WizFontFrom1
Var WizFontTo1
Var WizFontFrom2
Var WizFontTo2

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
  StrCpy $0 "$1 ($(WizOsError) $0)"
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
    StrCpy $CoreError "$(WizNoProcessHandle)"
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

; Stack: a status text. Pushes the words after "error:" in it, without surrounding white space, or
; "" when it is no error.
Function ${UN}CoreErrorWords
  Exch $0
  Push $1
  StrCpy $1 $0 6
  ${If} $1 S== "error:"
    StrCpy $0 $0 "" 6
    Push $0
    Call ${UN}TrimWhiteSpace
    Pop $0
  ${Else}
    StrCpy $0 ""
  ${EndIf}
  Pop $1
  Exch $0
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
  Pop $WizPage
  ${NSD_CreateLabel} 0 0 100% 12u "$(${TEXT_STAGE})"
  Pop $CoreStageLabel
  ${NSD_CreateProgressBar} 0 16u 100% 12u ""
  Pop $CoreProgressBar
  SendMessage $CoreProgressBar ${PBM_SETRANGE32} 0 100
  ${NSD_CreateLabel} 0 36u 100% 100u ""
  Pop $CoreMessageLabel
  Push $WizPage
  Call ${UN}WizardFitPage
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
  ; The run's own log lines, and how it says it ended (its last line).
  System::Call 'kernel32::GetCurrentProcessId() i .r2'
  harrow::TakeCoreLogs $LogFile $TEMP "corvane-${UN}wizard-$2-"
  Pop $CoreReported
  ; Success only from positive evidence: a killed process can end with 0 (Wine reports that), so
  ; the run must also have reached 100 and reported its own outcome.
  ${If} $CoreExit == 0
    Push $CoreStatusFile
    Call ${UN}ReadStatusText
    Pop $0
    StrCpy $1 $CoreReported
    ${If} $0 != 100
    ${OrIf} $1 != 0
      Push "the run ended with exit code 0 but did not finish (last status: $0; outcome reported: $1)"
      Call ${UN}LogLine
      StrCpy $CoreExit ${EXIT_FAILED}
    ${EndIf}
  ${EndIf}
  StrCpy $CoreWords ""
  Call ${UN}WizardRunEnded
  ${If} $CoreError == ""
    Push "the run ended with exit code 0"
  ${ElseIf} $CoreWords != ""
    Push "the run failed (exit code $CoreExit): $CoreWords"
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

; From the GUI init function: shrinks the window when it does not fit the work area of its monitor
; (see WizScaleNum), and centres it there.
Function ${UN}WizardFitWindow
  StrCpy $WizScaleNum 1
  StrCpy $WizScaleDen 1
  System::Call '*(i, i, i, i) p .r9'
  System::Call 'user32::GetWindowRect(p $HWNDPARENT, p r9)'
  System::Call '*$9(i .r1, i .r2, i .r3, i .r4)'
  IntOp $5 $3 - $1 ; the window's width
  IntOp $6 $4 - $2 ; and height
  System::Call 'user32::GetClientRect(p $HWNDPARENT, p r9)'
  System::Call '*$9(i, i, i .r7, i .r8)' ; its client area
  System::Free $9
  IntOp $5 $5 - $7 ; what the frame and the title bar take
  IntOp $6 $6 - $8
  ; MONITORINFO: cbSize, rcMonitor, rcWork, dwFlags.
  System::Call 'user32::MonitorFromWindow(p $HWNDPARENT, i 2) p .r0' ; MONITOR_DEFAULTTONEAREST
  System::Call '*(i 40, i, i, i, i, i, i, i, i, i) p .r1'
  System::Call 'user32::GetMonitorInfoW(p r0, p r1) i .r0'
  System::Call '*$1(i, i, i, i, i, i .R1, i .R2, i .R3, i .R4)'
  System::Free $1
  ${If} $0 = 0
    Return
  ${EndIf}
  IntOp $R3 $R3 - $R1 ; the work area's width
  IntOp $R4 $R4 - $R2 ; and height
  IntOp $3 $R3 - $5 ; the client area that fits
  IntOp $4 $R4 - $6
  ${If} $7 > $3
  ${OrIf} $8 > $4
    ; The tighter of the two ratios.
    IntOp $0 $3 * $8
    IntOp $1 $4 * $7
    ${If} $0 < $1
      StrCpy $WizScaleNum $3
      StrCpy $WizScaleDen $7
    ${Else}
      StrCpy $WizScaleNum $4
      StrCpy $WizScaleDen $8
    ${EndIf}
    ; The page placeholder keeps its size (see WizScaleNum); where the pages go is remembered.
    GetDlgItem $R5 $HWNDPARENT 1018
    Push $HWNDPARENT
    Push $R5
    Call ${UN}WizardScaledRect
    StrCpy $WizPageX $WizRectX
    StrCpy $WizPageY $WizRectY
    StrCpy $WizPageW $WizRectW
    StrCpy $WizPageH $WizRectH
    StrCpy $R6 0
  next_control:
    FindWindow $R6 "" "" $HWNDPARENT $R6
    ${If} $R6 <> 0
      ${If} $R6 <> $R5
        Push $HWNDPARENT
        Push $R6
        Call ${UN}WizardScaleControl
      ${EndIf}
      Goto next_control
    ${EndIf}
    System::Call 'kernel32::MulDiv(i r7, i $WizScaleNum, i $WizScaleDen) i .r7'
    System::Call 'kernel32::MulDiv(i r8, i $WizScaleNum, i $WizScaleDen) i .r8'
  ${EndIf}
  IntOp $5 $5 + $7 ; the window's new size
  IntOp $6 $6 + $8
  IntOp $1 $R3 - $5
  IntOp $1 $1 / 2
  IntOp $1 $1 + $R1
  IntOp $2 $R4 - $6
  IntOp $2 $2 / 2
  IntOp $2 $2 + $R2
  System::Call 'user32::SetWindowPos(p $HWNDPARENT, p 0, i r1, i r2, i r5, i r6, i 0x14)' ; SWP_NOZORDER | SWP_NOACTIVATE
FunctionEnd

; Stack: a control, then its parent (pushed first). Sets WizRectX/Y/W/H to the control's place in
; the parent, shrunk. Edges are scaled, not sizes, so that neighbours stay neighbours.
Function ${UN}WizardScaledRect
  Exch $1 ; the control
  Exch
  Exch $2 ; the parent
  Push $3
  Push $4
  Push $5
  System::Call '*(i, i, i, i) p .r5'
  System::Call 'user32::GetWindowRect(p r1, p r5)'
  System::Call 'user32::MapWindowPoints(p 0, p r2, p r5, i 2)'
  System::Call '*$5(i .r1, i .r2, i .r3, i .r4)'
  System::Free $5
  System::Call 'kernel32::MulDiv(i r1, i $WizScaleNum, i $WizScaleDen) i .r1'
  System::Call 'kernel32::MulDiv(i r2, i $WizScaleNum, i $WizScaleDen) i .r2'
  System::Call 'kernel32::MulDiv(i r3, i $WizScaleNum, i $WizScaleDen) i .r3'
  System::Call 'kernel32::MulDiv(i r4, i $WizScaleNum, i $WizScaleDen) i .r4'
  StrCpy $WizRectX $1
  StrCpy $WizRectY $2
  IntOp $WizRectW $3 - $1
  IntOp $WizRectH $4 - $2
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

; Stack: a font. Pushes the same font shrunk (see WizScaleNum), made once per font.
Function ${UN}WizardScaledFont
  Exch $0
  Push $1
  Push $2
  Push $3
  ${If} $0 == $WizFontFrom1
    StrCpy $0 $WizFontTo1
  ${ElseIf} $0 == $WizFontFrom2
    StrCpy $0 $WizFontTo2
  ${Else}
    System::Alloc 92 ; LOGFONTW
    Pop $1
    System::Call 'gdi32::GetObjectW(p r0, i 92, p r1) i .r2'
    ${If} $2 <> 0
      System::Call '*$1(i .r2, i .r3)' ; lfHeight, lfWidth
      System::Call 'kernel32::MulDiv(i r2, i $WizScaleNum, i $WizScaleDen) i .r2'
      System::Call 'kernel32::MulDiv(i r3, i $WizScaleNum, i $WizScaleDen) i .r3'
      System::Call '*$1(i r2, i r3)'
      System::Call 'gdi32::CreateFontIndirectW(p r1) p .r2'
      ${If} $WizFontFrom1 == ""
        StrCpy $WizFontFrom1 $0
        StrCpy $WizFontTo1 $2
      ${ElseIf} $WizFontFrom2 == ""
        StrCpy $WizFontFrom2 $0
        StrCpy $WizFontTo2 $2
      ${EndIf}
      StrCpy $0 $2
    ${EndIf}
    System::Free $1
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Stack: a control, then its parent (pushed first). Shrinks its place, size and font.
Function ${UN}WizardScaleControl
  Exch $1 ; the control
  Exch
  Exch $2 ; the parent
  Push $0
  Push $2
  Push $1
  Call ${UN}WizardScaledRect
  System::Call 'user32::SetWindowPos(p r1, p 0, i $WizRectX, i $WizRectY, i $WizRectW, i $WizRectH, i 0x14)'
  SendMessage $1 ${WM_GETFONT} 0 0 $0
  ${If} $0 <> 0
    Push $0
    Call ${UN}WizardScaledFont
    Pop $0
    SendMessage $1 ${WM_SETFONT} $0 1
  ${EndIf}
  Pop $0
  Pop $2
  Pop $1
FunctionEnd

; Stack: a page made at the designed size. Shrinks it like the window, into the page's place.
Function ${UN}WizardFitPage
  Exch $0
  Push $1
  ${If} $WizScaleNum <> $WizScaleDen
    StrCpy $1 0
  next_control:
    FindWindow $1 "" "" $0 $1
    ${If} $1 <> 0
      Push $0
      Push $1
      Call ${UN}WizardScaleControl
      Goto next_control
    ${EndIf}
    System::Call 'user32::SetWindowPos(p r0, p 0, i $WizPageX, i $WizPageY, i $WizPageW, i $WizPageH, i 0x14)'
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!endif
