; The bench's peer: the same product folder as an NSIS installer, with an
; uninstaller, an uninstall entry and a Start-menu shortcut, as ours makes.
;   makensis -DCOMPRESSOR="/SOLID lzma" -DFILE_LIST=files.nsh -DOUT_FILE=setup.exe product.nsi
; FILE_LIST holds SetOutPath and File lines for the product folder's
; contents, below $INSTDIR (bench/setup_vs_makensis.py writes it).
!ifndef COMPRESSOR
  !define COMPRESSOR zlib
!endif
!ifndef FILE_LIST
  !error "FILE_LIST: the include with the product's files"
!endif
!ifndef OUT_FILE
  !error "OUT_FILE: the installer to write"
!endif

Unicode true
Target amd64-unicode
SetCompressor ${COMPRESSOR}
Name "Kelvo"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64"
RequestExecutionLevel admin
; Our keys live in the 32-bit view; so do these.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvo"

Section "Kelvo"
  SetShellVarContext all
  !include "${FILE_LIST}"
  WriteUninstaller "$INSTDIR\Obelin\Uninstall.exe"
  SetRegView 32
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Kelvo"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "1.0.0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Kelvo"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR\Obelin"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Obelin\Tarnix.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Obelin\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Obelin\Uninstall.exe" /S'
  CreateDirectory "$SMPROGRAMS\Kelvo"
  CreateShortcut "$SMPROGRAMS\Kelvo\Kelvo.lnk" "$INSTDIR\Obelin\Tarnix.exe"
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Kelvo\Kelvo.lnk"
  RMDir "$SMPROGRAMS\Kelvo"
  SetRegView 32
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  RMDir /r "$INSTDIR"
SectionEnd
