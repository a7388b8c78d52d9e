; The support log: one UTF-8 text file, by default "%TEMP%\Harrow Launcher Setup.log", that the
; setup program, the installation core and the uninstaller append to. A run of the setup (or of the
; uninstaller started by the user) begins with a line "==== …" and trims the file first, so that it
; never grows past LOG_LIMIT bytes: whole runs are dropped from the front, the newest are kept.
;
; The setup owns the log, and the uninstaller a user starts. The programs they run through the front
; end or their wizard (the installation core, the same file as the setup started with the core's
; switches, and the uninstaller's copy), perhaps elevated, do not write it and read nothing of
; theirs: each keeps its lines in a file beside the status file its caller chose
; ("<status file>.log"), ending with "ended with exit code <n>" when it ends by its own choice, and
; its caller, once the run is over, appends them to the log and learns the outcome from that last
; line (harrow::TakeCoreLogs).
;
; Paths only, never anything a user typed as a password: nothing here is secret.

!define LOG_NAME "${PRODUCT_NAME} Setup.log"
!ifndef LOG_LIMIT
  !define LOG_LIMIT 262144
!endif
; A trimmed log keeps the runs that begin in its last LOG_KEEP bytes.
!define /math LOG_KEEP ${LOG_LIMIT} / 2
!define LOG_RUN_MARK "==== "

Var LogFile ; the log's path, or "" when this program does not log
Var RunFolder ; the setup's private folder (harrow::PrivateFolder), removed as it ends; or ""

!macro HARROW_LOG_FUNCTIONS UN SOURCE
; Stack: text with its line break. Appends it, as UTF-8, to the log. Every writer opens the file
; for appending only, so the setup and a core writing at the same moment never overwrite each
; other's lines; never through a link, and an elevated or SYSTEM run never into another user's
; file (the plug-in checks the handle it writes through). A log that cannot be written is no
; reason to stop an installation: ignored.
Function ${UN}LogAppend
  Exch $0
  ${If} $LogFile != ""
    harrow::AppendLog $LogFile $0
  ${EndIf}
  Pop $0
FunctionEnd

; Pushes the local time as "YYYY-MM-DD hh:mm:ss".
Function ${UN}LogTime
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  System::Call '*(&i2, &i2, &i2, &i2, &i2, &i2, &i2, &i2) p .r0'
  System::Call 'kernel32::GetLocalTime(p r0)'
  System::Call '*$0(&i2 .r1, &i2 .r2, &i2, &i2 .r3, &i2 .r4, &i2 .r5, &i2 .r6)'
  System::Free $0
  IntFmt $2 "%02d" $2
  IntFmt $3 "%02d" $3
  IntFmt $4 "%02d" $4
  IntFmt $5 "%02d" $5
  IntFmt $6 "%02d" $6
  StrCpy $0 "$1-$2-$3 $4:$5:$6"
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Stack: a line of text. Appends "<local time> SOURCE: <text>".
Function ${UN}LogLine
  Exch $0
  StrCmp $LogFile "" done
  Push $1
  Call ${UN}LogTime
  Pop $1
  Push "$1 ${SOURCE}: $0$\r$\n"
  Call ${UN}LogAppend
  Pop $1
done:
  Pop $0
FunctionEnd

!macroend

; For the programs a user or a deployment tool starts.
!macro HARROW_LOG_RUN_FUNCTIONS UN SOURCE
; Stack: a line of text. Starts a run in the log: trims the log, then writes
; "==== <local time> SOURCE: <text>". The mark comes first on the line, so trimming finds it.
Function ${UN}LogRunStart
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  StrCmp $LogFile "" done
  ClearErrors
  FileOpen $1 $LogFile r
  IfErrors mark
  FileSeek $1 0 END $2
  ${If} $2 > ${LOG_LIMIT}
    ; The first run that begins in the last LOG_KEEP bytes; the line cut in the middle there is
    ; skipped, so it is never taken for one.
    IntOp $3 $2 - ${LOG_KEEP}
    FileSeek $1 $3 SET
    FileRead $1 $4
    StrCpy $3 $2 ; nothing is kept when no run begins there
    ${Do}
      FileSeek $1 0 CUR $5
      ClearErrors
      FileRead $1 $4
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      StrCpy $4 $4 5
      ${If} $4 == "${LOG_RUN_MARK}"
        StrCpy $3 $5
        ${Break}
      ${EndIf}
    ${Loop}
    ; The kept runs go to a new file that then replaces the log: a run cut short here leaves the
    ; old log whole.
    IntOp $2 $2 - $3
    FileSeek $1 $3 SET
    ; A new file only, never one someone placed there first (a link would redirect the write).
    StrCpy $4 "$LogFile.new"
    Delete $4
    System::Call 'kernel32::CreateFileW(w r4, i 0x40000000, i 0, p 0, i 1, i 0x00200080, p 0) p .r5'
    ${If} $5 P<> -1
      ${If} $2 > 0
        System::Alloc $2
        Pop $6
        System::Call 'kernel32::ReadFile(p r1, p r6, i r2, *i .r3, p 0)'
        System::Call 'kernel32::WriteFile(p r5, p r6, i r3, *i .r3, p 0)'
        System::Free $6
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p r5)'
      FileClose $1
      StrCpy $1 ""
      StrCpy $5 $LogFile
      System::Call 'kernel32::MoveFileExW(w r4, w r5, i 1) i .r6'
      ${If} $6 = 0
        Delete $4
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${If} $1 != ""
    FileClose $1
  ${EndIf}
mark:
  Call ${UN}LogTime
  Pop $1
  Push "${LOG_RUN_MARK}$1 ${SOURCE}: $0$\r$\n"
  Call ${UN}LogAppend
done:
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

!macroend

; For the installation core and the uninstaller's copy: their lines go beside their status file.
!macro HARROW_CORE_LOG_FUNCTIONS UN
; After the status file is known: a fresh log beside it, or none without one.
Function ${UN}CoreLogBesideStatus
  StrCpy $LogFile ""
  ${If} $StatusFile != ""
    StrCpy $LogFile "$StatusFile.log"
    Delete $LogFile
  ${EndIf}
FunctionEnd
; Stack: how the run stands: "started", or its exit code, which ends the log.
Function ${UN}ReportOutcome
  Exch $0
  ${If} $0 != started
    Push "ended with exit code $0"
    Call ${UN}LogLine
  ${EndIf}
  Pop $0
FunctionEnd
!macroend

; The log's place unless /LOG= names another: the temporary folder, which is the user's own; but a
; run as SYSTEM has C:\Windows\Temp, where every user can create a file first and read what is
; written, so it logs below C:\Windows\Logs, where only administrators can create anything.
!macro HARROW_DEFAULT_LOG
  StrCpy $LogFile "$TEMP\${LOG_NAME}"
  harrow::RunsAs
  Pop $0
  ${If} $0 == system
    CreateDirectory "$WINDIR\Logs\${PRODUCT_NAME}"
    StrCpy $LogFile "$WINDIR\Logs\${PRODUCT_NAME}\${LOG_NAME}"
  ${EndIf}
!macroend

!macro LogLine TEXT
  Push `${TEXT}`
  Call ${__HARROW_UN}LogLine
!macroend
!define LogLine "!insertmacro LogLine"

; How a run a user or a deployment tool started ends: the outcome in the log and the exit code.
; DONE and FAILED name the success and the failure in the program's own words.
!macro HARROW_OUTCOME_FUNCTIONS UN DONE FAILED
; Stack: the exit code. Logs it with the outcome it stands for and sets it. Leaves the temporary
; folder the program works in (NSIS removes its own folder there only when no one works in it).
Function ${UN}SetOutcome
  Exch $0
  ${If} $0 = 0
    Push "outcome: ${DONE}; exit code 0"
  ${ElseIf} $0 = ${EXIT_CANCELLED}
    Push "outcome: closed before anything was changed; exit code $0"
  ${ElseIf} $0 = ${EXIT_ALREADY_RUNNING}
    Push "outcome: another setup or uninstaller of ${PRODUCT_NAME} is running, nothing was done; exit code $0"
  ${ElseIf} $0 = ${EXIT_SETUP_IN_USE}
    Push "outcome: ${FAILED}: ${PRODUCT_NAME} is in use; exit code $0"
  ${ElseIf} $0 = ${EXIT_SETUP_DISK_FULL}
    Push "outcome: ${FAILED}: not enough free space on the disk; exit code $0"
  ${ElseIf} $0 = ${EXIT_SETUP_DOWNGRADE}
    Push "outcome: a newer version of ${PRODUCT_NAME} is installed, nothing was changed; exit code $0"
  ${ElseIf} $0 = ${EXIT_SETUP_REFUSED_DIRECTORY}
    Push "outcome: ${FAILED}: a directory was refused; exit code $0"
  ${Else}
    Push "outcome: ${FAILED}; exit code $0"
  ${EndIf}
  Call ${UN}LogLine
  SetOutPath $TEMP
  ${If} $RunFolder != ""
    RMDir /r $RunFolder
    StrCpy $RunFolder ""
  ${EndIf}
  SetErrorLevel $0
  Pop $0
FunctionEnd

; Stack: the exit code. The same, then the program ends.
Function ${UN}EndWith
  Call ${UN}SetOutcome
  Quit
FunctionEnd
!macroend
