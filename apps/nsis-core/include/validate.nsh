; The checks a directory chosen outside the web page passes before the core is started: the same
; rules the front end applies to the page's choices, plus what the core itself would refuse
; (IsUsableDirectory, paths.nsh). Used by the silent setup and by the native wizard.
;
; Needs HARROW_PATH_FUNCTIONS and TrimWhiteSpace (run_core.nsh).

!macro HARROW_VALIDATE_FUNCTIONS UN
; Stack: a directory. Pushes 1 when it is absolute in Windows' own sense (a drive letter, a colon
; and a separator; \\server\share; \\.\ or \\?\) and holds no double quote, else 0.
Function ${UN}IsAbsoluteDirectory
  Exch $0
  Push $1
  Push $2
  StrCpy $2 0
  ${If} $0 == ""
    Goto done
  ${EndIf}
  StrCpy $1 0
quote:
  StrCpy $2 $0 1 $1
  ${If} $2 == '"'
    StrCpy $2 0
    Goto done
  ${ElseIf} $2 != ""
    IntOp $1 $1 + 1
    Goto quote
  ${EndIf}
  StrCpy $2 0
  StrCpy $1 $0 1 1
  ${If} $1 == ":"
    StrCpy $1 $0 1 2
    ${If} $1 == "\"
    ${OrIf} $1 == "/"
      StrCpy $1 $0 1
      ${If} $1 S>= "A"
      ${AndIf} $1 S<= "Z"
        StrCpy $2 1
      ${ElseIf} $1 S>= "a"
      ${AndIf} $1 S<= "z"
        StrCpy $2 1
      ${EndIf}
    ${EndIf}
    Goto done
  ${EndIf}
  StrCpy $1 $0 4
  ${If} $1 == "\\.\"
  ${OrIf} $1 == "\\?\"
    StrCpy $2 1
    Goto done
  ${EndIf}
  StrCpy $1 $0 2
  ${If} $1 == "\\"
    ; \\server\share: a server name, a separator, a share name.
    StrCpy $0 $0 "" 2
    StrCpy $1 0
  server:
    StrCpy $2 $0 1 $1
    ${If} $2 != ""
    ${AndIf} $2 != "\"
    ${AndIf} $2 != "/"
      IntOp $1 $1 + 1
      Goto server
    ${EndIf}
    StrCpy $2 0
    ${If} $1 > 0
      IntOp $1 $1 + 1
      StrCpy $0 $0 1 $1
      ${If} $0 != ""
      ${AndIf} $0 != "\"
      ${AndIf} $0 != "/"
        StrCpy $2 1
      ${EndIf}
    ${EndIf}
  ${EndIf}
done:
  StrCpy $0 $2
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Stack: a directory. Pushes it with every "/" turned into "\", the form the core is given (a
; Windows path may use either; NSIS would drop the "/").
Function ${UN}ToBackslashes
  Exch $0
  Push $1
  Push $2
  Push $3
  StrCpy $3 ""
  StrCpy $1 0
each:
  StrCpy $2 $0 1 $1
  ${If} $2 != ""
    ${If} $2 == "/"
      StrCpy $2 "\"
    ${EndIf}
    StrCpy $3 "$3$2"
    IntOp $1 $1 + 1
    Goto each
  ${EndIf}
  StrCpy $0 $3
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Stack: a directory. Pushes it in the form used to compare two directories: trailing separators
; removed and every "/" turned into "\" (case is ignored by the comparison itself).
Function ${UN}ComparisonForm
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $0
  Call ${UN}ToBackslashes
  Pop $3
trim:
  StrCpy $2 $3 1 -1
  ${If} $2 == "\"
    StrCpy $3 $3 -1
    Goto trim
  ${EndIf}
  StrCpy $0 $3
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Stack: a directory (absolute). Pushes 1 when it has no parent: a drive root, or the root of a
; network share.
Function ${UN}IsRootDirectory
  Exch $0
  Push $1
  Push $0
  Call ${UN}ComparisonForm
  Pop $0
  StrCpy $1 $0 4
  ${If} $1 == "\\?\"
  ${OrIf} $1 == "\\.\"
    StrCpy $0 $0 "" 4
  ${EndIf}
  StrCpy $1 $0 2
  ${If} $1 == "\\"
    ; \\server\share and nothing after it: one separator at most after the "\\".
    StrCpy $0 $0 "" 2
    Push $2
    Push $3
    StrCpy $1 0
    StrCpy $2 0
  count:
    StrCpy $3 $0 1 $1
    ${If} $3 != ""
      ${If} $3 == "\"
        IntOp $2 $2 + 1
      ${EndIf}
      IntOp $1 $1 + 1
      Goto count
    ${EndIf}
    ${If} $2 <= 1
      StrCpy $0 1
    ${Else}
      StrCpy $0 0
    ${EndIf}
    Pop $3
    Pop $2
  ${Else}
    StrLen $1 $0
    ${If} $1 <= 2
      StrCpy $0 1
    ${Else}
      StrCpy $0 0
    ${EndIf}
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; In: $R5 the installation directory, $R6 the data directory, $R7 1 for a first installation (an
; update keeps its data directory and only the installation directory is checked). Both are
; trimmed of surrounding white space and given backslashes in place, as the front end does. Pushes "" when they can be used, else
; "<install|resource> <reason>": absolutePath, driveRoot, insideInstall, notWritable, or changed
; (Windows or NSIS would change the path: a colon outside the drive, a component ending in a
; space or a dot, a "/"). A first installation's data directory is created here and stays.
Function ${UN}ValidateDirectories
  Push $0
  Push $1
  Push $2
  Push $R5
  Call ${UN}TrimWhiteSpace
  Pop $R5
  Push $R6
  Call ${UN}TrimWhiteSpace
  Pop $R6
  Push $R5
  Call ${UN}ToBackslashes
  Pop $R5
  Push $R6
  Call ${UN}ToBackslashes
  Pop $R6
  Push $R5
  Call ${UN}IsAbsoluteDirectory
  Pop $0
  ${If} $0 = 0
    StrCpy $0 "install absolutePath"
    Goto done
  ${EndIf}
  Push $R5
  Call ${UN}IsUsableDirectory
  Pop $0
  ${If} $0 <> 1
    StrCpy $0 "install changed"
    Goto done
  ${EndIf}
  StrCpy $0 ""
  ${If} $R7 <> 1
    Goto done
  ${EndIf}
  Push $R6
  Call ${UN}IsAbsoluteDirectory
  Pop $0
  ${If} $0 = 0
    StrCpy $0 "resource absolutePath"
    Goto done
  ${EndIf}
  Push $R6
  Call ${UN}IsRootDirectory
  Pop $0
  ${If} $0 = 1
    StrCpy $0 "resource driveRoot"
    Goto done
  ${EndIf}
  Push $R5
  Call ${UN}ComparisonForm
  Pop $1
  Push $R6
  Call ${UN}ComparisonForm
  Pop $2
  ; Without regard to case (an ordinal comparison, as the file system makes it).
  StrLen $0 $1
  System::Call 'kernel32::CompareStringOrdinal(w r1, i r0, w r2, i r0, i 1) i .r0'
  ${If} $0 = 2
    StrLen $0 $1
    StrCpy $0 $2 1 $0
    ${If} $0 == ""
    ${OrIf} $0 == "\"
      StrCpy $0 "resource insideInstall"
      Goto done
    ${EndIf}
  ${EndIf}
  Push $R6
  Call ${UN}IsUsableDirectory
  Pop $0
  ${If} $0 <> 1
    StrCpy $0 "resource changed"
    Goto done
  ${EndIf}
  ClearErrors
  CreateDirectory $R6
  ${IfNot} ${FileExists} "$R6\*.*"
    StrCpy $0 "resource notWritable"
    Goto done
  ${EndIf}
  System::Call 'kernel32::GetCurrentProcessId() i .r1'
  StrCpy $1 "$R6\.corvane-write-test-$1"
  ClearErrors
  FileOpen $2 $1 w
  ${If} ${Errors}
    StrCpy $0 "resource notWritable"
    Goto done
  ${EndIf}
  FileWrite $2 "Corvane Launcher"
  FileClose $2
  ${If} ${Errors}
    StrCpy $0 "resource notWritable"
    Goto done
  ${EndIf}
  Delete $1
  StrCpy $0 ""
done:
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
