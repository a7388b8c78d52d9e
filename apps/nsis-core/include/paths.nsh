; Directory values from the command line and the registry. NSIS drops characters it considers
; invalid in paths ("/" among them: SetOutPath "C:/a/b" becomes "C:ab"; ":" anywhere but the drive
; prefix), Windows drops a trailing dot or space from a path component, and a silent File then
; fails without a word or writes somewhere else. So a directory either of them would change is
; refused here, and the rest is resolved as Windows resolves it (GetFullPathNameW: "." and "..")
; before it is used or recorded.

!macro HARROW_PATH_FUNCTIONS UN
; Stack: a directory. Pushes 1 when it is an absolute path in backslash form that neither NSIS nor
; Windows would change; 0 when it is missing, relative or has a "/"; 2 when it has a ":" anywhere
; but the drive prefix (or the "\\?\" prefix's drive), or a component that ends in a space or a dot
; ("." and ".." excepted outside "\\?\" paths: they are resolved).
Function ${UN}IsUsableDirectory
  Exch $0
  Push $1 ; a character
  Push $2 ; its index
  Push $3 ; where the current component starts
  Push $4 ; the index at which a ":" is allowed
  Push $5 ; 1 in a "\\?\" path
  Push $6
  StrCpy $5 0
  StrCpy $4 1
  StrCpy $1 $0 2 1
  StrCmp $1 ":\" check
  StrCpy $1 $0 4
  StrCmp $1 "\\?\" 0 +4
    StrCpy $5 1
    StrCpy $4 5
    Goto check
  StrCpy $1 $0 2
  StrCmp $1 "\\" check refuse
check:
  StrCpy $2 0
  StrCpy $3 0
scan:
  StrCpy $1 $0 1 $2
  StrCmp $1 "/" refuse
  StrCmp $1 ":" 0 +2
    IntCmp $2 $4 0 changed changed
  StrCmp $1 "\" component
  StrCmp $1 "" component
  IntOp $2 $2 + 1
  Goto scan
component:
  ; The component between $3 and $2.
  IntOp $6 $2 - $3
  IntCmp $6 0 next_component
  StrCpy $6 $0 $6 $3
  ${If} $5 = 0
    StrCmp $6 "." next_component
    StrCmp $6 ".." next_component
  ${EndIf}
  StrCpy $6 $6 1 -1
  StrCmp $6 " " changed
  StrCmp $6 "." changed
next_component:
  StrCmp $1 "" accept
  IntOp $2 $2 + 1
  StrCpy $3 $2
  Goto scan
accept:
  StrCpy $0 1
  Goto done
changed:
  StrCpy $0 2
  Goto done
refuse:
  StrCpy $0 0
done:
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend

!macro HARROW_RESOLVE_FUNCTIONS UN
; Stack: a directory. Pushes it as Windows resolves it (GetFullPathNameW: "." and "..", trailing
; dots and spaces, the current drive), without a trailing backslash except after a drive ("C:\");
; empty when it cannot be resolved.
Function ${UN}ResolveDirectory
  Exch $0
  Push $1
  Push $2
  StrCmp $0 "" done
  System::Call 'kernel32::GetFullPathNameW(w r0, i ${NSIS_MAX_STRLEN}, w .r1, p 0) i .r2'
  ${If} $2 = 0
  ${OrIf} $2 >= ${NSIS_MAX_STRLEN}
    StrCpy $0 ""
    Goto done
  ${EndIf}
  StrCpy $0 $1
trim:
  StrCpy $1 $0 1 -1
  StrCmp $1 "\" 0 done
  StrCpy $1 $0 1 -2
  StrCmp $1 ":" done
  StrLen $1 $0
  IntCmp $1 1 done done
  StrCpy $0 $0 -1
  Goto trim
done:
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
