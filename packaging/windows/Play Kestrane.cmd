@echo off
rem Plays one game, then keeps the window open on the verdict: a console
rem that Explorer opened for a double-click closes when its program ends.
setlocal
"%~dp0kestrane.exe"
set status=%errorlevel%
pause
exit /b %status%
