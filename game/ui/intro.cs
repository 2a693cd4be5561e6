// The intro: a short video over the start screen, when the built content holds one
// (content/video/intro.ogv, made by the video maker). Space or enter skips it; it leaves by itself
// at its end.

function startIntro()
{
   %file = "content/video/intro.ogv";
   if (!isFile(%file))
      return;
   new GuiTheoraCtrl(IntroVideo)
   {
      profile = StartBackgroundProfile;
      horizSizing = "width";
      vertSizing = "height";
      position = "0 0";
      extent = StartScreen.getExtent();
      theoraFile = %file;
      stopOnSleep = true;
   };
   StartScreen.addGuiControl(IntroVideo);
   new ActionMap(IntroMap);
   IntroMap.bindCmd(keyboard, "space", "endIntro();", "");
   IntroMap.bindCmd(keyboard, "return", "endIntro();", "");
   IntroMap.push();
   schedule(100, 0, watchIntro);
}

function watchIntro()
{
   if (!isObject(IntroVideo))
      return;
   if (IntroVideo.done)
   {
      endIntro();
      return;
   }
   schedule(100, 0, watchIntro);
}

function endIntro()
{
   if (isObject(IntroMap))
   {
      IntroMap.pop();
      IntroMap.delete();
   }
   if (isObject(IntroVideo))
      IntroVideo.delete();
}
