; The status file the front end polls every 120 ms. The whole file is rewritten on every step, so
; a reader that catches it half-written simply fails to parse it until its next poll.
;
; FileWrite in a Unicode NSIS build writes the ANSI code page, which the front end would reject as
; invalid UTF-8 for any non-ASCII message; the default is therefore UTF-16LE with a byte-order
; mark. STATUS_UTF8 switches to FileWrite for cores whose texts are ASCII only.
;
; Every status written also goes to the support log (log.nsh, included first).

Var StatusFile
; The code a failure ends the program with instead of its own, or "": a quiet uninstaller answers
; a deployment tool, which knows 1603 and the few codes that name a cause it can act on; the log
; keeps the detailed code.
Var FailureCode

!macro HARROW_STATUS_FUNCTIONS UN
; Stack: the text to write.
Function ${UN}WriteStatus
  Exch $0
  Push $1
  Push "status: $0"
  Call ${UN}LogLine
  StrCmp $StatusFile "" done
  ; Callers test the error flag of their own step before they write; keep it for them.
  ClearErrors
  FileOpen $1 $StatusFile w
  IfErrors done
!ifdef STATUS_UTF8
  FileWrite $1 $0
!else
  FileWriteUTF16LE /BOM $1 $0
!endif
  FileClose $1
!ifdef TEST_HOOKS
  ; "status:<text>" ends the program the moment it has written that status, as a power cut
  ; would: no code of its own runs after it.
  ReadEnvStr $1 HARROW_NSIS_END_AFTER
  StrCmp $1 "status:$0" 0 +3
    SetErrorLevel 9
    Quit
  ; Lets a test see every milestone: the front end polls every 120 ms.
  ReadEnvStr $1 HARROW_NSIS_STEP_MS
  StrCmp $1 "" done
  Sleep $1
!endif
done:
  Pop $1
  Pop $0
FunctionEnd

; Stack (top first): exit code, message. Writes "error: <message>", sets the exit code and ends
; the program. The message goes after "error: " unchanged: the front end shows it as it is.
Function ${UN}Fail
  Exch $0
  Exch
  Exch $1
  Push "error: $1"
  Call ${UN}WriteStatus
  Push $0
  Call ${UN}ReportOutcome ; ends the log with that line
  SetErrorLevel $0
!if "${UN}" == ""
  Call RemoveCreatedFolders
!endif
!if "${UN}" == "un."
  Call un.PutSelfBack
  ${If} $FailureCode != ""
    ; The causes a deployment tool can act on keep a code of their own.
    ${If} $0 = ${EXIT_IN_USE}
      Push ${EXIT_SETUP_IN_USE}
    ${ElseIf} $0 = ${EXIT_BAD_ARGUMENTS}
      Push ${EXIT_SETUP_REFUSED_DIRECTORY}
    ${Else}
      Push $FailureCode
    ${EndIf}
    Call un.SetOutcome
  ${EndIf}
!endif
  Quit
FunctionEnd

!ifdef TEST_HOOKS
; The exact command line this program received, for tests that compare it with what the front
; end built. The environment names the file; a release build has no such hook.
Function ${UN}RecordCommandLine
  Push $0
  Push $1
  ReadEnvStr $0 HARROW_NSIS_CMDLINE_LOG
  StrCmp $0 "" done
  FileOpen $1 $0 w
  IfErrors done
  FileWriteUTF16LE /BOM $1 $CMDLINE
  ; NSIS cuts " _?=<dir>" off the command line before the script sees it; its value is $INSTDIR.
  FileWriteUTF16LE $1 "$\r$\nINSTDIR=$INSTDIR"
  FileClose $1
done:
  Pop $1
  Pop $0
FunctionEnd
!endif
!macroend

!macro Progress VALUE
  Push "${VALUE}"
  Call ${__HARROW_UN}WriteStatus
!macroend
!define Progress "!insertmacro Progress"

!macro FailWith CODE MESSAGE
  Push "${MESSAGE}"
  Push ${CODE}
  Call ${__HARROW_UN}Fail
!macroend
!define FailWith "!insertmacro FailWith"
