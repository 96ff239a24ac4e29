@echo off
rem The console of the ZARVIK ZE-FO.R3 Utility (its Start-menu entry runs "cmd.exe /k" with
rem this file): tavro-cli.exe of this folder on the PATH, in the user's documents folder.
set "PATH=%~dp0;%PATH%"
set "TAVRO_DOCUMENTS="
for /f "tokens=1,2,*" %%a in ('reg query "HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders" /v Personal 2^>nul') do (
  if /i "%%a"=="Personal" call set "TAVRO_DOCUMENTS=%%c"
)
if not defined TAVRO_DOCUMENTS set "TAVRO_DOCUMENTS=%USERPROFILE%\Documents"
if exist "%TAVRO_DOCUMENTS%\" (cd /d "%TAVRO_DOCUMENTS%") else (cd /d "%USERPROFILE%")
set "TAVRO_DOCUMENTS="
title ZARVIK ZE-FO.R3 Utility console
echo tavro-cli --help lists the commands; the guide is "%~dp0tavro-cli.html".
