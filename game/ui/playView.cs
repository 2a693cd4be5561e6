// The play view: the world from the control object's camera (a GameTSCtrl) under the start screen's
// other controls, shown once the server has given this client its control object. Its HUD: a
// crosshair, the time since joining, a bar of the camera's height over the lake, a line that lists
// the keys and, when "$pref::Demo::showFps" is on (F toggles it), the frame rate. In a skirmish also,
// at the bottom right, the round's score, the blaster's rounds and the player's health and energy
// bars; the names over the other fighters' heads; and, while Tab is held, the score board
// (ui/scoreboard.cs). The server sends the score and the rounds (clientCmdSkirmishHud).

if ($pref::Demo::showFps $= "")
   $pref::Demo::showFps = false;
// The height the altitude bar shows full, over the lake's surface.
$Demo::altitudeRange = 150;

new GuiControlProfile(PlayViewProfile)
{
   modal = false;
};

new GuiControlProfile(PlayHelpBarProfile)
{
   opaque = true;
   fillColor = "12 20 32 200";
};

new GuiControlProfile(PlayHelpProfile : GuiTextProfile)
{
   fontSize = 14;
   justify = "center";
};

// The key line, a size smaller, so that it fits across a window 640 wide.
new GuiControlProfile(PlayHelpLineProfile : PlayHelpProfile)
{
   fontSize = 12;
};

new GuiControlProfile(PlayFpsProfile : GuiTextProfile)
{
   fontSize = 14;
   fontColor = "255 230 130 255";
};

new GuiControlProfile(PlayAmmoProfile : GuiTextProfile)
{
   fontSize = 16;
   justify = "right";
   fontColor = "255 236 170 255";
};

// The dark copies of the bottom-right lines that outline them, so that they stay readable over lit
// grass and sand (see hudLine).
new GuiControlProfile(PlayOutlineProfile : PlayAmmoProfile)
{
   fontColor = "24 18 8 255";
};

new GuiControlProfile(PlayNameProfile : GuiTextProfile)
{
   fontSize = 14;
};

new GuiControlProfile(PlayGraphProfile)
{
   opaque = true;
   fillColor = "0 0 0 110";
};

new GameTSCtrl(PlayView)
{
   profile = PlayViewProfile;
   horizSizing = "width";
   vertSizing = "height";
   position = "0 0";
   extent = "800 600";
   visible = false;

   // The crosshair (content/hud/crosshair.png, made by the content builder) at the centre.
   new GuiBitmapCtrl(PlayCrosshair)
   {
      profile = PlayViewProfile;
      horizSizing = "center";
      vertSizing = "center";
      position = "384 284";
      extent = "32 32";
      bitmap = "content/hud/crosshair";
   };

   // The time since joining, at the top right under the key line (which takes the window's width).
   new GuiClockHud(PlayClock)
   {
      profile = PlayHelpProfile;
      horizSizing = "left";
      position = "712 74";
      extent = "80 24";
      fillColor = "0 0 0 0.5";
   };

   // The camera's height over the lake, under the clock.
   new GuiGenericBarHud(PlayAltitudeBar)
   {
      profile = PlayViewProfile;
      horizSizing = "left";
      position = "712 104";
      extent = "80 10";
      minValue = 0;
      maxValue = 1;
      fillColor = "0.35 0.75 1 0.9";
      backgroundFillColor = "0 0 0 0.5";
      frameColor = "0.9 0.9 0.9 1";
      showBackgroundFill = true;
      showFrame = true;
      fillSpeed = 2;
      drainSpeed = 2;
   };

   new GuiTextCtrl(PlayFps)
   {
      profile = PlayFpsProfile;
      position = "8 74";
      extent = "400 18";
      visible = false;
   };

   // The frame time in milliseconds, four samples a second, under the frame-rate line (F), in red: the
   // chart's first plot is white, on its white wash.
   new GuiGraphCtrl(PlayFrameGraph)
   {
      profile = PlayGraphProfile;
      position = "8 94";
      extent = "240 60";
      visible = false;
   };

   // The other fighters' names over their heads, where the camera sees them.
   new GuiShapeNameHud(PlayNames)
   {
      profile = PlayNameProfile;
      horizSizing = "width";
      vertSizing = "height";
      position = "0 0";
      extent = "800 600";
      showFill = false;
      showFrame = false;
      textColor = "1 1 0.85 1";
      verticalOffset = 0.4;
      distanceFade = 0.2;
   };

   // The round's score at the bottom right (the chat area has the bottom left), health, energy and
   // rounds under it: see addHudLine below. The bars show only while the player is driven, not the
   // observer camera.
   new GuiHealthBarHud(PlayHealthBar)
   {
      profile = PlayViewProfile;
      horizSizing = "left";
      vertSizing = "top";
      position = "600 556";
      extent = "190 14";
      showFill = true;
      showFrame = true;
      fillColor = "0 0 0 0.5";
      frameColor = "0.9 0.9 0.9 1";
      damageFillColor = "0.85 0.15 0.1 1";
      pulseRate = 500;
      pulseThreshold = 0.3;
   };

   new GuiHealthBarHud(PlayEnergyBar)
   {
      profile = PlayViewProfile;
      horizSizing = "left";
      vertSizing = "top";
      position = "600 576";
      extent = "190 10";
      showFill = true;
      showFrame = true;
      displayEnergy = true;
      fillColor = "0 0 0 0.5";
      frameColor = "0.9 0.9 0.9 1";
      damageFillColor = "0.3 0.6 1 1";
   };

   // The keys, in a line under the server bar across the window (the chat area has the bottom left):
   // at 640 x 480 it still holds the whole line.
   new GuiControl(PlayHelpBar)
   {
      profile = PlayHelpBarProfile;
      horizSizing = "width";
      position = "8 46";
      extent = "784 22";

      new GuiTextCtrl(PlayHelpLine)
      {
         profile = PlayHelpLineProfile;
         horizSizing = "width";
         position = "0 2";
         extent = "784 18";
         text = "WASD run, space jump, click fire, Q reload, Tab scores, X view, O observer, V car, R storm, F11 edit, T chat, Esc leave";
      };
   };
};

// Drawn first: the chat and the server bar stay over the world.
StartScreen.add(PlayView);
StartScreen.bringToFront(PlayView);

exec("./scoreboard.cs");

// A bottom-right line named %name, over four dark copies a pixel off diagonally that outline it
// (hudLine sets all five).
function addHudLine(%name, %position, %height)
{
   %box = new GuiControl()
   {
      profile = PlayViewProfile;
      horizSizing = "left";
      vertSizing = "top";
      position = %position;
      extent = 192 SPC %height + 2;
   };
   for (%i = 0; %i < 4; %i++)
      %box.add(new GuiTextCtrl() { profile = PlayOutlineProfile; position = (%i % 2) * 2 SPC mFloor(%i / 2) * 2;
                                   extent = 190 SPC %height; text = ""; });
   %box.add(new GuiTextCtrl(%name) { profile = PlayAmmoProfile; position = "1 1"; extent = 190 SPC %height; text = ""; });
   PlayView.add(%box);
}

// This player's kills of the limit, the leader (or the winner while a round is over), the rounds.
addHudLine(PlayScoreLine, "599 485", 18);
addHudLine(PlayLeaderLine, "599 505", 18);
addHudLine(PlayAmmo, "599 529", 20);

function showPlayView()
{
   // The world, once it is here, is not kept behind the start screen's intro.
   endIntro();
   PlayView.setVisible(true);
   PlayClock.setTime(0);
   StartPanel.setVisible(false);
   placeChatHud();
   $Demo::pointerChosen = false;
   setMouseLook(true);
   updatePlayHud();
}

function hidePlayView()
{
   cancel($Demo::hudSchedule);
   // Cleared on leaving, not on showing: the server's first line may come before the view shows, and
   // it sends the line again only when it changes.
   hudLine(PlayScoreLine, "");
   hudLine(PlayLeaderLine, "");
   hudLine(PlayAmmo, "");
   hideScoreBoard();
   setMouseLook(false);
   PlayView.setVisible(false);
   StartPanel.setVisible(true);
   placeChatHud();
}

// The bar, the frame-rate line and its chart follow the camera and the frame rate, four times a second.
function updatePlayHud()
{
   cancel($Demo::hudSchedule);
   if (!PlayView.isVisible())
      return;
   %camera = isObject(ServerConnection) ? ServerConnection.getControlObject() : 0;
   if (isObject(%camera))
   {
      %height = (getWord(%camera.getPosition(), 2) - $Mission::lakeLevel) / $Demo::altitudeRange;
      PlayAltitudeBar.setValue(%height < 0 ? 0 : (%height > 1 ? 1 : %height));
   }
   PlayFps.setVisible($pref::Demo::showFps);
   PlayFrameGraph.setVisible($pref::Demo::showFps);
   if ($pref::Demo::showFps)
   {
      PlayFps.setText(frameRateLine());
      %ms = 0;
      if ($fps::real > 0)
         %ms = 1000 / $fps::real;
      PlayFrameGraph.addDatum(1, %ms);
   }
   $Demo::hudSchedule = schedule(250, 0, updatePlayHud);
}

// The server's score line: this player's kills, the leader and its kills, the limit, the winner
// while a round is over, and the blaster's rounds ("magazine reserve", or "" without a blaster). A
// server is a peer like any other: the numbers are taken as numbers and the names bounded.
function clientCmdSkirmishHud(%kills, %leader, %leaderKills, %limit, %winner, %ammo)
{
   %leader = chatText(detag(%leader));
   %winner = chatText(detag(%winner));
   hudLine(PlayScoreLine, "Kills " @ mFloor(%kills) @ " of " @ mFloor(%limit));
   hudLine(PlayLeaderLine, %winner !$= "" ? %winner @ " wins the round" : "Leader " @ %leader @ " " @ mFloor(%leaderKills));
   %ammo = detag(%ammo);
   hudLine(PlayAmmo, getWordCount(%ammo) == 2 ? "Blaster " @ mFloor(getWord(%ammo, 0)) @ " / " @ mFloor(getWord(%ammo, 1)) : "");
}

// A bottom-right line's text, and its outline's: four dark copies a pixel off diagonally, under it.
function hudLine(%line, %text)
{
   %box = %line.getGroup();
   for (%i = 0; %i < %box.getCount(); %i++)
      %box.getObject(%i).setText(%text);
}

// The frame rate as the HUD shows it.
function frameRateLine()
{
   return "FPS " @ trim($fps::real) @ " (" @ frameMs() @ " ms)";
}

// The mean frame time in milliseconds, from the engine's running frame rate.
function frameMs()
{
   return $fps::real > 0 ? mFloatLength(1000 / $fps::real, 1) : "-";
}

function toggleFps(%down)
{
   if (!%down)
      return;
   $pref::Demo::showFps = !$pref::Demo::showFps;
   $Demo::prefsChanged = true;
   updatePlayHud();
}

// The editors and the tools opened from the console: while one is open it keeps the pointer, whatever
// the game under it does (a new player after a death takes no mouse look from it).
$Demo::pointerDialogs = "EditorToolsDlg TerrainEditorDlg GuiEditorGui ShowToolDlg MissionAreaDlg TerraformerDlg " @
                        "DebuggerDlg GraphDlg SourceDlg";

function pointerDialogOpen()
{
   for (%i = 0; %i < getWordCount($Demo::pointerDialogs); %i++)
   {
      %dialog = getWord($Demo::pointerDialogs, %i);
      if (isObject(%dialog) && %dialog.isAwake())
         return true;
   }
   return false;
}

// Mouse look: the cursor goes and the mouse turns the camera; M brings the cursor back for the
// chat and the server bar.
function setMouseLook(%on)
{
   if (%on && pointerDialogOpen())
      %on = false;
   $Demo::mouseLook = %on;
   if (!isObject(Canvas))
      return;
   if (%on)
      Canvas.cursorOff();
   else
      Canvas.cursorOn();
   lockMouse(%on);
}

function toggleMouseLook(%down)
{
   if (%down && PlayView.isVisible() && !pointerDialogOpen())
   {
      setMouseLook(!$Demo::mouseLook);
      $Demo::pointerChosen = !$Demo::mouseLook;
   }
}

// Back in the play view from an editor, a tool or the console: the mouse turns the camera again and
// the pointer goes, unless M asked for it or an editor or tool still needs it.
function resumeMouseLook()
{
   if (!isObject(PlayView) || !PlayView.isVisible() || $Demo::pointerChosen)
      return;
   setMouseLook(true);
}

// One line of what a frame costs: the frame time, the triangles of the last frame by kind (the
// rendering's counters, which this switches on) and the ghosts this client holds.
function metrics()
{
   if (!$Demo::metricsOn)
   {
      // The counters count from the next frame on: one is drawn now, so that this call has a frame
      // to report.
      GLEnableMetrics(true);
      $Demo::metricsOn = true;
      if (isObject(Canvas))
         Canvas.repaint();
   }
   %triangles = $OpenGL::triCount0 + $OpenGL::triCount1 + $OpenGL::triCount2 + $OpenGL::triCount3;
   %line = "frame " @ frameMs() @ " ms (" @ trim($fps::real) @ " fps)";
   %line = %line @ "; triangles " @ %triangles @ " (terrain " @ $OpenGL::triCount1 @ ", interiors " @
           $OpenGL::triCount2 @ ", shapes " @ $OpenGL::triCount3 @ ", other " @ $OpenGL::triCount0 @ ")";
   // Every object the server ghosted here, and the ones of them it scopes to this client as it moves.
   if (isObject(ServerConnection))
      %line = %line @ "; ghosts " @ ServerConnection.getCount() @ " (" @ ServerConnection.getGhostsActive() @ " scoped)";
   else
      %line = %line @ "; ghosts 0";
   echo(%line);
   return %line;
}
