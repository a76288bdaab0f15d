; The Windows installer: puts Nordwisp.vst3 into the common VST3 folder of 64-bit Windows
; (%CommonProgramFiles%\VST3), where hosts look for it, and registers an uninstaller under
; Add/Remove Programs. /S installs and uninstalls silently. windows/CMakeLists.txt runs makensis
; with these defines:
;   VERSION          the project's version, e.g. 1.0.0
;   VERSION_NUMBERS  the same as four numbers, e.g. 1.0.0.0, for the installer's version resource
;   BUNDLE           the built bundle folder Nordwisp.vst3
;   LICENSE_FILE     the licence, shown before installing and installed beside the uninstaller
;   PRESETS_INCLUDE  the macros InstallPresets and UninstallPresets: the factory .vstpreset files
;   VENDOR, PLUGIN   the vendor's and the plug-in's names, which name the preset folder
;   OUTFILE          the installer to write

; A 64-bit installer, like the module it carries: it runs where the module can be loaded, and needs
; no 32-bit support (WoW64) on the machine.
Target amd64-unicode

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Nordwisp"
!define PUBLISHER "Brelmor"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Nordwisp"
!define VST3_FOLDER "$COMMONFILES64\VST3"
!define INSTALLED_BUNDLE "${VST3_FOLDER}\Nordwisp.vst3"
; Where VST3 hosts look for every user's presets: %PROGRAMDATA%\VST3 Presets\<vendor>\<plug-in>
; ($APPDATA is that of all users, C:\ProgramData, after SetShellVarContext all in .onInit).
!define PRESETS_ROOT "$APPDATA\VST3 Presets"
!define PRESETS_FOLDER "${PRESETS_ROOT}\${VENDOR}\${PLUGIN}"
!include "${PRESETS_INCLUDE}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
; The uninstaller's own folder; the plug-in goes where hosts look, whatever this is.
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION_NUMBERS}"
VIFileVersion "${VERSION_NUMBERS}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) 2026 ${PUBLISHER}; GNU GPL version 3 or later"

!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    ; The 64-bit registry, which Add/Remove Programs reads (a 64-bit installer's view already, but
    ; said here so that nothing lands under WOW6432Node).
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Nordwisp.vst3"
    ; A bundle left by an earlier version goes first, so that no stale file stays inside.
    RMDir /r "${INSTALLED_BUNDLE}"
    SetOutPath "${INSTALLED_BUNDLE}"
    File /r "${BUNDLE}/*"

    SetOutPath "${PRESETS_FOLDER}"
    !insertmacro InstallPresets

    SetOutPath "$INSTDIR"
    File "/oname=LICENSE.txt" "${LICENSE_FILE}"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "${INSTALLED_BUNDLE}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "${INSTALLED_BUNDLE}" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
    RMDir /r "${INSTALLED_BUNDLE}"
    ; The VST3 folder itself only if nothing else is left in it.
    RMDir "${VST3_FOLDER}"
    ; The factory presets by name; their folders only if nothing else is left in them.
    !insertmacro UninstallPresets
    RMDir "${PRESETS_FOLDER}"
    RMDir "${PRESETS_ROOT}\${VENDOR}"
    RMDir "${PRESETS_ROOT}"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
