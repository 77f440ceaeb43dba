; Velmor's Windows installer, built by makensis (Debian's nsis) from a staged folder:
;   makensis -DVERSION=x.y.z -DSOURCE=<folder with Velmor.vst3, LICENSE.txt, THIRD-PARTY.txt>
;            -DOUTFILE=<installer.exe> velmor.nsi
; Velmor.vst3 goes into the common VST3 folder, the licence files and the uninstaller into
; Program Files\Velmor, registered in Add/Remove Programs. /S runs it silently. It is a
; 64-bit installer for a 64-bit plug-in: registry view and file system without WOW64
; redirection.

; A native 64-bit installer: Wine and Windows run it without WOW64.
Target amd64-unicode
!include "LogicLib.nsh"
!include "x64.nsh"

!ifndef VERSION | SOURCE | OUTFILE
  !error "define VERSION, SOURCE and OUTFILE"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmor"

Name "Velmor ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Velmor"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ManifestDPIAware true
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Velmor"
VIAddVersionKey "CompanyName" "Sandovirelle"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Velmor installer"
VIAddVersionKey "LegalCopyright" "GPL-3.0-or-later"

LicenseData "${SOURCE}/LICENSE.txt"
Page license
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!macro Use64BitViews
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "Velmor needs 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  ${DisableX64FSRedirection}
!macroend

Function .onInit
  !insertmacro Use64BitViews
  StrCpy $INSTDIR "$PROGRAMFILES64\Velmor"
FunctionEnd

Function un.onInit
  !insertmacro Use64BitViews
FunctionEnd

Section "Velmor"
  ; A previous copy goes first, so no file of an older version stays in the bundle.
  RMDir /r "$COMMONFILES64\VST3\Velmor.vst3"
  SetOutPath "$COMMONFILES64\VST3"
  File /r "${SOURCE}/Velmor.vst3"

  SetOutPath "$INSTDIR"
  File "${SOURCE}/LICENSE.txt"
  File "${SOURCE}/THIRD-PARTY.txt"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Velmor ${VERSION} (VST3)"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Sandovirelle"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "https://sandovirelle.com"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  RMDir /r "$COMMONFILES64\VST3\Velmor.vst3"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; The plug-in's own settings file for this user goes too; saved presets (Documents) stay.
  SetShellVarContext current
  Delete "$APPDATA\Sandovirelle\Velmor.settings"
  RMDir "$APPDATA\Sandovirelle"
SectionEnd
