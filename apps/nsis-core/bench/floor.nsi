; The decompression floor for the setup's benchmark: the same files, packed the same way (per-file
; LZMA), unpacked by one NSIS program with nothing else to do.
Target amd64-unicode
SetCompressor lzma
RequestExecutionLevel user
SilentInstall silent
OutFile "${OUTFILE}"
InstallDir "$TEMP\floor"
Section
  SetOutPath $INSTDIR
  File /r "${APP_DIR}/*"
SectionEnd
