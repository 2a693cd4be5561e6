// Kavrel demo: the entry script.
//
//    kavrel [-run] [-console] [-telnet <port> <password> [<listenPassword>]] [-debug <port> <password>]
//           [-dedicated [-mission <name>] [-port <port>]] [-host [-mission <name>] [-port <port>]]
//           [-fly [-mission <name>]] [-connect <address>] [-playDemo <file>] [-shot <file>]
//           [-password <password>] [-record <file>] [-netsim <packetLoss> <delayMs>]
//
// kavrel -h (or --help) prints these options and quits before anything of the game starts; an unknown
// option or a missing value (an option where the value belongs counts as none) ends the program
// before its window opens.
// Without -dedicated it opens the window (800 x 600 unless "$pref::Video::resolution" says otherwise;
// offscreen where there is no display) with the start screen. With no arguments it reports the
// build and quits. -run keeps the engine running until "quit();"
// is evaluated; -console also switches on the line editor on the terminal; -telnet and -debug open
// the remote console and the script debugger on the loopback address.
//
// -dedicated runs a server without a window on the port given by -port (28000 by default; 0 takes
// any free port), with the mission -mission names (missions/<name>.mis; none without it); -host
// opens the window, serves the mission ("valley" unless -mission names another) on that port and
// joins it, as the start screen's Host button does; -fly serves it for this program alone, as Play
// does; -shot saves a picture of the world to that file (PNG; a plain name in screenshots/, a path
// only below the game folder) two seconds after it first shows lit, prints where, and quits (a join
// that fails ends the program with a failure); -connect joins the server at an address such as
// IP:127.0.0.1:28000; -playDemo plays back what -record saved of a connection; neither -shot nor
// -record writes over a script, mission or preferences file. -password is the server's join
// password, or the one the client joins with; -netsim makes this end drop that share of its packets
// and delay the rest, to try the game over a bad network.
//
// Except on a dedicated server, ctrl-q quits, escape closes the console, leaves the server joined or
// quits, and ~ toggles the console (keys.cs).
//
// The preferences ("$pref::..." variables) live in prefs.cs, which the options dialog writes and the
// next start runs before the window opens.

function askedForHelp()
{
   for (%i = 1; %i < $Game::argc; %i++)
      if ($Game::argv[%i] $= "-h" || $Game::argv[%i] $= "--help")
         return true;
   return false;
}

function printUsage()
{
   echo("usage: kavrel [options]           (run in the demo's game folder)");
   echo("       kavrel <script.cs> [arguments]");
   echo("");
   echo("Without options it prints the build and quits. Options:");
   echo("  -run                             keep running (with the start screen) until quit");
   echo("  -console                         also read console lines from the terminal");
   echo("  -fly [-mission <name>]           fly around the mission (\"valley\" by default) alone");
   echo("  -host [-mission <name>] [-port <port>]");
   echo("                                   serve the mission for others (port 28000 by default) and join it");
   echo("  -dedicated [-mission <name>] [-port <port>]");
   echo("                                   a server without a window (port 0: any free port)");
   echo("  -connect <address>               join a server, e.g. IP:127.0.0.1:28000");
   echo("  -password <password>             the server's join password, or the one to join with");
   echo("  -record <file>                   record the connection into demos/<file> (never over a");
   echo("                                   script, mission or preferences file)");
   echo("  -playDemo <file>                 play back demos/<file>, then quit");
   echo("  -shot <file>                     save a PNG of the world two seconds after it shows lit into");
   echo("                                   screenshots/<file> (unless <file> names a folder below the");
   echo("                                   game folder; nothing is written outside it, nor over a");
   echo("                                   script), then quit; status 1 when the join fails");
   echo("  -netsim <packetLoss> <delayMs>   drop that share of packets and delay the rest");
   echo("  -telnet <port> <password> [<listenPassword>]");
   echo("                                   the remote console on the loopback address");
   echo("  -debug <port> <password>         the script debugger on the loopback address");
   echo("  -h, --help                       print this and quit");
}

// Until the game has started there is nothing to save or stop at exit; the game's own onExit is
// defined further down.
function onExit()
{
}

// Before the preferences, the banner or the window: the options alone.
if (askedForHelp())
{
   printUsage();
   quit();
   return;
}

$Demo::prefsFile = "prefs.cs";
// The floor a join's download keeps over its last 30 s, before the player's preferences. A host at
// one frame a second sends one packet a second, 441 bytes of the file: 128 lets it through with two
// thirds of its packets taken by other traffic, or paused 20 s of the 30. A hostile server just
// above it still ends a file of the largest size (16 MB) within 36 hours, and the loading screen
// shows the time left from the first seconds, where Cancel ends the join.
$pref::Net::DownloadMinRate = 128;
// The engine's own network rates, before the player's preferences: a rate still at its value is
// one the player left alone (useNetworkRates).
$Demo::netRateNames = "PacketRateToServer PacketRateToClient PacketSize";
for (%i = 0; %i < getWordCount($Demo::netRateNames); %i++)
   $Demo::engineNetRate[getWord($Demo::netRateNames, %i)] = getVariable("$pref::Net::" @ getWord($Demo::netRateNames, %i));
// A prefs file that does not run (damaged on disk, or cut short) gives what its lines still say:
// each line export writes, "$pref::name = value;", is read on its own, and nothing else runs. The
// file stays as it is until the player changes a preference (onExit saves only then).
function loadDamagedPrefs(%file)
{
   %kept = 0;
   %left = 0;
   %reader = new FileObject();
   // Of any size: one too large to load whole still gives its lines.
   if (%reader.openForReadLarge(%file))
   {
      while (!%reader.isEOF())
      {
         %line = trim(%reader.readLine());
         if (%line $= "" || getSubStr(%line, 0, 2) $= "//")
            continue;
         if (setPrefFromLine(%line))
            %kept++;
         else
            %left++;
      }
      %reader.close();
   }
   %reader.delete();
   error("The preferences in " @ %file @ " are damaged: " @ %kept @ " of their lines were used, " @ %left @
         " left out; the rest are the defaults. The file is kept as it is until a preference changes.");
}

$Demo::prefNameChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_:";

// One line of a prefs file as export writes it: a $pref:: variable set to a quoted text or a number.
// True when the line had that form and the variable now holds its value.
function setPrefFromLine(%line)
{
   %equals = strpos(%line, " = ");
   if (%equals <= 7 || getSubStr(%line, 0, 7) !$= "$pref::" || getSubStr(%line, strlen(%line) - 1, 1) !$= ";")
      return false;
   %name = getSubStr(%line, 0, %equals);
   if (stripChars(getSubStr(%name, 1, strlen(%name)), $Demo::prefNameChars) !$= "" ||
       strstr(%name, ":::") != -1 || getSubStr(%name, strlen(%name) - 1, 1) $= ":")
      return false;
   %value = getSubStr(%line, %equals + 3, strlen(%line) - %equals - 4);
   if (getSubStr(%value, 0, 1) $= "\"" && strlen(%value) >= 2 && getSubStr(%value, strlen(%value) - 1, 1) $= "\"")
   {
      %value = getSubStr(%value, 1, strlen(%value) - 2);
      // Only escaped quotes inside: a bare one means two lines ran together.
      if (strstr(strreplace(strreplace(%value, "\\\\", ""), "\\\"", ""), "\"") != -1)
         return false;
      %value = collapseEscape(%value);
   }
   else if (%value $= "" || stripChars(%value, "0123456789.-+e") !$= "")
      return false;
   // The name is plain (checked above), so the assignment runs nothing else.
   $Demo::prefLineValue = %value;
   eval(%name @ " = $Demo::prefLineValue;");
   $Demo::prefLineValue = "";
   return true;
}

// Zeros are what a crash near a save leaves, and exec runs a file's text only to its first zero. Each
// line as read leaves its zeros out: a file larger than its lines and their line ends held some.
function prefsHaveZeros(%file)
{
   %length = 0;
   %reader = new FileObject();
   if (%reader.openForReadLarge(%file))
   {
      while (!%reader.isEOF())
         %length += strlen(%reader.readLine()) + 2;
      %reader.close();
   }
   %reader.delete();
   return fileSize(%file) > %length;
}

// A syntax error anywhere keeps the whole file from running; each report moves the hash on. A file
// that exec refuses whole (one too large to load) or that holds zeros is damaged too.
if (isFile($Demo::prefsFile))
{
   %errors = $ScriptErrorHash;
   if (!exec($Demo::prefsFile) || $ScriptErrorHash !$= %errors || prefsHaveZeros($Demo::prefsFile))
      loadDamagedPrefs($Demo::prefsFile);
}

// Copies of the demo run side by side on one machine (a second player, or a client beside a host to
// try the network); a game that wants one window at a time sets this false in prefs.cs.
if ($pref::Gui::allowOtherInstances $= "")
   $pref::Gui::allowOtherInstances = true;

// A damaged or hand-edited size the device refuses would leave the demo without a window.
%res = $pref::Video::resolution;
if (%res !$= "" && !(getWord(%res, 0) >= 480 && getWord(%res, 1) >= 360))
{
   error("The saved screen size \"" @ %res @ "\" is not usable; starting at 800 x 600.");
   $pref::Video::resolution = "800 600 32";
}

// The mod paths: a server sends a client that lacks a file only what lies under them, the built
// content (shapes, textures, sounds, the terrain and the building), the lights' texture and the
// terrains of the missions the editor saved (never a script: only data files are sent). Those not
// there (a server started without the built content) are left out, which then sends nothing.
function setContentModPaths()
{
   %present = " " @ getDirectoryList("", 0) @ " ";
   %candidates = "content common missions";
   %paths = "";
   for (%i = 0; %i < getWordCount(%candidates); %i++)
   {
      %directory = getWord(%candidates, %i);
      if (strstr(%present, " " @ %directory @ " ") != -1)
         %paths = %paths $= "" ? %directory : %paths @ ";" @ %directory;
   }
   if (%paths !$= "")
      setModPaths(%paths);
}
setContentModPaths();

// Play over the network (hosting, a dedicated server, joining) at the network's fastest rates: a
// client joining a mission it lacks downloads its terrain, about 450 KB, in half a minute instead
// of four. Only rates the player left at the engine's own are raised, and only for the session:
// a rate the player set stays as set, prefs.cs never keeps the session's, and a game for one
// player alone keeps the engine's own.
$Demo::networkRates = "32 32 450";

function setNetRate(%name, %value)
{
   eval("$pref::Net::" @ %name @ " = " @ mFloor(%value) @ ";");
}

function useNetworkRates()
{
   for (%i = 0; %i < getWordCount($Demo::netRateNames); %i++)
   {
      %name = getWord($Demo::netRateNames, %i);
      if ($Demo::sessionNetRate[%name] !$= "" || getVariable("$pref::Net::" @ %name) != $Demo::engineNetRate[%name])
         continue;
      $Demo::sessionNetRate[%name] = getWord($Demo::networkRates, %i);
      setNetRate(%name, $Demo::sessionNetRate[%name]);
   }
}

// The rates the session raised go back to the engine's own, unless the player has set them since.
// With %keep the session goes on (the preferences are being saved) and the names put back are
// returned, for useSessionNetRates to raise again.
function dropSessionNetRates(%keep)
{
   %dropped = "";
   for (%i = 0; %i < getWordCount($Demo::netRateNames); %i++)
   {
      %name = getWord($Demo::netRateNames, %i);
      %session = $Demo::sessionNetRate[%name];
      if (%session $= "")
         continue;
      if (getVariable("$pref::Net::" @ %name) == %session)
      {
         setNetRate(%name, $Demo::engineNetRate[%name]);
         %dropped = %dropped SPC %name;
      }
      if (!%keep)
         $Demo::sessionNetRate[%name] = "";
   }
   return trim(%dropped);
}

function useSessionNetRates(%names)
{
   for (%i = 0; %i < getWordCount(%names); %i++)
      setNetRate(getWord(%names, %i), $Demo::sessionNetRate[getWord(%names, %i)]);
}

exec("server.cs");
exec("bots.cs");
exec("client.cs");
exec("keys.cs");
exec("ui/startScreen.cs");

function printBanner()
{
   echo(getVersionString() @ " (" @ getBuildString() @ " build, compiled " @ getCompileTimeString() @ ")");
   echo("Version number: " @ getVersionNumber());
}

// The options parseArguments takes, in lower case as its switch compares them.
$Demo::optionNames = " -run -console -telnet -debug -dedicated -host -mission -port -fly -shot -connect -playdemo " @
                     "-password -record -netsim -h --help ";

// Whether %text is one of the options: as an option's value it means the value was left out.
function isOptionName(%text)
{
   return %text !$= "" && strstr(%text, " ") == -1 && strstr($Demo::optionNames, " " @ strlwr(%text) @ " ") != -1;
}

// How many of the %count arguments after the one at %i are there and not options.
function optionValueCount(%i, %count)
{
   for (%n = 0; %n < %count; %n++)
      if (%i + %n + 1 >= $Game::argc || isOptionName($Game::argv[%i + %n + 1]))
         break;
   return %n;
}

// Whether the %count values after an option are there; an error when they are not (an option in
// their place, as in "-telnet 23456 -dedicated", is none: taken as the value it would start nothing).
function hasOptionValues(%i, %name, %count)
{
   if (optionValueCount(%i, %count) == %count)
      return true;
   error("Missing value after " @ %name);
   $Demo::badArguments = true;
   return false;
}

// The value after an option; an error when it is missing.
function optionValue(%i, %name)
{
   return hasOptionValues(%i, %name, 1) ? $Game::argv[%i + 1] : "";
}

// Whether %text is a port number from %least to 65535, in decimal digits alone: "abc" and "0x10"
// would otherwise count as 0, which opens a port at random.
function isPortText(%text, %least)
{
   return %text !$= "" && strlen(%text) <= 5 && stripChars(%text, "0123456789") $= "" && %text >= %least &&
          %text <= 65535;
}

// Whether %text after %option is a port a remote console or debugger listens on; an error when not
// (0 listens nowhere, and "abc" or "0x10" would count as 0: either would start none, without a word).
function isListenPortValue(%option, %text)
{
   if (isPortText(%text, 1))
      return true;
   error("Bad value after " @ %option @ ": " @ %text @ " (a port is a number from 1 to 65535)");
   $Demo::badArguments = true;
   return false;
}

function writesOverScript(%option, %file)
{
   if (%file $= "" || !isScriptFileName(%file))
      return false;
   error(%option SPC %file @ ": the game never writes over its scripts, missions or preferences (names ending in " @
         ".cs, .gui, .mis, .bas, .dso or .edso).");
   return true;
}

function parseArguments()
{
   $Demo::keepRunning = false;
   $Demo::badArguments = false;
   $Demo::mode = "";
   $Demo::port = $Server::DefaultPort;
   $Demo::password = "";
   $Demo::recordFile = "";
   $Demo::netLoss = "";
   $Demo::mission = "";
   $Demo::shotFile = "";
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
            if (hasOptionValues(%i, %arg, 2))
            {
               %listen = "";
               if (%i + 3 < $Game::argc && getSubStr($Game::argv[%i + 3], 0, 1) !$= "-")
                  %listen = $Game::argv[%i + 3];
               if (isListenPortValue(%arg, $Game::argv[%i + 1]))
                  telnetSetParameters($Game::argv[%i + 1], $Game::argv[%i + 2], %listen);
               %i += %listen $= "" ? 2 : 3;
            }
            else
               %i += optionValueCount(%i, 2);

         case "-debug":
            $Demo::keepRunning = true;
            if (hasOptionValues(%i, %arg, 2))
            {
               if (isListenPortValue(%arg, $Game::argv[%i + 1]))
                  dbgSetParameters($Game::argv[%i + 1], $Game::argv[%i + 2]);
               %i += 2;
            }
            else
               %i += optionValueCount(%i, 2);

         case "-dedicated":
            $Demo::keepRunning = true;
            $Demo::mode = "server";

         case "-host":
            $Demo::keepRunning = true;
            $Demo::mode = "host";

         case "-mission":
            $Demo::mission = optionValue(%i, %arg);
            %i += optionValueCount(%i, 1);

         case "-port":
            $Demo::port = optionValue(%i, %arg);
            if (optionValueCount(%i, 1) == 1 && !isPortText($Demo::port, 0))
            {
               error("Bad value after -port: " @ $Demo::port @ " (a port is a number from 0 to 65535)");
               $Demo::badArguments = true;
            }
            %i += optionValueCount(%i, 1);

         case "-fly":
            $Demo::keepRunning = true;
            $Demo::mode = "fly";

         case "-shot":
            $Demo::shotFile = optionValue(%i, %arg);
            %i += optionValueCount(%i, 1);

         case "-connect":
            $Demo::keepRunning = true;
            $Demo::mode = "client";
            $Demo::address = optionValue(%i, %arg);
            %i += optionValueCount(%i, 1);

         case "-playDemo":
            $Demo::keepRunning = true;
            $Demo::mode = "demo";
            $Demo::demoFile = optionValue(%i, %arg);
            %i += optionValueCount(%i, 1);

         case "-password":
            $Demo::password = optionValue(%i, %arg);
            %i += optionValueCount(%i, 1);

         case "-record":
            $Demo::recordFile = optionValue(%i, %arg);
            %i += optionValueCount(%i, 1);

         case "-netsim":
            if (hasOptionValues(%i, %arg, 2))
            {
               $Demo::netLoss = $Game::argv[%i + 1];
               $Demo::netDelay = $Game::argv[%i + 2];
            }
            %i += optionValueCount(%i, 2);

         default:
            error("Unknown argument: " @ %arg);
            $Demo::badArguments = true;
      }
   }
}

// Applies -netsim to a connection of this end.
function applyNetSim(%conn)
{
   if ($Demo::netLoss !$= "")
      %conn.setSimulatedNetParams($Demo::netLoss, $Demo::netDelay);
}

// Chat lines as both ends keep them: without control characters (line breaks, colour codes, the
// byte that starts a tagged string), trimmed, and at most $Chat::maxLength bytes without cutting a
// character in two. The view interprets control characters, not mark-up, so stripping tags would not do.
$Chat::maxLength = 120;
$Chat::controlChars = "\x1f\x1e\x1d\x1c\x1b\x1a\x19\x18\x17\x16\x15\x14\x13\x12\x11\x10\x0f\x0e\x0d\x0c\x0b\x0a\x09\x08\x07\x06\x05\x04\x03\x02\x01\x7f";
$Chat::utf8Tail = "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d\x8e\x8f\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9a\x9b\x9c\x9d\x9e\x9f\xa0\xa1\xa2\xa3\xa4\xa5\xa6\xa7\xa8\xa9\xaa\xab\xac\xad\xae\xaf\xb0\xb1\xb2\xb3\xb4\xb5\xb6\xb7\xb8\xb9\xba\xbb\xbc\xbd\xbe\xbf";

function chatText(%text)
{
   %text = trim(stripChars(%text, $Chat::controlChars));
   if (strlen(%text) <= $Chat::maxLength)
      return %text;
   %cut = $Chat::maxLength;
   while (%cut > 0 && strstr($Chat::utf8Tail, getSubStr(%text, %cut, 1)) != -1)
      %cut--;
   return trim(getSubStr(%text, 0, %cut));
}

function savePrefs()
{
   %session = dropSessionNetRates(true);
   export("$pref::*", $Demo::prefsFile);
   useSessionNetRates(%session);
}

function onExit()
{
   if ($Demo::prefsChanged)
      savePrefs();
   if ($Demo::mode $= "server" || $Demo::hosting)
      stopServer();
   if ($Demo::audio)
      OpenALShutdownDriver();
   echo("Kavrel demo shutting down.");
}

printBanner();
parseArguments();
// A mistyped option ends the program with a failure before its window opens: what it asked for is
// unclear.
if ($Demo::badArguments)
{
   error("kavrel -h lists the options.");
   $Demo::mode = "";
   $Demo::keepRunning = false;
   quit(1);
}
// A picture or demo named like a script would replace it, and the game would not start again: it ends
// the program with a failure before anything starts.
else if (writesOverScript("-shot", $Demo::shotFile) || writesOverScript("-record", $Demo::recordFile))
{
   $Demo::badArguments = true;
   $Demo::mode = "";
   $Demo::keepRunning = false;
   quit(1);
}
else if ($Demo::mode !$= "server")
   initDemoKeys();

// Everything but the dedicated server has a window with the start screen. A game that allows one copy
// at a time and finds the window refused ends, and whoever started it sees the failure: the likely
// cause is another copy, and this one would otherwise run on unseen until killed. Without a display the
// demo goes on windowless, as the program tests run it.
if ($Demo::mode !$= "server" && !$Demo::badArguments && !openStartScreen() && !$pref::Gui::allowOtherInstances)
{
   $Demo::mode = "";
   $Demo::keepRunning = false;
   quit(1);
}

switch$ ($Demo::mode)
{
   case "server":
      // What the join dialog's list shows for a server nobody named.
      if ($Pref::Server::Name $= "")
         $Pref::Server::Name = "Kavrel Demo Server";
      if (!startDedicatedServer($Demo::port, $Demo::password, $Demo::mission))
         $Demo::keepRunning = false;
   case "host":
      hostGame($Demo::port, $Demo::mission $= "" ? $Server::DefaultMission : $Demo::mission);
   case "fly":
      flyAround($Demo::mission $= "" ? $Server::DefaultMission : $Demo::mission);
   case "client":
      // Without a window a join that cannot start has ended the program.
      if (!connectToServer($Demo::address, $Demo::password) && !hasShownWindow())
         $Demo::keepRunning = false;
   case "demo":
      if (!playDemoFile($Demo::demoFile))
         $Demo::keepRunning = false;
}

if ($Demo::keepRunning)
   echo("Running; evaluate quit(); to end.");
else
   quit();
