// Sound: the driver starts with the window (a machine without a sound device runs silent), the start
// screen's slider sets the interface channel's volume, and an arriving chat line plays a chime.
// The chime is made by the content builder (content/sounds/chime.wav in the build folder), which
// scripts/run.sh copies into the game folder's content/; without it the demo stays silent.

$Demo::interfaceChannel = 1;
if ($pref::Audio::interfaceVolume $= "")
   $pref::Audio::interfaceVolume = 0.8;

new AudioDescription(DemoInterfaceSound)
{
   volume = 1.0;
   type = $Demo::interfaceChannel;
};

new AudioProfile(DemoChatChime)
{
   filename = "content/sounds/chime.wav";
   description = DemoInterfaceSound;
};

function startDemoAudio()
{
   $Demo::audio = OpenALInitDriver();
   if (!$Demo::audio)
   {
      echo("No sound device: the demo runs silent.");
      return;
   }
   alxSetChannelVolume($Demo::interfaceChannel, $pref::Audio::interfaceVolume);
}

// The slider's command: the channel follows it while it moves.
function setDemoVolume(%volume)
{
   if (%volume == $pref::Audio::interfaceVolume)
      return;
   $pref::Audio::interfaceVolume = %volume;
   $Demo::prefsChanged = true;
   if ($Demo::audio)
      alxSetChannelVolume($Demo::interfaceChannel, %volume);
}

// The chime's handle, 0 when it does not sound.
function playChatChime()
{
   if ($Demo::audio && isFile(DemoChatChime.filename))
      return alxPlay(DemoChatChime);
   return 0;
}

new GuiTextCtrl(StartVolumeLabel)
{
   profile = StartLineProfile;
   position = "10 214";
   extent = "90 24";
   text = "Volume";
};

new GuiSliderCtrl(StartVolumeSlider)
{
   profile = StartLineProfile;
   position = "100 214";
   extent = "200 24";
   range = "0 1";
   ticks = 9;
   value = $pref::Audio::interfaceVolume;
   altCommand = "setDemoVolume(StartVolumeSlider.getValue());";
};

StartPanel.add(StartVolumeLabel);
StartPanel.add(StartVolumeSlider);
