// Kavrel demo: the entry script.
//
//    kavrel [-run] [-console] [-telnet <port> <password> [<listenPassword>]] [-debug <port> <password>]
//
// With no arguments it reports the build and quits. -run keeps the engine running until "quit();"
// is evaluated; -console also switches on the line editor on the terminal; -telnet and -debug open
// the remote console and the script debugger on the loopback address.

function printBanner()
{
   echo(getVersionString() @ " (" @ getBuildString() @ " build, compiled " @ getCompileTimeString() @ ")");
   echo("Version number: " @ getVersionNumber());
}

function parseArguments()
{
   $Demo::keepRunning = false;
   for (%i = 1; %i < $Game::argc; %i++)
   {
      %arg = $Game::argv[%i];
      switch$ (%arg)
      {
         case "-run":
            $Demo::keepRunning = true;

         case "-console":
            $Demo::keepRunning = true;
            enableWinConsole(true);

         case "-telnet":
            $Demo::keepRunning = true;
            %listen = "";
            if (%i + 3 < $Game::argc && getSubStr($Game::argv[%i + 3], 0, 1) !$= "-")
               %listen = $Game::argv[%i + 3];
            telnetSetParameters($Game::argv[%i + 1], $Game::argv[%i + 2], %listen);
            %i += %listen $= "" ? 2 : 3;

         case "-debug":
            $Demo::keepRunning = true;
            dbgSetParameters($Game::argv[%i + 1], $Game::argv[%i + 2]);
            %i += 2;

         default:
            error("Unknown argument: " @ %arg);
      }
   }
}

function onExit()
{
   echo("Kavrel demo shutting down.");
}

printBanner();
parseArguments();

if ($Demo::keepRunning)
   echo("Running; evaluate quit(); to end.");
else
   quit();
