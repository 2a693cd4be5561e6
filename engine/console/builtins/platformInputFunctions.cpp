// Script functions of the window, input, clipboard, text console and journal, and the platform's console variables.
#include "console/builtins/platformInputFunctions.h"

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/core/scriptFiles.h"
#include "platform/gameInterface.h"
#include "platform/platformInput.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"
#include "platform/winConsole.h"

void initPlatformVariables()
{
   Con::setVariable("$platform", "linux");
   Con::addVariable("pref::Input::KeyboardEnabled", TypeBool, &Input::gKeyboardEnabled);
   Con::addVariable("pref::Input::MouseEnabled", TypeBool, &Input::gMouseEnabled);
   Con::addVariable("pref::Input::JoystickEnabled", TypeBool, &Input::gJoystickEnabled);
}

//------------------------------------------------------------------------------
// Journal

ConsoleFunctionGroupBegin(Platform, "General platform functions.");

ConsoleFunction(saveJournal, void, 2, 2, "(string filename)Save the journal to the specified file.")
{
   char fileName[1024];
   // Scripts write only inside the game folder: a path outside it could overwrite any file of the user's.
   if (!Con::getGamePathAsGiven(argv[1], fileName, sizeof(fileName)))
      return;
   // A journal written over one of the game's own scripts would destroy it (lost data).
   if (Con::isScriptFileName(fileName))
   {
      Con::errorf(Con::Script, "saveJournal: refusing to write a journal over the script file %s.", fileName);
      return;
   }
   // A file that does not open leaves the mode set and the writes failing quietly.
   if (Game)
      Game->startJournalRecording(fileName);
}

ConsoleFunction(playJournal, void, 2, 3,
                "(string filename, bool break=false)Begin playback of a journal from a specified field, "
                "optionally breaking at the start.")
{
   char fileName[1024];
   // Scripts read only inside the game folder: a path outside it would reach any file of the user's.
   if (!Con::getGamePathAsGiven(argv[1], fileName, sizeof(fileName)))
      return;
   bool journalBreak = argc > 2 && Str::toBool(argv[2]);
   if (Game)
      Game->startJournalPlayback(fileName, journalBreak);
}

ConsoleFunctionGroupEnd(Platform);

//------------------------------------------------------------------------------
// Window services

ConsoleFunctionGroupBegin(Clipboard, "Miscellaneous functions to control the clipboard and clear the console.");

ConsoleFunction(getClipboard, const char*, 1, 1, "Get text from the clipboard.")
{
   const char* text = Platform::getClipboard();
   U32 length = Str::length(text);
   char* ret = Con::getReturnBuffer(length + 1);
   Memory::copy(ret, text, length + 1);
   return ret;
}

ConsoleFunction(setClipboard, bool, 2, 2, "(string text)Set the system clipboard.")
{
   return Platform::setClipboard(argv[1]);
}

ConsoleFunction(cls, void, 1, 1, "Clear the screen.")
{
   Con::clearLogBuffer();
}

ConsoleFunctionGroupEnd(Clipboard);

ConsoleFunction(isKoreanBuild, bool, 1, 1, "isKoreanBuild()")
{
   return Platform::isKoreanBuild();
}

ConsoleFunction(enableWinConsole, void, 2, 2, "enableWinConsole(bool);")
{
   if (WinConsole* console = WinConsole::get())
      console->enable(Str::toBool(argv[1]));
}

// The game treats a window nobody sees as none: a client on its start screen there would wait for ever.
ConsoleFunction(foundNoDisplay, bool, 1, 1,
                "foundNoDisplay() True when the program found no display and no video driver was named: its "
                "window is drawn offscreen.")
{
   return Platform::foundNoDisplay();
}

//------------------------------------------------------------------------------
// Input devices

ConsoleFunction(activateKeyboard, bool, 1, 1, "activateKeyboard()")
{
   return Input::isEnabled() && Input::activateDevice(Input::KeyboardDevice);
}

ConsoleFunction(deactivateKeyboard, void, 1, 1, "deactivateKeyboard()")
{
   Input::deactivateDevice(Input::KeyboardDevice);
}

ConsoleFunction(enableMouse, bool, 1, 1, "enableMouse()")
{
   return Input::enableDevice(Input::MouseDevice);
}

ConsoleFunction(disableMouse, void, 1, 1, "disableMouse()")
{
   Input::disableDevice(Input::MouseDevice);
}

ConsoleFunction(enableJoystick, bool, 1, 1, "enableJoystick()")
{
   return Input::enableDevice(Input::JoystickDevice);
}

ConsoleFunction(disableJoystick, void, 1, 1, "disableJoystick()")
{
   Input::disableDevice(Input::JoystickDevice);
}

ConsoleFunction(echoInputState, void, 1, 1, "echoInputState()")
{
   Input::echoInputState();
}

ConsoleFunction(isJoystickDetected, bool, 1, 1, "isJoystickDetected()")
{
   return Input::isJoystickDetected();
}

ConsoleFunction(getJoystickAxes, const char*, 2, 2, "getJoystickAxes( instance )")
{
   const char* axes = Input::getJoystickAxes(U32(Str::toInt(argv[1])));
   U32 length = Str::length(axes);
   char* ret = Con::getReturnBuffer(length + 1);
   Memory::copy(ret, axes, length + 1);
   return ret;
}
