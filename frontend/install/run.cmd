@echo off
rem The partition listing of the front end: the script the program left in the system folder,
rem run by the Windows Script Host, its lines in RESULT.TXT beside it.
cd /d "%SystemRoot%\system32"
cscript //nologo getpartitions.vbs > RESULT.TXT
