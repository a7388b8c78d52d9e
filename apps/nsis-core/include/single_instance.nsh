; One setup or uninstaller of the product at a time: two of them would race on the same directory,
; registry keys and shortcut. The first one holds the guards until it ends (the system closes the
; handles with the process, also when it is killed); a second one finds them and ends at once
; with EXIT_ALREADY_RUNNING, changing nothing and waiting for nothing. The plug-in names them: the
; user's own (session-local, with the user's SID in it), so that another user's setup does not
; block this user's per-user installation; and, for an elevated or SYSTEM run, the machine's
; global one, which only SYSTEM and the Administrators can open, so that a deployment running as
; SYSTEM and an administrator's setup in another session see each other. A global guard another
; user made first is ignored (and logged), not obeyed. Cores started by a setup or an uninstaller
; take the same guards, so that killing the setup does not free them while its core works.

Var GuardNote ; what the plug-in said about a squatted guard, for the log; "" normally

!macro HARROW_SINGLE_INSTANCE_FUNCTIONS UN
; Pushes 1 when this program is the only setup or uninstaller of the product running, else 0.
Function ${UN}ClaimSingleInstance
  harrow::ClaimGuards
  Exch
  Pop $GuardNote
FunctionEnd
!macroend

; For the programs that keep the guards held for their starter: the result does not matter.
!macro HARROW_HOLD_GUARDS
  harrow::ClaimGuards
  Pop $0
  Pop $0
!macroend
