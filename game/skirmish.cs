// The skirmish: every client's player and the mission's four bots fight in the valley. Each
// participant has a record (its name, kills and deaths); fighters spawn armed at a free spawn sphere
// (placeSkirmish, called by the mission, puts the spheres and the items on the valley floor); a kill
// scores for the shooter, a death by one's own hand (the lake, a fall, one's own blast) costs a point;
// the dead fall, lie a while as corpses and then fade, and come back at a sphere, where a player
// cannot be hurt for a few seconds (bots.cs's difficulty sets how long). The first to
// $Skirmish::scoreLimit kills wins the round: everyone is told, and after a pause a new round starts
// with the scores at nought. Health packs and ammo boxes are taken by touching them and come back.
// The server alone keeps the score: clients get their HUD line and the score board's rows from here.

// What the server's operator may set beforehand (prefs.cs runs first) keeps its value.
if ($Skirmish::scoreLimit $= "")
   $Skirmish::scoreLimit = 10;
if ($Skirmish::respawnMs $= "")
   $Skirmish::respawnMs = 3000;
if ($Skirmish::corpseMs $= "")
   $Skirmish::corpseMs = 10000;
if ($Skirmish::corpseFadeMs $= "")
   $Skirmish::corpseFadeMs = 1000;
if ($Skirmish::roundPauseMs $= "")
   $Skirmish::roundPauseMs = 8000;
if ($Skirmish::itemRespawnMs $= "")
   $Skirmish::itemRespawnMs = 20000;
$Skirmish::botNames = "Rook Vesper Moss Tally";
// What a health pack heals and an ammo box holds.
$Skirmish::healAmount = 50;
$Skirmish::ammoAmount = 20;
// Energy a fighter gets back each tick (32 ms).
$Skirmish::rechargeRate = 0.25;
// The HUD lines and the drowning clock are brought up to date this often.
$Skirmish::tickMs = 500;
// Under water longer than this, a fighter drowns at $Skirmish::drownDamage a tick.
$Skirmish::breathMs = 8000;
$Skirmish::drownDamage = 10;
// A landing faster than the datablock's minImpactSpeed hurts this much per unit of speed beyond it.
$Skirmish::impactDamage = 8;
// How far (radians) the view of one's own corpse looks down on it.
$Skirmish::corpseViewPitch = 0.7;
// A client that has just joined is protected until it first looks at its world (its datablocks,
// ghosts, the files it lacks and its lighting take a while over a network: half a minute for a saved
// mission's terrain), at most this long, so that a client that never says it looks is not kept
// out of the fight for good.
$Skirmish::firstLookWaitMs = 300000;
// The score board's rows a client may ask for at most this often.
$Skirmish::boardMs = 250;
// Off, the bots walk the mission's loop armed but fight no one: a quiet valley to look at or to test
// in. Set it before the mission starts, or through skirmishBotsFight on a running one.
if ($Skirmish::botsFight $= "")
   $Skirmish::botsFight = true;

// Made with the mission, as its own datablocks are: a program that only joins servers has none of
// its own.
function defineSkirmishDataBlocks()
{
   datablock MissionMarkerData(SpawnSphereMarker)
   {
      category = "Skirmish";
      shapeFile = "content/shapes/box.dts";
   };

   datablock ItemData(HealthPack)
   {
      category = "Skirmish";
      shapeFile = "content/shapes/healthPack.dts";
      pickUpName = "a health pack";
   };
}

// The spawn spheres on the valley floor round the test field, and the items between them.
function placeSkirmish()
{
   defineSkirmishDataBlocks();
   %spheres = "-312 214 -296 208 -322 178 -300 160 -276 214 -338 196";
   for (%i = 0; %i + 1 < getWordCount(%spheres); %i += 2)
      MissionGroup.add(new SpawnSphere()
      {
         dataBlock = SpawnSphereMarker;
         position = missionGround(getWord(%spheres, %i) SPC getWord(%spheres, %i + 1));
         radius = 4;
         sphereWeight = 1;
      });
   %health = "-305 205 -318 190 -283 180";
   for (%i = 0; %i + 1 < getWordCount(%health); %i += 2)
      placeSkirmishItem(HealthPack, getWord(%health, %i) SPC getWord(%health, %i + 1));
   // The ammo is the blaster's (weapons.cs): without it there is no ammo to lay out.
   if (!isObject(BlasterAmmo))
      return;
   %ammo = "-296 216 -330 186 -292 170";
   for (%i = 0; %i + 1 < getWordCount(%ammo); %i += 2)
      placeSkirmishItem(BlasterAmmo, getWord(%ammo, %i) SPC getWord(%ammo, %i + 1));
}

function placeSkirmishItem(%data, %xy)
{
   MissionGroup.add(new Item()
   {
      dataBlock = %data;
      position = VectorAdd(missionGround(%xy), "0 0 0.6");
      static = true;
      rotate = true;
   });
}

// After the mission has loaded: the bots' graph, the bots' records and the bots themselves. False
// when the mission placed no spawn spheres (no skirmish there).
function startSkirmish(%mission)
{
   stopSkirmish();
   %spheres = new SimSet(SkirmishSpheres);
   %items = new SimSet(SkirmishItems);
   for (%i = 0; %i < MissionGroup.getCount(); %i++)
   {
      %object = MissionGroup.getObject(%i);
      %class = %object.getClassName();
      if (%class $= "SpawnSphere")
         %spheres.add(%object);
      else if (%class $= "Item" && (%object.getDataBlock().getName() $= "HealthPack" ||
                                    %object.getDataBlock().getName() $= "BlasterAmmo"))
         %items.add(%object);
   }
   if (%spheres.getCount() == 0)
   {
      stopSkirmish();
      return false;
   }
   new SimGroup(SkirmishGroup);
   new SimSet(SkirmishRecords);
   $Skirmish::round = 1;
   $Skirmish::roundOver = false;
   $Skirmish::botGraph = makeBotGraph(%mission);
   %data = isObject(DemoPlayer) ? DemoPlayer : botDataBlock();
   if (%data $= "")
      echo("No player datablock: the skirmish has no bots.");
   else
      for (%i = 0; %i < $Mission::botCount; %i++)
      {
         %record = newSkirmishRecord(getWord($Skirmish::botNames, %i % 4), 0);
         %record.botIndex = %i;
         %record.dataBlock = %data;
         spawnFighter(%record);
      }
   $Skirmish::tick = schedule($Skirmish::tickMs, 0, skirmishTick);
   echo("Skirmish round 1: first to " @ $Skirmish::scoreLimit @ " kills.");
   return true;
}

function stopSkirmish()
{
   cancel($Skirmish::tick);
   cancel($Skirmish::roundTimer);
   $Skirmish::roundOver = false;
   if (isObject(SkirmishRecords))
   {
      while (SkirmishRecords.getCount() > 0)
      {
         %record = SkirmishRecords.getObject(0);
         cancel(%record.respawnTimer);
         %record.delete();
      }
      SkirmishRecords.delete();
   }
   if (isObject(SkirmishGroup))
      SkirmishGroup.delete();
   if (isObject(SkirmishSpheres))
      SkirmishSpheres.delete();
   if (isObject(SkirmishItems))
      SkirmishItems.delete();
}

function isSkirmish()
{
   return isObject(SkirmishRecords);
}

function newSkirmishRecord(%name, %client)
{
   %record = new ScriptObject() { name = %name; kills = 0; deaths = 0; client = %client; botIndex = -1; fighter = 0; };
   SkirmishRecords.add(%record);
   return %record;
}

// A client's record, made the first time it is asked for.
function skirmishRecordOf(%client)
{
   if (isObject(%client.record))
      return %client.record;
   %client.record = newSkirmishRecord(%client.name, %client);
   return %client.record;
}

function GameConnection::leaveSkirmish(%client)
{
   if (!isObject(%client.record))
      return;
   cancel(%client.record.respawnTimer);
   %client.record.delete();
   %client.record = "";
}

// --- spawning --------------------------------------------------------------------------------------

// A sphere with no living fighter near it, chosen at random; any sphere when all are taken.
function pickSpawnSphere()
{
   %count = SkirmishSpheres.getCount();
   %free = "";
   for (%i = 0; %i < %count; %i++)
   {
      %sphere = SkirmishSpheres.getObject(%i);
      if (!sphereTaken(%sphere))
         %free = %free SPC %sphere;
   }
   %free = trim(%free);
   if (%free !$= "")
      return getWord(%free, getRandom(getWordCount(%free) - 1));
   return SkirmishSpheres.getObject(getRandom(%count - 1));
}

function sphereTaken(%sphere)
{
   %reach = %sphere.radius + 2;
   for (%i = 0; %i < SkirmishRecords.getCount(); %i++)
   {
      %fighter = SkirmishRecords.getObject(%i).fighter;
      if (isObject(%fighter) && VectorDist(%fighter.getPosition(), %sphere.getPosition()) < %reach)
         return true;
   }
   return false;
}

// A point on the ground within the sphere, a little above it.
function spawnPoint(%sphere)
{
   %angle = getRandom() * 6.2831853;
   %distance = getRandom() * %sphere.radius * 0.7;
   %centre = %sphere.getPosition();
   %xy = getWord(%centre, 0) + mCos(%angle) * %distance SPC getWord(%centre, 1) + mSin(%angle) * %distance;
   return %xy SPC getTerrainHeight(%xy) + 0.5;
}

// The record's fighter, new and armed at a spawn sphere: a client's player (which it then drives),
// or bot i as PathBot<i> with its brain started.
function spawnFighter(%record)
{
   %client = %record.client;
   if (%client)
      %fighter = new Player() { dataBlock = DemoPlayer; };
   else
      %fighter = new AIPlayer("PathBot" @ %record.botIndex) { dataBlock = %record.dataBlock; };
   SkirmishGroup.add(%fighter);
   %fighter.fighter = true;
   %fighter.record = %record;
   %fighter.setShapeName(%record.name);
   %fighter.setTransform(spawnPoint(pickSpawnSphere()) SPC "0 0 1" SPC getRandom() * 6.2831853);
   %fighter.setEnergyLevel(%fighter.getDataBlock().maxEnergy);
   %fighter.setRechargeRate($Skirmish::rechargeRate);
   %record.fighter = %fighter;
   %record.underwaterMs = 0;
   %fighter.spawnedAt = getSimTime();
   // A player cannot be hurt for a few seconds after spawning (the bots' difficulty sets how long,
   // bots.cs), nor is it a bot's target meanwhile: time to look round before the first shot. A client
   // that has just joined sees nothing until its world has arrived and is lit: its protection counts
   // from its first look (serverCmdFirstLook), waiting for it at most $Skirmish::firstLookWaitMs.
   if (%client)
      %fighter.protectedUntil = getSimTime() + (%client.awaitingLook ? $Skirmish::firstLookWaitMs : $Bot::spawnProtectMs);
   if (isFunction("armFighter"))
      armFighter(%fighter);
   if (%client)
   {
      %client.player = %fighter;
      %client.setControlObject(%fighter);
      // The observer camera flies free again (O) rather than circling the old corpse.
      if (isObject(%client.camera))
         %client.camera.setFlyMode();
   }
   else
      startBot(%fighter);
   return %fighter;
}

// The bot's brain (bots.cs) when there is one and bots fight; else it walks the mission's loop.
function startBot(%bot)
{
   if ($Skirmish::botsFight && isFunction("startBotBrain"))
   {
      startBotBrain(%bot);
      return;
   }
   if (!isObject($Skirmish::botGraph))
      return;
   // A brain stopped before leaves its bot out of the patrol.
   %bot.mode = "";
   %bot.graph = $Skirmish::botGraph;
   %bot.node = %bot.graph.getClosestNodeIndex(%bot.getPosition());
   %bot.setMoveSpeed(0.6);
   botNextGoal(%bot);
}

// Turns the bots' fighting on or off, for the living bots at once and for those spawned later.
function skirmishBotsFight(%on)
{
   $Skirmish::botsFight = %on ? true : false;
   if (!isObject(SkirmishRecords))
      return;
   for (%i = 0; %i < SkirmishRecords.getCount(); %i++)
   {
      %record = SkirmishRecords.getObject(%i);
      %bot = %record.fighter;
      if (%record.client || !isObject(%bot) || %bot.getState() $= "Dead")
         continue;
      stopBot(%bot);
      startBot(%bot);
   }
}

function stopBot(%bot)
{
   if (isFunction("stopBotBrain"))
      stopBotBrain(%bot);
   %bot.graph = "";
   %bot.stop();
   %bot.clearAim();
}

function respawnFighter(%record)
{
   if (!isObject(%record) || $Skirmish::roundOver)
      return;
   // A living fighter of the record is replaced (a new round), its name freed for the new one; a
   // corpse stays where it fell.
   %old = %record.fighter;
   if (isObject(%old))
      %old.setName("");
   spawnFighter(%record);
   if (isObject(%old))
      %old.delete();
}

// --- damage and death ------------------------------------------------------------------------------

// The client sees its world: its protection runs its time from now, as the host's own player's does,
// however long the joining took (a fighter that has fired has given its protection up).
function serverCmdFirstLook(%client)
{
   if (!%client.awaitingLook)
      return;
   %client.awaitingLook = false;
   %client.firstLookAt = getSimTime();
   %fighter = %client.player;
   if (isObject(%fighter) && %fighter.protectedUntil !$= "" && %fighter.shotsFired + 0 == 0)
      %fighter.protectedUntil = getSimTime() + $Bot::spawnProtectMs;
}

// Whether a fighter is still under its spawn protection: until its time is up or it fires.
function fighterProtected(%obj)
{
   return %obj.protectedUntil !$= "" && getSimTime() < %obj.protectedUntil && %obj.shotsFired + 0 == 0;
}

// Every hit goes through ShapeBase::damage (weapons.cs) to the datablock's damage.
function DemoPlayer::damage(%this, %obj, %source, %position, %amount, %type)
{
   if (%obj.getState() $= "Dead" || $Skirmish::roundOver || !(%amount > 0) || fighterProtected(%obj))
      return;
   // The shooter's record: the shooter itself may be gone, or a corpse, by the time its shot lands.
   %attacker = "";
   if (isObject(%source))
      %attacker = isObject(%source.record) ? %source.record : %source.formerRecord;
   %obj.lastAttackerRecord = isObject(%attacker) ? %attacker : "";
   %obj.lastDamageType = %type;
   %obj.applyDamage(%amount);
}

// A hard landing hurts: the fighter did it to itself.
function DemoPlayer::onImpact(%this, %obj, %other, %velocity, %speed)
{
   %over = %speed - %this.minImpactSpeed;
   if (%over > 0)
      %obj.damage(0, %obj.getPosition(), %over * $Skirmish::impactDamage, "Impact");
}

function DemoPlayer::onDisabled(%this, %obj, %state)
{
   if (!isSkirmish())
   {
      playerDiedOutsideSkirmish(%obj);
      return;
   }
   %record = %obj.record;
   if (!isObject(%record))
      return;
   %killer = %obj.lastAttackerRecord;
   %record.deaths++;
   if (isObject(%killer) && %killer != %record)
   {
      %killer.kills++;
      chatNoticeToAll(%killer.name @ " killed " @ %record.name @ ".", 0);
   }
   else
   {
      %record.kills--;
      chatNoticeToAll(%record.name @ " " @ suicideText(%obj.lastDamageType), 0);
   }
   makeCorpse(%obj);
   %record.fighter = 0;
   %client = %record.client;
   if (%client)
   {
      %client.player = 0;
      watchCorpse(%client, %obj);
   }
   if (isObject(%killer) && %killer != %record && %killer.kills >= $Skirmish::scoreLimit)
      endSkirmishRound(%killer);
   else
      %record.respawnTimer = schedule($Skirmish::respawnMs, 0, respawnFighter, %record);
}

// The observer camera looks at the corpse until the player is back: from behind and above, so that
// the ground behind a body on a slope does not pull the camera into it.
function watchCorpse(%client, %obj)
{
   if (!isObject(%client.camera))
      return;
   // The camera reads the rotation back as pitch and yaw through a quaternion, which turns the other
   // way from MatrixCreateFromEuler's: the angle is negated so that the camera gets this pitch and
   // the body's own yaw whichever way the body faces.
   %forward = %obj.getForwardVector();
   %look = MatrixCreateFromEuler($Skirmish::corpseViewPitch SPC 0 SPC
                                 mAtan(getWord(%forward, 0), getWord(%forward, 1)));
   %client.camera.setOrbitMode(%obj, %obj.getPosition() SPC getWords(%look, 3, 5) SPC -getWord(%look, 6),
                               2, 10, 6);
   %client.setControlObject(%client.camera);
}

// In a mission without spawn spheres nothing is scored, but a client's dead player is not left
// looking out of its corpse: the body lies a while, the camera watches it from outside, and after
// the skirmish's respawn time the client has a new player at the mission's start.
function playerDiedOutsideSkirmish(%obj)
{
   for (%i = 0; %i < ClientGroup.getCount(); %i++)
   {
      %client = ClientGroup.getObject(%i);
      if (%client.player != %obj)
         continue;
      makeCorpse(%obj);
      %client.player = 0;
      watchCorpse(%client, %obj);
      %client.schedule($Skirmish::respawnMs, "respawnPlayer");
      return;
   }
}

function GameConnection::respawnPlayer(%client)
{
   if (!isObject(%client.player) && !isSkirmish() && isObject(DemoPlayer) && $Server::MissionName !$= "")
      spawnPlayer(%client);
}

function suicideText(%type)
{
   switch$ (%type)
   {
      case "Drown":
         return "drowned.";
      case "Impact":
         return "fell to death.";
      default:
         return "was killed by their own hand.";
   }
}

// The body falls with a death sequence and lies there nameless, then fades and goes.
function makeCorpse(%obj)
{
   if (%obj.isMounted())
      %obj.unmount();
   %obj.setImageTrigger(0, false);
   if (%obj.getClassName() $= "AIPlayer")
      stopBot(%obj);
   %sequence = "death" @ getRandom(1, 3);
   if (!%obj.setActionThread(%sequence, true))
      %obj.setActionThread("death1", true);
   %obj.setName("");
   %obj.setShapeName("");
   %obj.fighter = false;
   %obj.formerRecord = %obj.record;
   %obj.record = "";
   %obj.schedule($Skirmish::corpseMs - $Skirmish::corpseFadeMs, "startFade", $Skirmish::corpseFadeMs, 0, true);
   %obj.schedule($Skirmish::corpseMs, "delete");
}

// --- rounds ----------------------------------------------------------------------------------------

function endSkirmishRound(%winner)
{
   $Skirmish::roundOver = true;
   $Skirmish::winner = %winner.name;
   chatNoticeToAll(%winner.name @ " wins round " @ $Skirmish::round @ " with " @ %winner.kills @
                   " kills. A new round starts in " @ mFloor($Skirmish::roundPauseMs / 1000) @ " seconds.", 0);
   for (%i = 0; %i < SkirmishRecords.getCount(); %i++)
   {
      %record = SkirmishRecords.getObject(%i);
      cancel(%record.respawnTimer);
      if (isObject(%record.fighter))
      {
         %record.fighter.setImageTrigger(0, false);
         if (%record.fighter.getClassName() $= "AIPlayer")
            stopBot(%record.fighter);
      }
   }
   $Skirmish::roundTimer = schedule($Skirmish::roundPauseMs, 0, newSkirmishRound);
}

function newSkirmishRound()
{
   $Skirmish::round++;
   $Skirmish::roundOver = false;
   $Skirmish::winner = "";
   // The corpses go at once; the living are put back at the spheres below.
   for (%i = SkirmishGroup.getCount() - 1; %i >= 0; %i--)
   {
      %object = SkirmishGroup.getObject(%i);
      if (!isObject(%object.record))
         %object.delete();
   }
   for (%i = 0; %i < SkirmishItems.getCount(); %i++)
      restoreItem(SkirmishItems.getObject(%i));
   for (%i = 0; %i < SkirmishRecords.getCount(); %i++)
   {
      %record = SkirmishRecords.getObject(%i);
      %record.kills = 0;
      %record.deaths = 0;
      // A client still loading has no fighter yet: it gets one when it arrives.
      if (!%record.client || isObject(%record.fighter) || %record.client.getControlObject() != 0)
         respawnFighter(%record);
   }
   chatNoticeToAll("Round " @ $Skirmish::round @ " begins: first to " @ $Skirmish::scoreLimit @ " kills.", 0);
}

// --- items -----------------------------------------------------------------------------------------

// Touching an item takes it when the fighter has use for it; it comes back a while later.
function DemoPlayer::onCollision(%this, %obj, %col, %velocity, %speed)
{
   if (!%obj.fighter || %obj.getState() $= "Dead" || %col.getClassName() !$= "Item" || %col.isHidden())
      return;
   %data = %col.getDataBlock().getName();
   %taken = false;
   if (%data $= "HealthPack")
   {
      if (%obj.getDamageLevel() > 0)
      {
         %level = %obj.getDamageLevel() - $Skirmish::healAmount;
         %obj.setDamageLevel(%level > 0 ? %level : 0);
         %taken = true;
      }
   }
   else if (%data $= "BlasterAmmo" && isFunction("giveAmmo"))
      %taken = giveAmmo(%obj, $Skirmish::ammoAmount) > 0;
   if (!%taken)
      return;
   %col.setHidden(true);
   %col.respawnTimer = schedule($Skirmish::itemRespawnMs, 0, restoreItem, %col);
   if (isObject(%obj.record) && %obj.record.client)
      commandToClient(%obj.record.client, 'ChatNotice', "You picked up " @ %col.getDataBlock().pickUpName @ ".");
}

function restoreItem(%item)
{
   if (!isObject(%item))
      return;
   cancel(%item.respawnTimer);
   %item.setHidden(false);
}

// --- the clock: drowning and the HUD lines ---------------------------------------------------------

function skirmishTick()
{
   $Skirmish::tick = schedule($Skirmish::tickMs, 0, skirmishTick);
   %leader = skirmishLeader();
   for (%i = 0; %i < SkirmishRecords.getCount(); %i++)
   {
      %record = SkirmishRecords.getObject(%i);
      %fighter = %record.fighter;
      if (isObject(%fighter) && !$Skirmish::roundOver)
         breathe(%record, %fighter);
      if (%record.client)
         sendHudLine(%record, %leader);
   }
}

// A fighter whose eye stays under water too long drowns.
function breathe(%record, %fighter)
{
   if (!underWater(%fighter))
   {
      %record.underwaterMs = 0;
      return;
   }
   %record.underwaterMs += $Skirmish::tickMs;
   if (%record.underwaterMs > $Skirmish::breathMs)
      %fighter.damage(0, %fighter.getPosition(), $Skirmish::drownDamage, "Drown");
}

// Under water: the engine finds the fighter in a water block and its eye is below that water's
// surface. Ground over the eye is no water, though the block's level is higher (a fighter the
// terrain brush buried by the lake). A seated fighter moves with its vehicle and keeps no water of
// its own: the vehicle's water is the one about its eye.
function underWater(%fighter)
{
   %body = %fighter.isMounted() ? %fighter.getObjectMount() : %fighter;
   if (%body.getWaterCoverage() <= 0)
      return false;
   %eye = %fighter.getEyePoint();
   if (getWord(%eye, 2) >= %body.getLiquidHeight())
      return false;
   return !isObject(Terrain) || getTerrainHeight(%eye) < getWord(%eye, 2);
}

// The record with the most kills (the first of equals), or "" without records.
function skirmishLeader()
{
   %leader = "";
   for (%i = 0; %i < SkirmishRecords.getCount(); %i++)
   {
      %record = SkirmishRecords.getObject(%i);
      if (%leader $= "" || %record.kills > %leader.kills)
         %leader = %record;
   }
   return %leader;
}

// The client's HUD: its kills, the leader and its kills, the limit, the winner while the round is
// over and the rounds in its blaster; sent when any of it changed.
function sendHudLine(%record, %leader)
{
   %ammo = "";
   if (isObject(%record.fighter) && isFunction("fighterAmmo"))
      %ammo = fighterAmmo(%record.fighter);
   %line = %record.kills TAB %leader.name TAB %leader.kills TAB $Skirmish::scoreLimit TAB $Skirmish::winner TAB %ammo;
   if (%line $= %record.hudLine)
      return;
   %record.hudLine = %line;
   commandToClient(%record.client, 'SkirmishHud', %record.kills, %leader.name, %leader.kills, $Skirmish::scoreLimit,
                   $Skirmish::winner, %ammo);
}

// --- the score board -------------------------------------------------------------------------------

// The rows, by kills (most first), then deaths (fewest first): name, kills, deaths and the ping
// ("bot" for the bots). Asked for while the client holds Tab; a client asking too often is ignored.
function serverCmdScoreBoard(%client)
{
   if (!isSkirmish())
      return;
   %now = getSimTime();
   if (%client.boardTime !$= "" && %now - %client.boardTime < $Skirmish::boardMs)
      return;
   %client.boardTime = %now;
   %count = SkirmishRecords.getCount();
   for (%i = 0; %i < %count; %i++)
      %rows[%i] = SkirmishRecords.getObject(%i);
   // Insertion sort: a handful of rows.
   for (%i = 1; %i < %count; %i++)
   {
      %record = %rows[%i];
      for (%j = %i; %j > 0 && rankedBefore(%record, %rows[%j - 1]); %j--)
         %rows[%j] = %rows[%j - 1];
      %rows[%j] = %record;
   }
   commandToClient(%client, 'ScoreBoardStart', $Skirmish::round, $Skirmish::scoreLimit);
   for (%i = 0; %i < %count; %i++)
   {
      %record = %rows[%i];
      %ping = %record.client ? %record.client.getPing() : "bot";
      commandToClient(%client, 'ScoreBoardRow', %record.name, %record.kills, %record.deaths, %ping);
   }
   commandToClient(%client, 'ScoreBoardEnd');
}

function rankedBefore(%a, %b)
{
   return %a.kills > %b.kills || (%a.kills == %b.kills && %a.deaths < %b.deaths);
}
