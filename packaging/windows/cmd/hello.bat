@echo off
rem A sample plug-in: every file cmd\WORD.bat answers the word WORD, with the rest as its
rem arguments.
setlocal
set "line=Hello from a plug-in!"
:next
set arg=%1
if not defined arg goto show
set "line=%line% [%~1]"
shift
goto next
:show
rem Through a FOR variable, so that signs such as & in an argument are shown, not acted on.
for /f "delims=" %%l in ("%line%") do echo %%l
