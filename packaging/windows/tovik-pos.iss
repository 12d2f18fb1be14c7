; Inno Setup script: installs Tovik POS for the current user (no administrator rights), with a
; start-menu entry, and uninstalls cleanly. The shop's data in %APPDATA%\Tovik\TovikPOS stays.
; Build: iscc /DStage=..\..\build-windows\stage packaging\windows\tovik-pos.iss

#ifndef Stage
  #define Stage "..\..\build-windows\stage"
#endif
#define AppVersion "0.1.0"

[Setup]
AppId={{6B0E8E43-3C1F-4F0B-9F5C-7A3C2D1E9B41}
AppName=Tovik POS
AppVersion={#AppVersion}
AppPublisher=Tovik
DefaultDirName={localappdata}\Programs\Tovik POS
DefaultGroupName=Tovik POS
PrivilegesRequired=lowest
DisableProgramGroupPage=yes
ArchitecturesAllowed=x64
ArchitecturesInstallIn64BitMode=x64
OutputBaseFilename=TovikPOS-{#AppVersion}-setup
SetupIconFile=..\..\host\windows\tovik.ico
UninstallDisplayIcon={app}\TovikPOS.exe
Compression=lzma2
SolidCompression=yes
WizardStyle=modern

[Languages]
Name: "english"; MessagesFile: "compiler:Default.isl"

[Tasks]
Name: "desktopicon"; Description: "{cm:CreateDesktopIcon}"; GroupDescription: "{cm:AdditionalIcons}"; Flags: unchecked

[Files]
Source: "{#Stage}\*"; DestDir: "{app}"; Flags: ignoreversion recursesubdirs createallsubdirs

[Icons]
Name: "{autoprograms}\Tovik POS"; Filename: "{app}\TovikPOS.exe"
Name: "{autodesktop}\Tovik POS"; Filename: "{app}\TovikPOS.exe"; Tasks: desktopicon

[Run]
Filename: "{app}\TovikPOS.exe"; Description: "{cm:LaunchProgram,Tovik POS}"; Flags: nowait postinstall skipifsilent
