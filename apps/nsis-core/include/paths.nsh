; Directory values from the command line. NSIS drops characters it considers invalid in paths
; ("/" among them: SetOutPath "C:/a/b" becomes "C:ab") and a silent File then fails without a word,
; so a directory NSIS would mangle is refused here instead of installing somewhere else.

!macro HARROW_PATH_FUNCTIONS UN
; Stack: a directory. Pushes 1 when it is an absolute path in backslash form, else 0.
Function ${UN}IsUsableDirectory
  Exch $0
  Push $1
  Push $2
  StrCpy $2 0
  StrCpy $1 $0 2 1
  StrCmp $1 ":\" scan
  StrCpy $1 $0 2
  StrCmp $1 "\\" scan refuse
scan:
  StrCpy $1 $0 1 $2
  StrCmp $1 "" accept
  StrCmp $1 "/" refuse
  IntOp $2 $2 + 1
  Goto scan
accept:
  StrCpy $0 1
  Goto done
refuse:
  StrCpy $0 0
done:
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
