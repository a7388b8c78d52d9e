; One setup or uninstaller of the product at a time: two of them would race on the same directory,
; registry keys and shortcut. The first one holds a named mutex until it ends (the system closes
; the handle with the process, also when it is killed); a second one finds it and ends at once
; with EXIT_ALREADY_RUNNING, changing nothing and waiting for nothing. The name is global, so that
; a deployment running as SYSTEM and a user's double-click in another session see each other.
; Cores started by a setup or an uninstaller run under its mutex and do not take it themselves.

!define SINGLE_INSTANCE_MUTEX "Global\HarrowLauncherSetup"

!macro HARROW_SINGLE_INSTANCE_FUNCTIONS UN
; Pushes 1 when this program is the only setup or uninstaller of the product running, else 0.
Function ${UN}ClaimSingleInstance
  Push $0
  Push $1
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "${SINGLE_INSTANCE_MUTEX}") p .r0 ?e'
  Pop $1
  ; ERROR_ALREADY_EXISTS; or ERROR_ACCESS_DENIED, when another account (SYSTEM) made the mutex.
  ${If} $0 P= 0
  ${OrIf} $1 = 183
    StrCpy $0 0
  ${Else}
    StrCpy $0 1 ; the handle stays open for the rest of the run
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd
!macroend
