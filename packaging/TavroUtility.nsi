; Installer of the ZARVIK ZE-FO.R3 Utility: a per-machine install into Program Files.
; Built by scripts/package.sh, which stages the program folder and passes:
;   VERSION    product version, four numbers ("2.5.6.1")
;   STAGE      the staged program folder (TavroUtility.exe, language\utility\*.ini,
;              firmware\, licenses\)
;   FILES      generated include that installs every staged file
;   UNFILES    generated include that removes exactly those files and their folders
;   FILELIST   generated include that writes the names of those files into the list file
;   SHIPPED    generated include: jumps to "shipped" when $R0 names one of those files
;   LANGUAGES  generated include: turns $R1 into the name of a shipped language file, if any
;   KEYACCESS  TavroKeyAccess.exe, which grants the Users group access to the program's key
;   FOLDERACCESS TavroFolderAccess.exe, which protects a program folder outside Program Files
;              and removes an earlier version's files only inside the program folder
;   UPGRADE_CODE the upgrade code of the Windows Installer package ("{...}"): its installation
;              owns the program folder, so the setup program refuses to install beside it
;   OUTFILE    path of the setup program to write
;   ICON       optional: the program's icon, used for the setup and uninstall programs
;   SIGN       optional: the command that signs a program in place (scripts/sign.sh); the
;              setup program and the uninstaller are signed with it as makensis writes them

Unicode true
; The program is x64 only, and so is the setup program: it runs exactly where the program runs.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"

!define PRODUCT_NAME "ZARVIK ZE-FO.R3 Utility"
!define PRODUCT_EXE "TavroUtility.exe"
!define PUBLISHER "Harlun Electronics"
!define UNINST_ID "TavroUtility"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${UNINST_ID}"
; The program reads and writes its language choice here; it never creates the key itself.
!define LANGUAGE_KEY "SOFTWARE\Harlun Electronics\TavroUtility"
!define LANGUAGE_VALUE "Language"
; The named mutex that TavroUtility.exe and tavro-cli.exe hold while they run, in every session
; (serial/RunningProgramMark.cpp).
!define RUNNING_MARK "Global\TavroUtility.Running"
!define COMPANY_KEY "SOFTWARE\Harlun Electronics"
!define DEFAULT_LANGUAGE "Korean"
; The data folder that earlier versions made below the common application data folder (the
; program file's name without extension, with a "temp" folder for their font file). The
; program of today writes nothing there.
!define DATA_FOLDER_NAME "TavroUtility"
; The names of the files that this version installed, relative to the program folder, one a
; line (UTF-16LE): the next version's setup program removes those it no longer ships.
!define FILE_LIST "setup-files.lst"
!define FOLDER_HELPER "TavroFolderAccess.exe"
!define GUIDE_FILE "UserGuide.html"
!define CONSOLE_FILE "tavro-console.cmd"
!define GUIDE_SHORTCUT "$SMPROGRAMS\${PRODUCT_NAME} User Guide.lnk"
!define CONSOLE_SHORTCUT "$SMPROGRAMS\${PRODUCT_NAME} Console.lnk"

!ifdef SIGN
  !finalize '${SIGN} "%1"' = 0
  !uninstfinalize '${SIGN} "%1"' = 0
!endif

Name "${PRODUCT_NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT_NAME}"
InstallDirRegKey HKLM "${UNINST_KEY}" "InstallLocation"
BrandingText "${PUBLISHER}"

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT_NAME} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_ABORTWARNING
; The finish page starts the program through the shell of the signed-in user, so that it
; does not inherit the setup program's elevation.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgramAsUser

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; English is the fallback for systems whose language is neither of the two.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Korean"

LangString MsgNeeds64 ${LANG_ENGLISH} "${PRODUCT_NAME} needs 64-bit Windows."
LangString MsgNeeds64 ${LANG_KOREAN} "${PRODUCT_NAME}은(는) 64비트 Windows가 필요합니다."
LangString MsgNeedsAdmin ${LANG_ENGLISH} "${PRODUCT_NAME} is installed for all users of this PC: this needs administrator rights."
LangString MsgFolderName ${LANG_ENGLISH} "The program folder's name may not hold any of the characters & | < > ^ % ! $\": choose another folder."
LangString MsgFolderName ${LANG_KOREAN} "프로그램 폴더 이름에는 & | < > ^ % ! $\" 문자를 쓸 수 없습니다. 다른 폴더를 고르십시오."
LangString MsgNeedsAdmin ${LANG_KOREAN} "${PRODUCT_NAME}은(는) 이 PC의 모든 사용자용으로 설치됩니다. 관리자 권한이 필요합니다."
LangString MsgRunning ${LANG_ENGLISH} "${PRODUCT_NAME} is running. Close it, then press Retry."
LangString MsgRunning ${LANG_KOREAN} "${PRODUCT_NAME}이(가) 실행 중입니다. 프로그램을 닫은 후 다시 시도를 누르십시오."
LangString MsgNoAccess ${LANG_ENGLISH} "Standard users could not be given the right to store the language choice (error $0). The program works; only administrators can change its language permanently."
LangString MsgNoFolderAccess ${LANG_ENGLISH} "The program folder $INSTDIR could not be made or given its permissions (error $0). Nothing was installed. Choose a folder of its own in Program Files or on an NTFS drive."
LangString MsgNoFolderAccess ${LANG_KOREAN} "프로그램 폴더 $INSTDIR을(를) 만들거나 권한을 설정하지 못했습니다(오류 $0). 아무것도 설치되지 않았습니다. Program Files 또는 NTFS 드라이브에 전용 폴더를 선택하십시오."
LangString MsgMsiInstalled ${LANG_ENGLISH} "${PRODUCT_NAME} is installed by its Windows Installer package. Uninstall it first (Apps & Features), or upgrade it with a newer package. Nothing was changed."
LangString MsgMsiInstalled ${LANG_KOREAN} "${PRODUCT_NAME}이(가) Windows Installer 패키지로 설치되어 있습니다. 먼저 제거하거나(앱 및 기능) 새 패키지로 업그레이드하십시오. 아무것도 변경되지 않았습니다."
LangString MsgBadLanguage ${LANG_ENGLISH} "/LANG= names no language of ${PRODUCT_NAME}: give the name of a file in language\utility (English or Korean)."
LangString MsgBadLanguage ${LANG_KOREAN} "/LANG=에 지정한 언어가 ${PRODUCT_NAME}에 없습니다. language\utility에 있는 파일 이름(English 또는 Korean)을 지정하십시오."
LangString MsgNoAccess ${LANG_KOREAN} "일반 사용자에게 언어 선택을 저장할 권한을 주지 못했습니다(오류 $0). 프로그램은 동작하지만 언어 변경은 관리자만 저장할 수 있습니다."

; Without UAC (or with it switched off) a standard user's setup program is not elevated.
!macro REQUIRE_ADMIN
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_OK|MB_ICONSTOP "$(MsgNeedsAdmin)" /SD IDOK
    SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
    Quit
  ${EndIf}
!macroend

; Installing over a running program would fail on its locked file. Both programs hold the
; running mark, in whatever session they run; another user's mark cannot be opened with that
; user's default rights, but the refusal (ERROR_ACCESS_DENIED, 5) shows that it exists. The
; window title finds an earlier version that held no mark.
!macro WAIT_UNTIL_CLOSED UN
Function ${UN}WaitUntilClosed
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MARK}") p.r0 ?e'
    Pop $1
    ${If} $0 P<> 0
      System::Call 'kernel32::CloseHandle(p r0)'
    ${ElseIf} $1 <> 5
      FindWindow $0 "" "${PRODUCT_NAME}"
      ${If} $0 == 0
        Return
      ${EndIf}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(MsgRunning)" /SD IDCANCEL IDRETRY +2
    Abort
  ${Loop}
FunctionEnd
!macroend
!insertmacro WAIT_UNTIL_CLOSED ""
!insertmacro WAIT_UNTIL_CLOSED "un."

; The language that /LANG= chose (the name of a language file), or "" without the switch.
Var LanguageChoice

; $R1: a language name as given; out: the name of the shipped language file that it names
; (upper and lower case do not matter), or "".
Function NameOfLanguage
  !include "${LANGUAGES}"
  StrCpy $R1 ""
FunctionEnd

; /LANG=English or /LANG=Korean: the language that the program starts in, stored also on an
; upgrade; the setup program's own pages follow it. Any other name ends the setup program
; before it changes anything, with exit code 87 (ERROR_INVALID_PARAMETER).
Function ReadLanguageSwitch
  StrCpy $LanguageChoice ""
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/LANG=" $R1
  ${If} ${Errors}
    Return
  ${EndIf}
  Call NameOfLanguage
  ${If} $R1 == ""
    MessageBox MB_OK|MB_ICONSTOP "$(MsgBadLanguage)" /SD IDOK
    SetErrorLevel 87
    Quit
  ${EndIf}
  StrCpy $LanguageChoice $R1
  ${If} $R1 == "English"
    StrCpy $LANGUAGE ${LANG_ENGLISH}
  ${ElseIf} $R1 == "Korean"
    StrCpy $LANGUAGE ${LANG_KOREAN}
  ${EndIf}
FunctionEnd

; $R0: a name from an earlier version's file list; out $R1: 1 when it holds a double quote,
; which no file name has and which would change the helper's command line.
Function HasQuote
  StrCpy $R1 0
  StrLen $R3 $R0
  StrCpy $R4 0
  ${DoWhile} $R4 < $R3
    StrCpy $R2 $R0 1 $R4
    ${If} $R2 == '"'
      StrCpy $R1 1
      Return
    ${EndIf}
    IntOp $R4 $R4 + 1
  ${Loop}
FunctionEnd

; $R0: a name relative to the program folder; out $R1: 1 when this version installs it.
Function IsShipped
  StrCpy $R1 1
  !include "${SHIPPED}"
  StrCpy $R1 0
  shipped:
FunctionEnd

; An upgrade: the files that the earlier version's list names and this version no longer ships
; go, and so do their folders when that leaves them empty. Nothing else is touched (an earlier
; version without a list leaves its files, as before). In a folder outside Program Files a
; standard user may have written the list and planted links, so the helper removes a file only
; for a plain relative name (no drive, no root, no "..", no "/", no wildcard: the setup
; program's own Delete would take "*" and "?" as patterns) and only when the file it reaches,
; links and junctions followed, lies inside the program folder.
Function RemoveFilesNoLongerShipped
  ClearErrors
  FileOpen $5 "$INSTDIR\${FILE_LIST}" r
  ${If} ${Errors}
    Return
  ${EndIf}
  ${Do}
    ClearErrors
    FileReadUTF16LE $5 $R0
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    ; Without the line end.
    ${Do}
      StrCpy $R2 $R0 1 -1
      ${If} $R2 != "$\r"
      ${AndIf} $R2 != "$\n"
        ${Break}
      ${EndIf}
      StrCpy $R0 $R0 -1
    ${Loop}
    ${If} $R0 == ""
      ${Continue}
    ${EndIf}
    Call IsShipped
    ${If} $R1 == 1
      ${Continue}
    ${EndIf}
    Call HasQuote
    ${If} $R1 == 1
      ${Continue}
    ${EndIf}
    ClearErrors
    ExecWait '"$PLUGINSDIR\${FOLDER_HELPER}" remove "$INSTDIR" "$R0"' $R2
    ${IfNot} ${Errors}
    ${AndIf} $R2 == 0
      DetailPrint "Removed (no longer shipped): $R0"
    ${EndIf}
  ${Loop}
  FileClose $5
FunctionEnd

Function .onInit
  Call ReadLanguageSwitch
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "$(MsgNeeds64)" /SD IDOK
    Abort
  ${EndIf}
  !insertmacro REQUIRE_ADMIN
  SetShellVarContext all
  SetRegView 64
  Call RefuseBesideMsiInstallation
  Call WaitUntilClosed
FunctionEnd

; $INSTDIR holds none of the characters that cmd.exe gives a meaning to (& | < > ^ % ! "): the
; silent uninstall command names the folder unquoted after _?=, where any of them would change
; what that command runs. Out $R1: 1 when the folder is plain.
Function IsInstallDirPlain
  StrCpy $R1 1
  StrLen $R3 $INSTDIR
  StrCpy $R4 0
  ${DoWhile} $R4 < $R3
    StrCpy $R2 $INSTDIR 1 $R4
    ${If} $R2 == "&"
    ${OrIf} $R2 == "|"
    ${OrIf} $R2 == "<"
    ${OrIf} $R2 == ">"
    ${OrIf} $R2 == "^"
    ${OrIf} $R2 == "%"
    ${OrIf} $R2 == "!"
    ${OrIf} $R2 == '"'
      StrCpy $R1 0
      Return
    ${EndIf}
    IntOp $R4 $R4 + 1
  ${Loop}
FunctionEnd

; The directory page's Next stays disabled for such a folder.
Function .onVerifyInstDir
  Call IsInstallDirPlain
  ${If} $R1 != 1
    Abort
  ${EndIf}
FunctionEnd

; One program folder, one owner: an installation by the Windows Installer package (any version
; of it, found by its upgrade code) is upgraded and removed by that package only. Exit code 1638
; (ERROR_PRODUCT_VERSION: another version of this product is installed).
Function RefuseBesideMsiInstallation
  System::Call 'msi::MsiEnumRelatedProductsW(w "${UPGRADE_CODE}", i 0, i 0, w .r1) i.r0'
  ${If} $0 == 0
    MessageBox MB_OK|MB_ICONSTOP "$(MsgMsiInstalled)" /SD IDOK
    SetErrorLevel 1638
    Quit
  ${EndIf}
FunctionEnd

Function StartProgramAsUser
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\${PRODUCT_EXE}"'
FunctionEnd

Section "Program" SecProgram
  SectionIn RO

  ; A folder given with /D= is not checked by the directory page. Exit code 87
  ; (ERROR_INVALID_PARAMETER), nothing written.
  Call IsInstallDirPlain
  ${If} $R1 != 1
    MessageBox MB_OK|MB_ICONSTOP "$(MsgFolderName)" /SD IDOK
    SetErrorLevel 87
    Quit
  ${EndIf}

  ; The helpers run from the plug-in folder, which the setup program deletes when it ends.
  InitPluginsDir
  File "/oname=$PLUGINSDIR\${FOLDER_HELPER}" "${FOLDERACCESS}"
  File "/oname=$PLUGINSDIR\TavroKeyAccess.exe" "${KEYACCESS}"

  ; The program folder, before anything is written into it: outside Program Files it gets an
  ; owner and a DACL of its own (Administrators and SYSTEM full control, Users read and
  ; execute), else a standard user could change what the next elevated upgrade runs and removes.
  ; Its parents come first; the helper makes the folder itself with that DACL.
  ${GetParent} "$INSTDIR" $0
  CreateDirectory "$0"
  ClearErrors
  ExecWait '"$PLUGINSDIR\${FOLDER_HELPER}" protect "$INSTDIR"' $0
  ${If} ${Errors}
    StrCpy $0 1
  ${EndIf}
  ${If} $0 != 0
    DetailPrint "$(MsgNoFolderAccess)"
    MessageBox MB_OK|MB_ICONSTOP "$(MsgNoFolderAccess)" /SD IDOK
    SetErrorLevel $0
    Quit
  ${EndIf}

  Call RemoveFilesNoLongerShipped
  !include "${FILES}"

  ; What this version installed, for the next version's setup program.
  ClearErrors
  FileOpen $0 "$INSTDIR\${FILE_LIST}" w
  ${IfNot} ${Errors}
    !include "${FILELIST}"
    FileClose $0
  ${EndIf}

  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${PRODUCT_NAME}.lnk" "$INSTDIR\${PRODUCT_EXE}" "" \
      "$INSTDIR\${PRODUCT_EXE}" 0 SW_SHOWNORMAL "" "${PRODUCT_NAME}"
  CreateShortCut "${GUIDE_SHORTCUT}" "$INSTDIR\${GUIDE_FILE}" "" "" 0 SW_SHOWNORMAL "" \
      "${PRODUCT_NAME}: user guide"
  ; The console: cmd.exe with the program folder on its PATH, in the user's documents folder
  ; (the .cmd file finds it when it starts, for whoever starts it).
  ${If} ${FileExists} "$INSTDIR\${CONSOLE_FILE}"
    CreateShortCut "${CONSOLE_SHORTCUT}" "$SYSDIR\cmd.exe" '/k "$INSTDIR\${CONSOLE_FILE}"' \
        "$SYSDIR\cmd.exe" 0 SW_SHOWNORMAL "" "${PRODUCT_NAME}: console with tavro-cli"
  ${Else}
    Delete "${CONSOLE_SHORTCUT}"
  ${EndIf}

  ; The language choice: the one that /LANG= names; else an upgrade keeps the choice made
  ; with the earlier version, and a first installation stores Korean.
  ${If} $LanguageChoice != ""
    WriteRegStr HKLM "${LANGUAGE_KEY}" "${LANGUAGE_VALUE}" "$LanguageChoice"
  ${Else}
    ClearErrors
    ReadRegStr $0 HKLM "${LANGUAGE_KEY}" "${LANGUAGE_VALUE}"
    ${If} ${Errors}
    ${OrIf} $0 == ""
      WriteRegStr HKLM "${LANGUAGE_KEY}" "${LANGUAGE_VALUE}" "${DEFAULT_LANGUAGE}"
    ${EndIf}
  ${EndIf}

  ; The program opens the key with the rights to query and to set values, which a standard
  ; user does not have under HKEY_LOCAL_MACHINE: grant exactly those to the Users group, for
  ; this key only. The key's owner becomes the Administrators group again and every other
  ; explicit entry goes: an earlier version granted the Users group full access, with which a
  ; user could take the key over or add entries of their own.
  ClearErrors
  ExecWait '"$PLUGINSDIR\TavroKeyAccess.exe"' $0
  ${If} ${Errors}
    StrCpy $0 "-"
  ${EndIf}
  Delete "$PLUGINSDIR\TavroKeyAccess.exe"
  Delete "$PLUGINSDIR\${FOLDER_HELPER}"
  ${If} $0 != 0
    DetailPrint "$(MsgNoAccess)"
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(MsgNoAccess)" /SD IDOK
  ${EndIf}

  ; Apps & Features.
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  ; A deployment tool waits for this command: the uninstaller alone would return at once (it
  ; starts a copy of itself from the temporary folder and ends), and with _?= it runs in place and
  ; returns when it is done but cannot delete its own running file. So cmd.exe runs it in place
  ; and then, when it succeeded, deletes it and the program folder (only when empty: the users'
  ; own files stay). The folder follows _?= unquoted and directly before "&" (a space would become
  ; part of it); cmd strips the outer quotes. A failed uninstall ends cmd with its exit code, a
  ; done one with 0. "if not errorlevel 1" rather than "&&", which Wine's cmd runs after a
  ; failure as well.
  WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" \
      '"$SYSDIR\cmd.exe" /c ""$INSTDIR\uninstall.exe" /S _?=$INSTDIR& if not errorlevel 1 (del /f /q "$INSTDIR\uninstall.exe" 2>nul & rmdir "$INSTDIR" 2>nul & exit 0)"'
  WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT_EXE},0"
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1
  SectionGetSize ${SecProgram} $0
  WriteRegDWORD HKLM "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
  !insertmacro REQUIRE_ADMIN
  SetShellVarContext all
  SetRegView 64
  Call un.WaitUntilClosed
FunctionEnd

Section "Uninstall"

  Delete "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
  Delete "${GUIDE_SHORTCUT}"
  Delete "${CONSOLE_SHORTCUT}"

  ; The value the setup program made, then the key only when nothing else is in it: the
  ; uninstaller never walks a tree below a key that others could write to.
  DeleteRegValue HKLM "${LANGUAGE_KEY}" "${LANGUAGE_VALUE}"
  DeleteRegKey /ifnosubkeys /ifnovalues HKLM "${LANGUAGE_KEY}"
  DeleteRegKey /ifnosubkeys /ifnovalues HKLM "${COMPANY_KEY}"
  DeleteRegKey HKLM "${UNINST_KEY}"

  ; Only what was installed: files the user put into the folder (own firmware images, say)
  ; stay, and so do the folders that hold them.
  !include "${UNFILES}"
  Delete "$INSTDIR\${FILE_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  ; An earlier version's data folder, only when it is empty.
  RMDir "$APPDATA\${DATA_FOLDER_NAME}\temp"
  RMDir "$APPDATA\${DATA_FOLDER_NAME}"
SectionEnd
