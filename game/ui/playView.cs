// The play view: the world from the control object's camera (a GameTSCtrl) under the start screen's
// other controls, shown once the server has given this client its control object, with a line
// that lists the keys.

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

new GameTSCtrl(PlayView)
{
   profile = PlayViewProfile;
   horizSizing = "width";
   vertSizing = "height";
   position = "0 0";
   extent = "800 600";
   visible = false;

   // The time since joining, at the top right.
   new GuiClockHud(PlayClock)
   {
      profile = PlayHelpProfile;
      horizSizing = "left";
      position = "712 8";
      extent = "80 24";
      fillColor = "0 0 0 0.5";
   };

   // The keys, in a line at the bottom right (the chat area has the bottom left).
   new GuiControl(PlayHelpBar)
   {
      profile = PlayHelpBarProfile;
      horizSizing = "left";
      vertSizing = "top";
      position = "440 572";
      extent = "352 22";

      new GuiTextCtrl(PlayHelpLine)
      {
         profile = PlayHelpProfile;
         position = "0 2";
         extent = "352 18";
         text = "WASD fly, E/C up/down, arrows turn, T chat, Esc leave";
      };
   };
};

// Drawn first: the chat and the server bar stay over the world.
StartScreen.add(PlayView);
StartScreen.bringToFront(PlayView);

function showPlayView()
{
   // The world, once it is here, is not kept behind the start screen's intro.
   endIntro();
   PlayView.setVisible(true);
   PlayClock.setTime(0);
   StartPanel.setVisible(false);
}

function hidePlayView()
{
   PlayView.setVisible(false);
   StartPanel.setVisible(true);
}
