; Tarnwave's setup for Windows, made by NSIS (scripts/package.sh runs
; makensis with DEFINES, the build's VERSION and PUBLISHER; STAGE, the
; installed files; LICENCES, the licence page's text; ICON and OUTFILE defined). It installs for the user who runs it, with no
; administrator's rights: the programs under %LOCALAPPDATA%\Programs\Tarnwave,
; a Start-menu entry that starts the window paced by the display, and an
; uninstaller in Apps and Features. Making Tarnwave the screen saver is a
; choice: the box starts as the setting is (ticked too by /SAVER on a silent
; install's command line); so is putting the folder on the user's PATH, for
; tarnwave-render (/PATH), which the uninstaller undoes; the uninstaller clears a setting that names
; Tarnwave.scr, however it was made, putting back the one chosen before. /S installs and
; uninstalls silently; a second install over the first upgrades it in place.
; uninstall.exe is the setup itself, which runs the uninstaller and waits for
; it; uninstalling removes the settings under HKCU\Software\Tarnwave too.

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
!define ENVIRONMENT_KEY "Environment"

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
; Cancel asks before it leaves a setup or an uninstall half done.
!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\Tarnwave.exe"
!define MUI_FINISHPAGE_RUN_PARAMETERS "--fps display"
!define MUI_FINISHPAGE_RUN_TEXT "Start Tarnwave"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED

!insertmacro MUI_PAGE_LICENSE "${LICENCES}"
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
  ; uninstall.exe is this setup, which runs the uninstaller and waits for it.
  CopyFiles /SILENT "$EXEPATH" "$INSTDIR\uninstall.exe"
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

; Whether the screen saver setting names the installed Tarnwave.scr ($R0 1
; or 0), however it came to: this setup writes the short path, Install on the
; .scr's menu and the Screen Saver settings write theirs, in any letters' case.
!macro SaverFunctions un
Function ${un}NamesOurSaver
  StrCpy $R0 0
  ReadRegStr $R1 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ; NSIS compares without case. GetFullPathName gives nothing for a file not
  ; there, so two empty answers are no match.
  ${If} $R1 == "$INSTDIR\Tarnwave.scr"
    StrCpy $R0 1
  ${ElseIf} $R1 != ""
    GetFullPathName $R2 "$R1"
    GetFullPathName $R3 "$INSTDIR\Tarnwave.scr"
    ${If} $R2 != ""
    ${AndIf} $R2 == $R3
      StrCpy $R0 1
    ${EndIf}
    ; Either may be a short name: compared as the disk names the file.
    GetFullPathName /SHORT $R2 "$R1"
    GetFullPathName /SHORT $R3 "$INSTDIR\Tarnwave.scr"
    ${If} $R2 != ""
    ${AndIf} $R2 == $R3
      StrCpy $R0 1
    ${EndIf}
  ${EndIf}
FunctionEnd

; The screen saver kept from before Tarnwave was made it, or none (and none
; active) when nothing was kept, so the setting never names a file not there.
Function ${un}PutBackSaver
  ClearErrors
  ReadRegStr $R1 HKCU "${SETUP_KEY}" "PreviousSaver"
  ${If} ${Errors}
  ${OrIf} $R1 == ""
    System::Call "user32::SystemParametersInfoW(i 17, i 0, p 0, i 3)"
    DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "0"
  ${Else}
    ReadRegStr $R2 HKCU "${SETUP_KEY}" "PreviousSaverActive"
    ${If} $R2 == ""
      System::Call "user32::SystemParametersInfoW(i 17, i 1, p 0, i 3)"
      DeleteRegValue HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
    ${Else}
      System::Call "user32::SystemParametersInfoW(i 17, i $R2, p 0, i 3)"
      WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "$R2"
    ${EndIf}
    WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$R1"
  ${EndIf}
  DeleteRegValue HKCU "${SETUP_KEY}" "PreviousSaver"
  DeleteRegValue HKCU "${SETUP_KEY}" "PreviousSaverActive"
FunctionEnd
!macroend
!insertmacro SaverFunctions ""
!insertmacro SaverFunctions "un."

; As "Install" on a .scr does for the user: the screen saver setting names
; it (by its short path, as the system's own dialog writes it), and the one
; chosen before is kept to be put back.
Section /o "Make Tarnwave the screen saver" SectionSaver
  Call NamesOurSaver
  ${If} $R0 == 0
    ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    WriteRegStr HKCU "${SETUP_KEY}" "PreviousSaver" "$0"
    ReadRegStr $0 HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
    WriteRegStr HKCU "${SETUP_KEY}" "PreviousSaverActive" "$0"
  ${EndIf}
  GetFullPathName /SHORT $1 "$INSTDIR\Tarnwave.scr"
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$1"
  WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "1"
  ; SPI_SETSCREENSAVEACTIVE, written and announced.
  System::Call "user32::SystemParametersInfoW(i 17, i 1, p 0, i 3)"
SectionEnd

; The box starts as the setting is, so unticking it while Tarnwave is the
; screen saver means it should no longer be.
Section "-Saver unticked"
  ${IfNot} ${SectionIsSelected} ${SectionSaver}
    Call NamesOurSaver
    ${If} $R0 == 1
      Call PutBackSaver
    ${EndIf}
  ${EndIf}
SectionEnd

; The user's Path ($R0) with every entry naming the install folder, with or
; without a closing backslash, left out; in $R2. NSIS compares without case.
!macro PathFunctions un
Function ${un}PathWithoutUs
  StrCpy $R2 ""
  StrCpy $R3 $R0
  ${DoWhile} $R3 != ""
    StrCpy $R4 0
    ${Do}
      StrCpy $R5 $R3 1 $R4
      ${IfThen} $R5 == ";" ${|} ${ExitDo} ${|}
      ${IfThen} $R5 == "" ${|} ${ExitDo} ${|}
      IntOp $R4 $R4 + 1
    ${Loop}
    StrCpy $R6 $R3 $R4
    IntOp $R4 $R4 + 1
    StrCpy $R3 $R3 "" $R4
    ${If} $R6 != ""
    ${AndIf} $R6 != "$INSTDIR"
    ${AndIf} $R6 != "$INSTDIR\"
      ${If} $R2 == ""
        StrCpy $R2 $R6
      ${Else}
        StrCpy $R2 "$R2;$R6"
      ${EndIf}
    ${EndIf}
  ${Loop}
FunctionEnd

Function ${un}TakeOffPath
  ClearErrors
  ReadRegStr $R0 HKCU "${ENVIRONMENT_KEY}" "Path"
  ${IfNot} ${Errors}
    Call ${un}PathWithoutUs
    ${If} $R2 != $R0
      ${If} $R2 == ""
        DeleteRegValue HKCU "${ENVIRONMENT_KEY}" "Path"
      ${Else}
        WriteRegExpandStr HKCU "${ENVIRONMENT_KEY}" "Path" "$R2"
      ${EndIf}
      SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=1000
    ${EndIf}
  ${EndIf}
FunctionEnd
!macroend
!insertmacro PathFunctions ""
!insertmacro PathFunctions "un."

; So that tarnwave-render, typed in a command prompt or PowerShell, is found.
Section /o "Put the folder on your PATH, for tarnwave-render" SectionPath
  ReadRegStr $R0 HKCU "${ENVIRONMENT_KEY}" "Path"
  Call PathWithoutUs
  ${If} $R2 == ""
    WriteRegExpandStr HKCU "${ENVIRONMENT_KEY}" "Path" "$INSTDIR"
  ${Else}
    WriteRegExpandStr HKCU "${ENVIRONMENT_KEY}" "Path" "$R2;$INSTDIR"
  ${EndIf}
  ; Programs started after it (a new command prompt) read the change.
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=1000
SectionEnd

; As the saver's box, the Path's starts as it is, and unticked undoes it.
Section "-Path unticked"
  ${IfNot} ${SectionIsSelected} ${SectionPath}
    Call TakeOffPath
  ${EndIf}
SectionEnd

; Run as uninstall.exe: NSIS's way of waiting for an uninstaller, by hand.
; The uninstaller is written outside the folder and run with _?=, and waited
; for, so this returns its exit status once it is done. This program's own
; file first steps out of the folder (Windows lets a running program's file
; be moved); where it cannot (Wine), a copy in %TEMP% removes it and the
; folder the moment this program ends.
Function Uninstall
  StrCpy $INSTDIR $EXEDIR
  ; Nothing of ours, the uninstaller's either, works in the folder it removes.
  SetOutPath "$TEMP"
  InitPluginsDir
  WriteUninstaller "$PLUGINSDIR\uninstall.exe"
  System::Call "kernel32::GetTickCount() i .r2"
  ClearErrors
  Rename "$EXEPATH" "$TEMP\Tarnwave-uninstall-$2.exe"
  StrCpy $3 0 ; 1: still in the folder
  ${If} ${Errors}
    StrCpy $3 1
  ${EndIf}
  ${GetParameters} $0
  ExecWait '"$PLUGINSDIR\uninstall.exe" $0 _?=$INSTDIR' $1
  ${If} $1 == 0
  ${AndIf} $3 == 1
    CopyFiles /SILENT "$EXEPATH" "$TEMP\Tarnwave-uninstall-$2.exe"
    System::Call "kernel32::GetCurrentProcessId() i .r4"
    Exec '"$TEMP\Tarnwave-uninstall-$2.exe" /AFTER=$4 /D=$INSTDIR'
  ${EndIf}
  SetErrorLevel $1
  Quit
FunctionEnd

; The copy's part: once uninstall.exe has ended, it and its folder go.
Function RemoveWhenEnded
  System::Call "kernel32::OpenProcess(i 0x100000, i 0, i $1) p .r2"
  ${If} $2 <> 0
    System::Call "kernel32::WaitForSingleObject(p r2, i 30000)"
    System::Call "kernel32::CloseHandle(p r2)"
  ${EndIf}
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Quit
FunctionEnd

Function .onInit
  ${If} $EXEFILE == "uninstall.exe"
    Call Uninstall
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AFTER=" $1
  ${IfNot} ${Errors}
    Call RemoveWhenEnded
  ${EndIf}
  Call NamesOurSaver
  ${If} $R0 == 1
    SectionSetFlags ${SectionSaver} ${SF_SELECTED}
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/SAVER" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SectionSaver} ${SF_SELECTED}
  ${EndIf}
  ReadRegStr $R0 HKCU "${ENVIRONMENT_KEY}" "Path"
  Call PathWithoutUs
  ${If} $R2 != $R0
    SectionSetFlags ${SectionPath} ${SF_SELECTED}
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/PATH" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SectionPath} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ; Before the files go: a setting naming Tarnwave.scr, however it was made,
  ; gives way to the one kept from before, or to none.
  Call un.NamesOurSaver
  ${If} $R0 == 1
    Call un.PutBackSaver
  ${EndIf}

  ; The folder off the user's Path, whoever put it there.
  Call un.TakeOffPath

  !insertmacro Files Delete
  Delete "$INSTDIR\uninstall.exe"
  Delete "$SMPROGRAMS\Tarnwave.lnk"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The setup's and the screen saver's settings with the rest, as the README says.
  DeleteRegKey HKCU "Software\Tarnwave"
SectionEnd
