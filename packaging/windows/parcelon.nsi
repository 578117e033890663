; SPDX-License-Identifier: GPL-3.0-or-later
; Copyright 2026 The Parcelon developers

; The Windows installer, for every user: the zip's files in Program Files, a
; Start menu entry, the shell registration (parcelon.exe /adminoption) and an
; uninstaller that takes all of them away again. scripts/package-windows.sh
; builds it:
;   makensis -DVERSION=0.1.0 -DSTAGE=<the zip's folder> -DOUTFILE=<setup.exe> parcelon.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Parcelon"
!define FILE_EXTS_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.001"

Name "Parcelon"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Parcelon"
RequestExecutionLevel admin
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Parcelon"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Parcelon installer"
VIAddVersionKey "LegalCopyright" "Copyright (C) 2026 The Parcelon developers"

; Parcelon's licence before anything is installed. The GPL asks for no
; acceptance to use the program, so the page goes on with Next.
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Parcelon is free software: this licence lets you copy, change and share it. The licences of the parts that come with it are in the licenses folder."
!insertmacro MUI_PAGE_LICENSE "${STAGE}/licenses/GPL-3.0.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Parcelon"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}/parcelon.exe"
  File "${STAGE}/parcelon-cli.exe"
  File "${STAGE}/Qt6Core.dll"
  File "${STAGE}/Qt6Gui.dll"
  File "${STAGE}/Qt6Widgets.dll"
  File "${STAGE}/libstdc++-6.dll"
  File "${STAGE}/libgcc_s_seh-1.dll"
  File "${STAGE}/libwinpthread-1.dll"
  SetOutPath "$INSTDIR\platforms"
  File "${STAGE}/platforms/qwindows.dll"
  SetOutPath "$INSTDIR\styles"
  File "${STAGE}/styles/qwindowsvistastyle.dll"
  SetOutPath "$INSTDIR\licenses"
  File /r "${STAGE}/licenses/*"
  SetOutPath "$INSTDIR"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Parcelon.lnk" "$INSTDIR\parcelon.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Parcelon"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\parcelon.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; The context-menu entry and the .001 type, written by the program itself.
  ; On failure it has shown its reason in a box.
  ExecWait '"$INSTDIR\parcelon.exe" /adminoption' $0
  StrCmp $0 0 +2
    DetailPrint "The shell registration failed (status $0)."
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  ; The registration's keys are the program's own; of the shared keys only its
  ; own values go, and ".001" loses its default only while that is ours.
  DeleteRegKey HKCR "*\shell\VormelParcelon"
  DeleteRegKey HKCR "VormelParcelon.001"
  ReadRegStr $0 HKCR ".001" ""
  StrCmp $0 "VormelParcelon.001" 0 +2
    DeleteRegValue HKCR ".001" ""
  DeleteRegKey /ifempty HKCR ".001"
  ReadRegStr $0 HKCU "${FILE_EXTS_KEY}" "Progid"
  StrCmp $0 "VormelParcelon.001" 0 +2
    DeleteRegValue HKCU "${FILE_EXTS_KEY}" "Progid"
  DeleteRegKey /ifempty HKCU "${FILE_EXTS_KEY}"
  DeleteRegKey HKLM "Software\Clients\Media\VormelParcelon"
  DeleteRegValue HKLM "SOFTWARE\RegisteredApplications" "VormelParcelon"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  Delete "$SMPROGRAMS\Parcelon.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$INSTDIR\platforms\qwindows.dll"
  Delete "$INSTDIR\styles\qwindowsvistastyle.dll"
  RMDir "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\licenses"
  RMDir "$INSTDIR\styles"
  Delete "$INSTDIR\parcelon.exe"
  Delete "$INSTDIR\parcelon-cli.exe"
  Delete "$INSTDIR\Qt6Core.dll"
  Delete "$INSTDIR\Qt6Gui.dll"
  Delete "$INSTDIR\Qt6Widgets.dll"
  Delete "$INSTDIR\libstdc++-6.dll"
  Delete "$INSTDIR\libgcc_s_seh-1.dll"
  Delete "$INSTDIR\libwinpthread-1.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
