; Starts the front end with its standard error captured, for the setup program and for the
; uninstaller started from Apps & features: the one line it writes before it gives up is what
; tells "no WebView2 runtime" (run the native wizard instead) from any other failure.

; Offsets in SECURITY_ATTRIBUTES, STARTUPINFOW and PROCESS_INFORMATION for this target.
!if ${NSIS_PTR_SIZE} > 4
  !define SA_SIZE 24
  !define SA_INHERIT 16
  !define SI_SIZE 104
  !define SI_FLAGS 60
  !define SI_STDERR 96
  !define PI_SIZE 24
!else
  !define SA_SIZE 12
  !define SA_INHERIT 8
  !define SI_SIZE 68
  !define SI_FLAGS 44
  !define SI_STDERR 64
  !define PI_SIZE 16
!endif
!define STARTF_USESTDHANDLES 0x100

Var FrontEndProcessId ; the last front end's process id: its status files are named after it

!macro HARROW_FRONT_END_FUNCTIONS UN
; Starts "$R0\installer-ui.exe" $1, with its standard error in a file in $R0, and waits for it. It
; starts in the current folder (SetOutPath).
; Out: $R1 = exit code, $R2 = the text it wrote to standard error (UTF-8, trailing line breaks
; removed).
Function ${UN}RunFrontEnd
  StrCpy $R2 ""
  StrCpy $R3 "$R0\front-end-stderr.txt"
  ; Inherited by the front end as its standard error.
  System::Alloc ${SA_SIZE}
  Pop $R4
  System::Call '*$R4(i ${SA_SIZE})'
  IntPtrOp $R5 $R4 + ${SA_INHERIT}
  System::Call '*$R5(i 1)'
  System::Call 'kernel32::CreateFileW(w R3, i 0x40000000, i 3, p R4, i 2, i 0x80, p 0) p .R6'
  System::Free $R4

  System::Alloc ${SI_SIZE}
  Pop $R4
  System::Call '*$R4(i ${SI_SIZE})'
  IntPtrOp $R5 $R4 + ${SI_FLAGS}
  System::Call '*$R5(i ${STARTF_USESTDHANDLES})'
  IntPtrOp $R5 $R4 + ${SI_STDERR}
  System::Call '*$R5(p R6)'
  System::Alloc ${PI_SIZE}
  Pop $R7
  System::Call 'kernel32::CreateProcessW(p 0, w `"$R0\${FRONT_END_EXE}" $1`, p 0, p 0, i 1, i 0, p 0, p 0, p R4, p R7) i .R8 ?e'
  Pop $R9 ; the last error
  System::Free $R4
  System::Call 'kernel32::CloseHandle(p R6)'
  ${If} $R8 = 0
    System::Free $R7
    StrCpy $R1 ${EXIT_ACCESS_DENIED}
    StrCpy $R2 "$R0\${FRONT_END_EXE} could not be started (error $R9)."
    Return
  ${EndIf}
  System::Call '*$R7(p .R5, p .R6, i .s)'
  Pop $FrontEndProcessId
  System::Free $R7
  System::Call 'kernel32::WaitForSingleObject(p R5, i -1)'
  System::Call 'kernel32::GetExitCodeProcess(p R5, *i .R1)'
  System::Call 'kernel32::CloseHandle(p R5)'
  System::Call 'kernel32::CloseHandle(p R6)'

  ; The one line the front end writes before it gives up, read as UTF-8.
  System::Call 'kernel32::CreateFileW(w R3, i 0x80000000, i 3, p 0, i 3, i 0x80, p 0) p .R6'
  ${If} $R6 P<> -1
    System::Alloc 4096 ; zero-filled: the text ends with a NUL whatever was read
    Pop $R4
    System::Call 'kernel32::ReadFile(p R6, p R4, i 4094, *i .R5, p 0)'
    System::Call 'kernel32::CloseHandle(p R6)'
    System::Call 'kernel32::MultiByteToWideChar(i 65001, i 0, p R4, i -1, w .R2, i ${NSIS_MAX_STRLEN})'
    System::Free $R4
  ${EndIf}
trim:
  StrCpy $R5 $R2 1 -1
  ${If} $R5 == "$\n"
  ${OrIf} $R5 == "$\r"
    StrCpy $R2 $R2 -1
    Goto trim
  ${EndIf}
FunctionEnd

!macroend

; The front end's line when it could not open its window because no usable WebView2 runtime is
; there; the native wizard takes over then.
!define WEBVIEW2_FAILED "starting WebView2 failed:"
