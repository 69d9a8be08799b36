; Tarnwave's setup for Windows, made by NSIS (scripts/package.sh runs
; makensis with DEFINES, the build's VERSION and PUBLISHER; STAGE, the
; installed files; ICON and OUTFILE defined). It installs for the user who runs it, with no
; administrator's rights: the programs under %LOCALAPPDATA%\Programs\Tarnwave,
; a Start-menu entry that starts the window paced by the display, and an
; uninstaller in Apps and Features. Making Tarnwave the screen saver is a
; choice, off unless ticked (or /SAVER on a silent install's command line);
; the uninstaller puts back the screen saver chosen before. /S installs and
; uninstalls silently; a second install over the first upgrades it in place.

!include "${DEFINES}"

Unicode true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnwave"
!define SETUP_KEY "Software\Tarnwave\Setup"
!define DESKTOP_KEY "Control Panel\Desktop"

Name "Tarnwave"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tarnwave"
InstallDirRegKey HKCU "${SETUP_KEY}" "InstallDir"
BrandingText "Tarnwave ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "Tarnwave"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "Tarnwave setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "MIT licence"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\Tarnwave.exe"
!define MUI_FINISHPAGE_RUN_PARAMETERS "--fps display"
!define MUI_FINISHPAGE_RUN_TEXT "Start Tarnwave"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED

!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; What is installed, each by name, so that the uninstaller removes these and
; nothing else of the folder.
!macro Files verb
  ${verb} "$INSTDIR\Tarnwave.exe"
  ${verb} "$INSTDIR\Tarnwave.scr"
  ${verb} "$INSTDIR\tarnwave-render.exe"
  ${verb} "$INSTDIR\README.txt"
  ${verb} "$INSTDIR\LICENSE.txt"
  ${verb} "$INSTDIR\LICENSE-giflib.txt"
!macroend

Section "Tarnwave" SectionProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${STAGE}\Tarnwave.exe"
  File "${STAGE}\Tarnwave.scr"
  File "${STAGE}\tarnwave-render.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\LICENSE-giflib.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Tarnwave.lnk" "$INSTDIR\Tarnwave.exe" "--fps display" "$INSTDIR\Tarnwave.exe" 0 \
    SW_SHOWNORMAL "" "An animated palette plasma"

  WriteRegStr HKCU "${SETUP_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tarnwave"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tarnwave.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; As "Install" on a .scr does for the user: the screen saver setting names
; it (by its short path, as the system's own dialog writes it), and the one
; chosen before is kept to be put back.
Section /o "Make Tarnwave the screen saver" SectionSaver
  GetFullPathName /SHORT $1 "$INSTDIR\Tarnwave.scr"
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $0 != $1
    ClearErrors
    ReadRegStr $2 HKCU "${SETUP_KEY}" "PreviousSaver"
    ${If} ${Errors} ; not over an earlier install's own choice
      WriteRegStr HKCU "${SETUP_KEY}" "PreviousSaver" "$0"
      ReadRegStr $2 HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
      WriteRegStr HKCU "${SETUP_KEY}" "PreviousSaverActive" "$2"
    ${EndIf}
  ${EndIf}
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$1"
  WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "1"
  ; SPI_SETSCREENSAVEACTIVE, written and announced.
  System::Call "user32::SystemParametersInfoW(i 17, i 1, p 0, i 3)"
SectionEnd

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/SAVER" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SectionSaver} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ; The screen saver chosen before, if Tarnwave is still the one chosen.
  GetFullPathName /SHORT $1 "$INSTDIR\Tarnwave.scr"
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ClearErrors
  ReadRegStr $2 HKCU "${SETUP_KEY}" "PreviousSaver"
  ${IfNot} ${Errors}
  ${AndIf} $0 == $1
    ${If} $2 == ""
      DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    ${Else}
      WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$2"
    ${EndIf}
    ReadRegStr $3 HKCU "${SETUP_KEY}" "PreviousSaverActive"
    ${If} $3 == ""
      DeleteRegValue HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
    ${Else}
      WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "$3"
    ${EndIf}
    System::Call "user32::SystemParametersInfoW(i 17, i $3, p 0, i 3)"
  ${EndIf}

  !insertmacro Files Delete
  Delete "$INSTDIR\uninstall.exe"
  Delete "$SMPROGRAMS\Tarnwave.lnk"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${SETUP_KEY}"
  ; The screen saver's own settings, if any, are the user's.
  DeleteRegKey /ifempty HKCU "Software\Tarnwave"
SectionEnd
