// The entry script scripts/run.sh starts the demo with where there is no display: the skirmish as
// Play starts it, and its picture (-shot) from the player's own view a few metres behind one of the
// bots, level with it, the blaster firing at it, the HUD over it.
$Game::argc = 4;
$Game::argv1 = "-fly";
$Game::argv2 = "-shot";
$Game::argv3 = "screenshots/firstLook.png";
exec("main.cs");

package RunShot
{
   function saveFirstShot()
   {
      %player = ClientGroup.getCount() ? ClientGroup.getObject(0).player : 0;
      %bot = 0;
      for (%i = 0; %i < 4 && !isObject(%bot); %i++)
         if (isObject("PathBot" @ %i) && ("PathBot" @ %i).getState() !$= "Dead")
            %bot = "PathBot" @ %i;
      // The bots may have killed the player (or each other) while the world arrived on a slow
      // machine: the picture waits for the respawn, a while.
      if ((!isObject(%player) || %player.getState() $= "Dead" || !isObject(%bot)) && $RunShot::waits++ < 40)
      {
         schedule(500, 0, saveFirstShot);
         return;
      }
      if (!isObject(%player) || !isObject(%bot))
      {
         Parent::saveFirstShot();
         return;
      }
      // Out of the other bots' aim for the moment the picture takes.
      %player.fighter = false;
      // Of eight places round the bot, the one most level with it that sees it clear.
      %at = %bot.getPosition();
      %best = "";
      for (%k = 0; %k < 8; %k++)
      {
         %angle = %k * 0.785398;
         %xy = getWord(%at, 0) + mCos(%angle) * 9 SPC getWord(%at, 1) + mSin(%angle) * 9;
         %from = %xy SPC getTerrainHeight(%xy) + 0.3;
         %rise = mAbs(getWord(%from, 2) - getWord(%at, 2));
         %hit = containerRayCast(VectorAdd(%from, "0 0 2"), VectorAdd(%at, "0 0 1.2"),
                                 $TypeMasks::TerrainObjectType | $TypeMasks::InteriorObjectType);
         if (%hit $= "0" && (%best $= "" || %rise < %bestRise))
         {
            %best = %from;
            %bestRise = %rise;
         }
      }
      if (%best !$= "")
         %player.setTransform(missionLookAt(%best, %at, 0));
      echo("The picture: the player by " @ %bot.getShapeName() @ ".");
      %player.setImageTrigger(0, true);
      schedule(700, 0, runShotTaken, %player);
   }
};

function runShotTaken(%player)
{
   if (isObject(%player))
      %player.setImageTrigger(0, false);
   Parent_saveFirstShot();
}

// The picture and the end, as -shot has them.
function Parent_saveFirstShot()
{
   deactivatePackage(RunShot);
   saveFirstShot();
}

activatePackage(RunShot);
