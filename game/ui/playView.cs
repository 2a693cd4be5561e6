// The play view: the world from the control object's camera (a GameTSCtrl) under the start screen's
// other controls, shown once the server has given this client its control object.

new GuiControlProfile(PlayViewProfile)
{
   modal = false;
};

new GameTSCtrl(PlayView)
{
   profile = PlayViewProfile;
   horizSizing = "width";
   vertSizing = "height";
   position = "0 0";
   extent = "800 600";
   visible = false;
};

// Drawn first: the chat and the server bar stay over the world.
StartScreen.add(PlayView);
StartScreen.bringToFront(PlayView);

function showPlayView()
{
   PlayView.setVisible(true);
   StartPanel.setVisible(false);
}

function hidePlayView()
{
   PlayView.setVisible(false);
   StartPanel.setVisible(true);
}
