// Script functions of the telnet console and the remote debugger, and the socket layer's variables.
#include "console/remote/netConsoleFunctions.h"

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/remote/telnetConsole.h"
#include "console/remote/telnetDebugger.h"
#include "platform/platformNet.h"
#include "platform/platformString.h"

void initNetConsoleVariables()
{
   // The telnet console and debugger don't listen on this address; openListenSocket reads
   // "$Pref::Net::RemoteConsoleBindAddress" for them.
   Con::addVariable("Pref::Net::BindAddress", TypeString, &Net::gBindAddress);
}

ConsoleFunction(telnetSetParameters, void, 4, 5,
                "(int port, string consolePass, string listenPass)Initialize and open the telnet console.\n\n"
                "@param port        Port to listen on for console connections (0 will shut down listening).\n"
                "@param consolePass Password for read/write access to console.\n"
                "@param listenPass  Password for read access to console."
                "@param remoteEcho  [optional] Enable echoing back to the client, off by default.")
{
   // argv[0] is the function's own name, so three script arguments make argc 4; argv[4] is then
   // not read and echo stays off.
   if (TelConsole)
      TelConsole->setParameters(Str::toInt(argv[1]), argv[2], argv[3], argc > 4 && Str::toBool(argv[4]));
}

ConsoleFunction(dbgSetParameters, void, 3, 4,
                "(int port, string password, bool waitForClient)Open a debug server port on the specified port, "
                "requiring the specified password, and optionally waiting for the debug client to connect.")
{
   // With waitForClient true and the port open, this call blocks, polling the debugger until a
   // front end has logged in and sent CONTINUE or STEPIN.
   if (TelDebugger)
      TelDebugger->setParameters(Str::toInt(argv[1]), argv[2], argc > 3 && Str::toBool(argv[3]));
}

ConsoleFunction(dbgIsConnected, bool, 1, 1,
                "()Returns true if a script debugging client is connected else return false.")
{
   // Before create and after destroy the pointer is null, which reads as not connected.
   return TelDebugger && TelDebugger->isConnected();
}

ConsoleFunction(dbgDisconnect, void, 1, 1, "()Forcibly disconnects any attached script debugging client.")
{
   // Also drops every breakpoint and any stepping in progress, but leaves the listening socket
   // open, so a front end can log in again.
   if (TelDebugger)
      TelDebugger->disconnect();
}
