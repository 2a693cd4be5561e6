// Opens the window and shows the start screen; the status line counts the seconds the demo has run.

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

function openStartScreen()
{
   %opened = createCanvas("Kavrel Demo");
   loadScreens();
   if (!%opened)
   {
      error("The window could not be opened.");
      return false;
   }
   startDemoAudio();
   Canvas.setCursor(DefaultCursor);
   StartVersion.setText(getVersionString());
   $Demo::status = "Starting...";
   Canvas.setContent(StartScreen);
   startIntro();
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
      StartNotice.setText(%text);
}
