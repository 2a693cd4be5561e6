// Sound: the driver starts with the window (a machine without a sound device runs silent), the options'
// audio page sets three volumes, and an arriving chat line plays a chime. The master volume is the
// listener's gain, so it scales every sound; the effects volume is the channel of the world's sounds
// (an AudioDescription's type is 0 unless it names another); the interface volume is the menus' channel.
// The chime is made by the content builder (content/sounds/chime.wav in the build folder), which
// scripts/run.sh copies into the game folder's content/; without it the demo stays silent.

$Demo::effectsChannel = 0;
$Demo::interfaceChannel = 1;
if ($pref::Audio::masterVolume $= "")
   $pref::Audio::masterVolume = 1;
if ($pref::Audio::effectsVolume $= "")
   $pref::Audio::effectsVolume = 1;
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
   alxListenerf("AL_GAIN", $pref::Audio::masterVolume);
   alxSetChannelVolume($Demo::effectsChannel, $pref::Audio::effectsVolume);
   alxSetChannelVolume($Demo::interfaceChannel, $pref::Audio::interfaceVolume);
}

// The sliders' commands: what each names follows it while it moves.
function setMasterVolume(%volume)
{
   if (%volume == $pref::Audio::masterVolume)
      return;
   $pref::Audio::masterVolume = %volume;
   $Demo::prefsChanged = true;
   if ($Demo::audio)
      alxListenerf("AL_GAIN", %volume);
}

function setEffectsVolume(%volume)
{
   if (%volume == $pref::Audio::effectsVolume)
      return;
   $pref::Audio::effectsVolume = %volume;
   $Demo::prefsChanged = true;
   if ($Demo::audio)
      alxSetChannelVolume($Demo::effectsChannel, %volume);
}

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
