; The installer of the bank-exchange module: puts sirta-bank.exe and ShowFR.exe
; into the payroll program's folder (beside VELTA.INI), the guide and the
; licence texts into its subfolder "sirta-bank", and registers an uninstaller
; that takes away only what was installed. Programs of the same names that
; stood there before are kept in "sirta-bank\previous" and put back on
; uninstalling. Settings, tables and everything else in the folder stay as
; they are.
;
; scripts/package-windows makes it:
;   makensis -DVERSION=1.0.0 -DSTAGE=<files> -DOUTFILE=<setup.exe> [-DWIN64] sirta-bank.nsi
; Silent, for administrators:  setup.exe /S /D=<payroll program folder>
; (with /FORCE also into a folder without VELTA.INI). Exit status 0 when
; installed, 2 when the folder was refused or not given.

Unicode true
SetCompressor /SOLID lzma
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh

!define PRODUCT "Сирта XML"
!define PUBLISHER "Сирта"
!define OWN "sirta-bank"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\SirtaBank"

Name "${PRODUCT} ${VERSION}"
Caption "${PRODUCT} ${VERSION}: установка модуля обмена с банком"
UninstallCaption "${PRODUCT}: удаление модуля обмена с банком"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
; The folder is the person's choice (or /D=): there is no usual place for it.
InstallDir ""
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1049 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1049 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1049 "FileDescription" "${PRODUCT}: установка модуля обмена с банком"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "© ${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_WELCOMEPAGE_TEXT "Модуль обмена с банком «${PRODUCT}» ${VERSION} готовит реестр зачислений зарплаты и список на открытие счетов и файл обмена для банка.$\r$\n$\r$\nМодуль ставится в папку программы расчета зарплаты, рядом с файлом VELTA.INI. Настройки и таблицы программы расчета не меняются.$\r$\n$\r$\nНажмите «Далее»."
!insertmacro MUI_PAGE_WELCOME
!define MUI_DIRECTORYPAGE_TEXT_TOP "Укажите папку программы расчета зарплаты: ту, в которой лежит файл VELTA.INI. Модуль (sirta-bank.exe и ShowFR.exe) будет записан в нее, руководство и тексты лицензий в ее подпапку sirta-bank."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Папка программы расчета зарплаты"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE CheckFolder
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "Модуль установлен в папку $INSTDIR.$\r$\n$\r$\nПрограмма расчета зарплаты запускает его сама (реестр в банк, открытие счетов). Руководство: $INSTDIR\${OWN}\Руководство.txt"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\${OWN}\Руководство.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Открыть руководство"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Russian"

Function .onInit
  !ifdef WIN64
    ${IfNot} ${RunningX64}
      MessageBox MB_OK|MB_ICONSTOP "Это установка 64-разрядной сборки модуля, а Windows на этом компьютере 32-разрядная. Возьмите установку sirta-bank-${VERSION}-setup.exe." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  !endif
  ${If} ${Silent}
    ${If} $INSTDIR == ""
      SetErrorLevel 2
      Quit
    ${EndIf}
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/FORCE" $1
    ${If} ${Errors}
    ${AndIfNot} ${FileExists} "$INSTDIR\VELTA.INI"
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

; A folder without VELTA.INI is most likely not the payroll program's.
Function CheckFolder
  ${IfNot} ${FileExists} "$INSTDIR\VELTA.INI"
    MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 "В папке$\r$\n$INSTDIR$\r$\nнет файла VELTA.INI: похоже, это не папка программы расчета зарплаты. Модуль работает, только если лежит рядом с VELTA.INI.$\r$\n$\r$\nВсе равно установить в эту папку?" IDYES +2
    Abort
  ${EndIf}
FunctionEnd

; A program of ours that stood there before this installation (an earlier
; copy of the module) is kept to be put back on uninstalling.
!macro KeepPrevious NAME
  ${If} ${FileExists} "$INSTDIR\${NAME}"
  ${AndIfNot} ${FileExists} "$INSTDIR\${OWN}\previous\${NAME}"
  ${AndIfNot} ${FileExists} "$INSTDIR\${OWN}\uninstall.exe"
    CreateDirectory "$INSTDIR\${OWN}\previous"
    CopyFiles /SILENT "$INSTDIR\${NAME}" "$INSTDIR\${OWN}\previous\${NAME}"
  ${EndIf}
!macroend

Section "Модуль"
  SetOverwrite on
  SetOutPath "$INSTDIR"
  !insertmacro KeepPrevious "sirta-bank.exe"
  !insertmacro KeepPrevious "ShowFR.exe"
  !insertmacro KeepPrevious "sirta-bank-help.txt"
  File "${STAGE}\sirta-bank.exe"
  File "${STAGE}\ShowFR.exe"
  File "${STAGE}\sirta-bank-help.txt"
  SetOutPath "$INSTDIR\${OWN}"
  File "${STAGE}\Руководство.txt"
  SetOutPath "$INSTDIR\${OWN}\licenses"
  File "${STAGE}\licenses\*.txt"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${OWN}\uninstall.exe"

  !ifdef WIN64
    SetRegView 64
  !endif
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}: модуль обмена с банком"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\sirta-bank.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${OWN}\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${OWN}\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Takes away exactly the files the installer wrote, puts back the programs
; kept from before, and removes its folders only when nothing else is in them.
Section "Uninstall"
  ; The uninstaller lies in <payroll folder>\sirta-bank.
  ${GetParent} "$INSTDIR" $0
  ${If} ${FileExists} "$0\${OWN}\previous\sirta-bank.exe"
    Delete "$0\sirta-bank.exe"
    Rename "$0\${OWN}\previous\sirta-bank.exe" "$0\sirta-bank.exe"
  ${Else}
    Delete "$0\sirta-bank.exe"
  ${EndIf}
  ${If} ${FileExists} "$0\${OWN}\previous\ShowFR.exe"
    Delete "$0\ShowFR.exe"
    Rename "$0\${OWN}\previous\ShowFR.exe" "$0\ShowFR.exe"
  ${Else}
    Delete "$0\ShowFR.exe"
  ${EndIf}
  ${If} ${FileExists} "$0\${OWN}\previous\sirta-bank-help.txt"
    Delete "$0\sirta-bank-help.txt"
    Rename "$0\${OWN}\previous\sirta-bank-help.txt" "$0\sirta-bank-help.txt"
  ${Else}
    Delete "$0\sirta-bank-help.txt"
  ${EndIf}
  RMDir "$0\${OWN}\previous"
  Delete "$0\${OWN}\Руководство.txt"
  !include "${LICENSES_LIST}"
  RMDir "$0\${OWN}\licenses"
  Delete "$0\${OWN}\uninstall.exe"
  RMDir "$0\${OWN}"
  !ifdef WIN64
    SetRegView 64
  !endif
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
