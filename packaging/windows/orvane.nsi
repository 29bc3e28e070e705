; Orvane's setup program for Windows: one 32-bit installer for both
; bitnesses. On 64-bit Windows it installs the 64-bit tree in Program Files
; and the 32-bit tree in Program Files (x86), each registered by the regsvr32
; of its own bitness (System32's, SysWOW64's); on 32-bit Windows the 32-bit
; tree in Program Files. A failed registration fails the install and takes
; back what it did. An installed Orvane of any version is removed by its own
; uninstaller first (upgrade in place). /S installs silently; the exit code
; is 0 when installed, 2 when refused or failed.
;
; makensis defines (setup_program.py gives them):
;   VERSION   the version, "1.0.0"
;   PAYLOAD   the generated file of install and remove steps of both trees
;   ICON      the icon of the setup program, its uninstaller and their entry
;   OUTFILE   the setup program to write

Unicode true
!include LogicLib.nsh
!include x64.nsh
!include WinVer.nsh
!include FileFunc.nsh
!include MUI2.nsh

!define PRODUCT "Orvane"
!define PUBLISHER "The Orvane developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvane"
!define UNINSTALLER "uninstall.exe"
; The exit code of a refused or failed install (or uninstall): NSIS's own
; for a run its script aborted.
!define EXIT_FAILED 2

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEPAGE_TEXT "This installs the Orvane DirectShow filter, which runs FreeFrame 1.0 video effects in any DirectShow graph, for 32-bit and 64-bit programs, with orvane.exe, the shipped effects and the header for host applications.$\r$\n$\r$\nClick Install to continue."
!define MUI_PAGE_CUSTOMFUNCTION_SHOW ShowInstallButton
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The folders of the two trees; Folder64 is empty on 32-bit Windows.
Var Folder32
Var Folder64

!include "${PAYLOAD}"

; Chooses the folders and the registry view of this system.
!macro ChooseFolders
  ${If} ${RunningX64}
    SetRegView 64
    StrCpy $Folder32 "$PROGRAMFILES32\${PRODUCT}"
    StrCpy $Folder64 "$PROGRAMFILES64\${PRODUCT}"
  ${Else}
    StrCpy $Folder32 "$PROGRAMFILES\${PRODUCT}"
    StrCpy $Folder64 ""
  ${EndIf}
!macroend

; Runs the regsvr32 of one bitness on a module. ACTION is "" to register,
; "/u " to unregister; RESULT receives regsvr32's exit code (0: done, 3: the
; module did not load, 4: the export is missing, 5: the call failed).
!macro Regsvr32 BITS ACTION MODULE RESULT
  !if ${BITS} == 64
    ${DisableX64FSRedirection}
    ExecWait '"$WINDIR\System32\regsvr32.exe" /s ${ACTION}"${MODULE}"' ${RESULT}
    ${EnableX64FSRedirection}
  !else
    ${If} ${RunningX64}
      ExecWait '"$WINDIR\SysWOW64\regsvr32.exe" /s ${ACTION}"${MODULE}"' ${RESULT}
    ${Else}
      ExecWait '"$SYSDIR\regsvr32.exe" /s ${ACTION}"${MODULE}"' ${RESULT}
    ${EndIf}
  !endif
!macroend

Function .onInit
  ; The modules need Windows 7's system DLLs.
  ${IfNot} ${AtLeastWin7}
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} ${VERSION} needs Windows 7 or later; this system is older. Nothing was installed." /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Quit
  ${EndIf}
  !insertmacro ChooseFolders
  StrCpy $INSTDIR $Folder64
  ${If} $INSTDIR == ""
    StrCpy $INSTDIR $Folder32
  ${EndIf}
FunctionEnd

Function ShowInstallButton
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:$(^InstallBtn)"
FunctionEnd

; Removes an installed Orvane, whatever its version, with its own
; uninstaller, run in place (_?=) so this waits for it.
Function RemoveInstalled
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
  ${OrIfNot} ${FileExists} "$0\${UNINSTALLER}"
    Return
  ${EndIf}
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  DetailPrint "Removing the installed ${PRODUCT} $1"
  ClearErrors
  ExecWait '"$0\${UNINSTALLER}" /S _?=$0' $2
  ${If} ${Errors}
  ${OrIf} $2 != 0
    MessageBox MB_OK|MB_ICONSTOP "The installed ${PRODUCT} $1 could not be removed (its uninstaller, $0\${UNINSTALLER}, ended with $2). Nothing was installed." /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Abort
  ${EndIf}
  ; Run in place, the uninstaller cannot delete itself.
  Delete "$0\${UNINSTALLER}"
  RMDir "$0"
FunctionEnd

; Registers one tree's module; on failure takes back everything this setup
; did and aborts with a message that names the module and the cause.
!macro RegisterOrRollBack BITS FOLDER
  DetailPrint "Registering ${FOLDER}\Orvane.ax"
  ClearErrors
  !insertmacro Regsvr32 ${BITS} "" "${FOLDER}\Orvane.ax" $0
  ${If} ${Errors}
    StrCpy $1 "regsvr32 could not be started"
  ${ElseIf} $0 == 3
    StrCpy $1 "the module does not load on this system"
  ${ElseIf} $0 == 4
    StrCpy $1 "the module has no DllRegisterServer"
  ${ElseIf} $0 != 0
    StrCpy $1 "its registration failed, regsvr32 exit code $0"
  ${EndIf}
  ${If} ${Errors}
  ${OrIf} $0 != 0
    Call RollBack
    MessageBox MB_OK|MB_ICONSTOP "The ${BITS}-bit ${PRODUCT} filter could not be registered: $1 (${FOLDER}\Orvane.ax). ${PRODUCT} is not installed: setup has removed what it installed." /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Abort
  ${EndIf}
!macroend

Function RollBack
  ; A folder that is the current one cannot be removed.
  SetOutPath "$TEMP"
  ${If} $Folder64 != ""
    !insertmacro Regsvr32 64 "/u " "$Folder64\Orvane.ax" $0
    !insertmacro RemoveFiles64
  ${EndIf}
  !insertmacro Regsvr32 32 "/u " "$Folder32\Orvane.ax" $0
  !insertmacro RemoveFiles32
FunctionEnd

Section "Install"
  Call RemoveInstalled
  ${If} $Folder64 != ""
    !insertmacro InstallFiles64
  ${EndIf}
  !insertmacro InstallFiles32
  ${If} $Folder64 != ""
    !insertmacro RegisterOrRollBack 64 "$Folder64"
  ${EndIf}
  !insertmacro RegisterOrRollBack 32 "$Folder32"

  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  ${GetSize} "$Folder32" "/S=0K" $0 $1 $2
  ${If} $Folder64 != ""
    ${GetSize} "$Folder64" "/S=0K" $1 $2 $3
    IntOp $0 $0 + $1
  ${EndIf}
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${UNINSTALLER},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  !insertmacro ChooseFolders
  ; Started from its entry, the uninstaller runs as a copy in a folder of
  ; its own in TEMP, which NSIS deletes at the next restart before the copy
  ; in it, and so never; asked again after, it goes too.
  ${If} $EXEDIR != $INSTDIR
    RMDir /REBOOTOK "$EXEDIR"
  ${EndIf}
FunctionEnd

; Unregisters one tree's module, when it is there; a failure stops the
; uninstall with every file in place, so it can be run again.
!macro UnregisterOrStop BITS FOLDER
  ${If} ${FileExists} "${FOLDER}\Orvane.ax"
    DetailPrint "Unregistering ${FOLDER}\Orvane.ax"
    ClearErrors
    !insertmacro Regsvr32 ${BITS} "/u " "${FOLDER}\Orvane.ax" $0
    ${If} ${Errors}
    ${OrIf} $0 != 0
      MessageBox MB_OK|MB_ICONSTOP "The ${BITS}-bit ${PRODUCT} filter could not be unregistered (regsvr32 exit code $0, ${FOLDER}\Orvane.ax). Nothing was removed." /SD IDOK
      SetErrorLevel ${EXIT_FAILED}
      Abort
    ${EndIf}
  ${EndIf}
!macroend

Section "Uninstall"
  ; A folder that is the current one (the starter's, inherited) cannot be removed.
  SetOutPath "$TEMP"
  ${If} $Folder64 != ""
    !insertmacro UnregisterOrStop 64 "$Folder64"
  ${EndIf}
  !insertmacro UnregisterOrStop 32 "$Folder32"
  ${If} $Folder64 != ""
    !insertmacro RemoveFiles64
  ${EndIf}
  !insertmacro RemoveFiles32
  ; The user's remembered plug-in path (win.ini, [Orvane]) is theirs: kept.
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
SectionEnd
