; The installation core's variables (include/core.nsh).
Var ResourceDir
Var DesktopShortcut
Var RegistryRoot ; "HKLM" or "HKCU": where the Apps & features entry went
Var DeleteAppData
Var MovedFrom ; the directory an update moves the installation away from, or ""
Var MovedFromRoot ; the registry root that recorded it
Var CreatedInstall ; the outermost folder this run created for the installation directory, or ""
Var CreatedData ; the same for the data directory
Var Installed ; 1 once the new version is in place and recorded
Var Legacy ; 1 when the registry records $INSTDIR as this product's installation
!ifdef TEST_HOOKS
  Var TestHook ; HARROW_NSIS_END_AFTER: "<phase>:<n>" (see the plug-in) or "stop:settled"
  !define HOOK $TestHook
!else
  !define HOOK ""
!endif
