// Opens the window and shows the start screen; the status line counts the seconds the demo has run.
// The screen's menu: Play, Host, Join, Editors (the mission editor, the GUI editor, the shape viewer),
// Options and Quit.

// The screens are made once the window is open (or could not be): a control loads its profile's font
// when it is made, and a font read from the cache before there is a GL context keeps sheets that were
// never uploaded, so its text would draw as blocks.
function loadScreens()
{
   exec("./profiles.cs");
   exec("./startScreen.gui");
   exec("./console.cs");
   exec("./controlsDemo.gui");
   exec("./optionsDlg.cs");
   exec("./joinDlg.cs");
   exec("./playView.cs");
   exec("./editorTools.cs");
   exec("./terraformer.cs");
   exec("./terrainEditor.cs");
   exec("./missionTools.cs");
   exec("./chatHud.cs");
   exec("./serverBar.cs");
   exec("./audio.cs");
   exec("./guiEditor.cs");
   exec("./dialogs.cs");
   exec("./debugger.cs");
   exec("./intro.cs");
}

// The display device asks for this after it sets a mode: the whole window is drawn anew.
function resetCanvas()
{
   if (isObject(ChatHud))
      placeChatHud();
   if (isObject(Canvas))
      Canvas.repaint();
}

function openStartScreen()
{
   %opened = createCanvas("Kavrel Demo");
   loadScreens();
   loadKeyBindings();
   if (!%opened)
   {
      // The engine refuses a second window without saying why: with one copy at a time the likely
      // cause is another copy holding the lock.
      if ($pref::Gui::allowOtherInstances)
         error("The window could not be opened.");
      else
         error("The window could not be opened: another instance of the program holds the single-instance lock "
               @ "\"KavrelTest\" (or no display device is available); end that one first, or allow several "
               @ "instances with $pref::Gui::allowOtherInstances = 1.");
      return false;
   }
   startDemoAudio();
   Canvas.setCursor(DefaultCursor);
   StartVersion.setText(getVersionString());
   $Demo::status = "Starting...";
   layoutStartMenu();
   showStartSky();
   Canvas.setContent(StartScreen);
   startIntro();
   // The intro plays in the frame beside the menu.
   if (isObject(IntroVideoArea))
   {
      %at = StartVideoFrame.getPosition();
      IntroVideoArea.resize(getWord(%at, 0) + 2, getWord(%at, 1) + 2, getWord(StartVideoFrame.getExtent(), 0) - 4,
                            getWord(StartVideoFrame.getExtent(), 1) - 4);
   }
   $Demo::seconds = 0;
   schedule(1000, 0, tickStartScreen);
   return true;
}

function tickStartScreen()
{
   $Demo::seconds++;
   $Demo::status = "Running for " @ $Demo::seconds @ (($Demo::seconds == 1) ? " second" : " seconds");
   schedule(1000, 0, tickStartScreen);
}

// Shows on the start screen why something failed or ended; "" clears it.
function startNotice(%text)
{
   if (isObject(StartNotice))
      showNotice(StartNotice, %text);
}

// A notice wraps within its control's band (the fields bandTop and bandHeight): in the profile's
// font while it fits, else a size smaller, else cut short with "..." (the console has it
// whole). Its text stays in the control's field "text"; the control named by its field "box", if
// any, shows while there is text. What a server sent shows as it stands: no control character
// breaks the lines and no "<" starts markup. %color ("RRGGBB") is optional.
function showNotice(%control, %text, %color)
{
   %text = stripChars(%text, $Chat::controlChars);
   %control.text = %text;
   %control.color = %color;
   if (%control.box !$= "")
      %control.box.setVisible(%text !$= "");
   %shown = strreplace(%text, "<", "\xe2\x80\xb9");
   %head = "<just:center>" @ (%color $= "" ? "" : "<color:" @ %color @ ">");
   // Asleep, it cannot be laid out: it is fitted when it wakes.
   if (!%control.isAwake())
   {
      %control.setText(%head @ %shown);
      return;
   }
   %room = %control.bandHeight;
   for (%size = %control.profile.fontSize; %size >= %control.profile.fontSize - 2; %size -= 2)
   {
      %head = "<just:center><font:" @ %control.profile.fontType @ ":" @ %size @ ">" @
              (%color $= "" ? "" : "<color:" @ %color @ ">");
      %control.setText(%head @ %shown);
      %control.forceReflow();
      if (getWord(%control.getExtent(), 1) <= %room)
         break;
   }
   %cut = strlen(%shown);
   while (getWord(%control.getExtent(), 1) > %room && %cut > 0)
   {
      %cut = mFloor(%cut * 0.9);
      // Never inside a character of several bytes.
      while (%cut > 0 && strstr($Chat::utf8Tail, getSubStr(%shown, %cut, 1)) != -1)
         %cut--;
      %control.setText(%head @ getSubStr(%shown, 0, %cut) @ "...");
      %control.forceReflow();
   }
   %height = getWord(%control.getExtent(), 1);
   %control.resize(getWord(%control.getPosition(), 0), %control.bandTop + mFloor((%room - %height) / 2),
                   getWord(%control.getExtent(), 0), %height);
}

function StartNotice::onWake(%this)
{
   showNotice(%this, %this.text, %this.color);
}

// The built sky behind the menu, when there is one: first drawn, so that the world covers it.
function showStartSky()
{
   %sky = "content/sky/sky_side";
   if (isObject(StartSky) || !isFile(%sky @ ".png"))
      return;
   StartScreen.add(new GuiBitmapCtrl(StartSky)
   {
      profile = StartBackgroundProfile;
      horizSizing = "width";
      vertSizing = "height";
      position = "0 0";
      extent = StartScreen.getExtent();
      bitmap = %sky;
   });
   StartScreen.bringToFront(StartSky);
}

// The menu's buttons in a column in their box, in this order, whichever file made them (the join
// dialog makes its own).
$Start::menuButtons =
   "StartPlayButton StartHostButton StartJoinButton StartEditorsButton StartOptionsButton DemoQuitButton";
function layoutStartMenu()
{
   %at = StartMenuBox.getPosition();
   %x = getWord(%at, 0) + 10;
   %y = getWord(%at, 1) + 14;
   for (%i = 0; %i < getWordCount($Start::menuButtons); %i++)
   {
      %button = getWord($Start::menuButtons, %i);
      if (!isObject(%button))
         continue;
      %button.setProfile(StartMenuButtonProfile);
      StartPanel.add(%button);
      %button.resize(%x, %y, 200, 32);
      %y += 38;
   }
}

// Play: the skirmish against the bots, served in this program alone (no network port is opened).
function playGame()
{
   return flyAround($Server::DefaultMission);
}

// The mission editor: the valley served here, with F11's editor opened once the world has arrived.
function openMissionEditor()
{
   Canvas.popDialog(EditorsDlg);
   if (!flyAround($Server::DefaultMission))
   {
      startNotice("The mission editor could not open the valley.");
      return false;
   }
   schedule(100, 0, openEditorOnArrival);
   return true;
}

// Waits for the play view, which shows when the client has its control object; gives up when the
// connection goes first.
function openEditorOnArrival()
{
   if (!isObject(ServerConnection))
      return;
   if (!PlayView.isVisible())
   {
      schedule(100, 0, openEditorOnArrival);
      return;
   }
   if (!(isObject(DemoEditManager) && DemoEditManager.isAwake()))
      toggleEditManager(1);
}

// The GUI editor on the start screen, as F10 opens it.
function openGuiEditorFromMenu()
{
   Canvas.popDialog(EditorsDlg);
   toggleGuiEditor(1);
}

// The Editors menu offers every built shape to the viewer, the player's figure first chosen.
$Start::shapeFolder = "content/shapes/";
$Start::firstShape = "player";
function EditorsDlg::onWake(%this)
{
   EditorsShapeMenu.clear();
   $Start::shapeCount = 0;
   %choice = 0;
   %pattern = $Start::shapeFolder @ "*.dts";
   for (%file = findFirstFile(%pattern); %file !$= ""; %file = findNextFile(%pattern))
   {
      $Start::shape[$Start::shapeCount] = %file;
      EditorsShapeMenu.add(fileBase(%file), $Start::shapeCount);
      if (fileBase(%file) $= $Start::firstShape)
         %choice = $Start::shapeCount;
      $Start::shapeCount++;
   }
   EditorsShapeMenu.sort();
   if ($Start::shapeCount > 0)
      EditorsShapeMenu.setSelected(%choice);
   EditorsShapeButton.setActive($Start::shapeCount > 0);
}

function openShapeViewerFromMenu()
{
   %id = EditorsShapeMenu.getSelected();
   Canvas.popDialog(EditorsDlg);
   if (!($Start::shapeCount > 0 && %id >= 0 && %id < $Start::shapeCount))
   {
      error("The shape viewer has no shape: the demo's content is not built.");
      startNotice("The demo's shapes are not built (scripts/run.sh builds them).");
      return false;
   }
   openShapeViewer($Start::shape[%id]);
   return true;
}
