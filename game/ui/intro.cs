// The intro: a short video on the start screen's panel, when the built content holds one
// (content/video/intro.ogv, made by the video maker). It leaves the panel's buttons uncovered, so
// that they take clicks at once; a click on it or any key skips it, and it leaves by itself at its end.

new GuiControlProfile(IntroProfile : StartBackgroundProfile)
{
   modal = false;
};

function startIntro()
{
   %file = "content/video/intro.ogv";
   if (!isFile(%file))
      return;
   // Over the panel's text column, left of the buttons (which start at x 370).
   new GuiMouseEventCtrl(IntroVideoArea)
   {
      profile = GuiDefaultProfile;
      position = "2 2";
      extent = "356 256";

      new GuiTheoraCtrl(IntroVideo)
      {
         profile = IntroProfile;
         position = "0 0";
         extent = "356 256";
         theoraFile = %file;
         stopOnSleep = true;
      };
   };
   StartPanel.addGuiControl(IntroVideoArea);
   new ActionMap(IntroMap);
   IntroMap.bindCmd(keyboard, "anykey", "endIntro();", "");
   // "anykey" is the printable keys; these are the others a player reaches for.
   %keys = "space return escape tab backspace delete up down left right";
   for (%i = 0; %i < getWordCount(%keys); %i++)
      IntroMap.bindCmd(keyboard, getWord(%keys, %i), "endIntro();", "");
   IntroMap.push();
   schedule(100, 0, watchIntro);
}

function IntroVideoArea::onMouseDown(%this, %modifier, %point, %clicks)
{
   endIntro();
}

// The intro ends with its video, and when the start screen gives way to the world or a dialog.
function watchIntro()
{
   if (!isObject(IntroVideo))
      return;
   if (IntroVideo.done || !StartPanel.isVisible() || Canvas.getContent() != StartScreen.getId() ||
       Canvas.getCount() > 1)
   {
      endIntro();
      return;
   }
   schedule(100, 0, watchIntro);
}

// A journal starts: the video plays on the real clock, which no journal holds, and the keys it takes
// while it plays would go elsewhere in a replay where it ended sooner or later; it ends here, in the
// recording and in the replay alike.
function onJournalStart()
{
   endIntro();
}

function endIntro()
{
   if (isObject(IntroMap))
   {
      IntroMap.pop();
      IntroMap.delete();
   }
   if (isObject(IntroVideoArea))
      IntroVideoArea.delete();
}
