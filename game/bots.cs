// The mission's bots: a path graph over the nodes the mission lists ($Mission::botNode[i] = "x y",
// $Mission::botLinks = pairs of node indexes, each linked both ways), compiled when the mission loads
// into cache/<mission>.path, which later loads reuse while the nodes stay the same; and bots that
// walk round the nodes in their order, from each to the next by the graph's hops. Below, the bots'
// combat (startBotBrain).

// The ground under a point "x y".
function botGround(%xy)
{
   return getWord(%xy, 0) SPC getWord(%xy, 1) SPC getTerrainHeight(%xy);
}

// The player datablock the bots use: $Mission::botData, else the first PlayerData there is.
function botDataBlock()
{
   if ($Mission::botData !$= "" && isObject($Mission::botData))
      return $Mission::botData;
   for (%i = 0; %i < DataBlockGroup.getCount(); %i++)
   {
      %data = DataBlockGroup.getObject(%i);
      if (%data.getClassName() $= "PlayerData")
         return %data;
   }
   return "";
}

// The graph of the mission's nodes, loaded from its cache file or compiled and saved there.
function makeBotGraph(%mission)
{
   %count = 0;
   while ($Mission::botNode[%count] !$= "")
      %count++;
   if (%count < 2)
      return "";
   if (isObject(BotGraph))
      return BotGraph.getId();
   %graph = new AIPathNodeGraph(BotGraph);
   MissionGroup.add(%graph);
   %file = "cache/" @ %mission @ ".path";
   if (isFile(%file) && %graph.load(%file) && botGraphMatches(%graph, %count))
   {
      echo("Bot path graph of " @ %count @ " nodes loaded from " @ %file @ ".");
      return %graph;
   }
   %graph.clear();
   for (%i = 0; %i < %count; %i++)
      %graph.addNode(botGround($Mission::botNode[%i]), 0);
   %links = getWordCount($Mission::botLinks);
   for (%i = 0; %i + 1 < %links; %i += 2)
      %graph.connectNodes(getWord($Mission::botLinks, %i), getWord($Mission::botLinks, %i + 1), true);
   %graph.compile();
   if (%graph.save(%file))
      echo("Bot path graph of " @ %count @ " nodes compiled into " @ %file @ ".");
   return %graph;
}

// Whether a loaded graph holds the mission's nodes where the mission puts them.
function botGraphMatches(%graph, %count)
{
   if (%graph.nodeCount() != %count)
      return false;
   for (%i = 0; %i < %count; %i++)
      if (VectorDist(%graph.getNode(%i), botGround($Mission::botNode[%i])) > 0.01)
         return false;
   return true;
}

// How many bots walk the loop, spread evenly round it.
$Mission::botCount = 4;

// After the mission has loaded: the graph, and the bots PathBot0.. on their nodes round it (once).
function startMissionBots(%mission)
{
   %graph = makeBotGraph(%mission);
   if (%graph $= "" || isObject(PathBot0))
      return;
   %data = botDataBlock();
   if (%data $= "")
   {
      echo("No player datablock: the mission's bots stay away.");
      return;
   }
   %count = %graph.nodeCount();
   for (%i = 0; %i < $Mission::botCount; %i++)
   {
      %node = mFloor(%i * %count / $Mission::botCount);
      %start = %graph.getNode(%node);
      %bot = new AIPlayer("PathBot" @ %i) { dataBlock = %data; };
      MissionGroup.add(%bot);
      %bot.setTransform(VectorAdd(%start, "0 0 0.5") SPC "0 0 1 0");
      %bot.graph = %graph;
      %bot.node = %node;
      %bot.setMoveSpeed(0.6);
      botNextGoal(%bot);
   }
}

// The next node round the loop (the mission lists the loop's nodes in order), then the hop there.
function botNextGoal(%bot)
{
   // A bot fighting or in cover walks where its brain sends it (a late schedule finds it so).
   if (!botPatrols(%bot))
      return;
   %bot.goal = (%bot.node + 1) % %bot.graph.nodeCount();
   botNextHop(%bot);
}

function botPatrols(%bot)
{
   return %bot.mode $= "" || %bot.mode $= "patrol";
}

function botNextHop(%bot)
{
   if (!botPatrols(%bot))
      return;
   %next = %bot.graph.getNextNodeIndexOnPath(%bot.node, %bot.goal);
   if (%next < 0)
   {
      // No way there from here: wait a moment and try the node after it.
      %bot.node = %bot.goal;
      schedule(2000, %bot, botNextGoal, %bot);
      return;
   }
   %bot.hop = %next;
   // Never slowing: each goal is only a corner of the loop.
   %bot.setMoveDestination(%bot.graph.getNode(%next), false);
}

function PlayerData::onReachDestination(%data, %bot)
{
   if (%bot.mode $= "cover")
      botArrivedInCover(%bot);
   if (!isObject(%bot.graph) || !botPatrols(%bot))
      return;
   %bot.node = %bot.hop;
   %bot.arrivals++;
   if (%bot.node == %bot.goal)
   {
      %bot.goalsReached++;
      botNextGoal(%bot);
   }
   else
      botNextHop(%bot);
}

// Stuck on the way: carry on from the node nearest to where it stands.
function PlayerData::onMoveStuck(%data, %bot)
{
   // Stuck on the way to cover: that is as far as it gets.
   if (%bot.mode $= "cover")
      botArrivedInCover(%bot);
   if (!isObject(%bot.graph) || !botPatrols(%bot))
      return;
   %bot.stuckCount++;
   %bot.node = %bot.graph.getClosestNodeIndex(%bot.getPosition());
   schedule(1000, %bot, botNextGoal, %bot);
}

// --- Combat -------------------------------------------------------------------------------------
// startBotBrain arms a bot and gives it a think loop: it patrols the loop as above until it sees a
// fighter (a Player whose `fighter` field is true) in range with nothing solid between them; then
// it stands, turns to it, aims ahead of it (with an error that shrinks as it keeps aiming, so a
// player on the move can win) and, after its reaction time, fires bursts; hurt, it runs to the graph node nearest to it that
// the enemy cannot see, waits there and comes back. Each bot prefers an enemy fewer others are
// fighting, and tires of one it has fought long, so that the bots do not all hunt one player.

$Bot::thinkMs = 250;
$Bot::sightRange = 70;
// Half the angle a bot sees in front of it; nearer than $Bot::hearRange it notices anything, and it
// notices whoever hurt it lately.
$Bot::sightCosine = 0.2;
$Bot::hearRange = 12;
$Bot::burstMinMs = 500;
$Bot::burstMaxMs = 1100;
// After this long on one enemy another one seen counts as nearer.
$Bot::focusMs = 8000;
// Hurt past this share of its health, a bot takes cover; each time the next threshold moves up.
$Bot::coverDamage = 0.45;
$Bot::coverStep = 0.25;
$Bot::coverWaitMs = 3000;
// What blocks sight and shots: the ground, the building, static shapes.
$Bot::sightMask = $TypeMasks::TerrainObjectType | $TypeMasks::InteriorObjectType | $TypeMasks::StaticObjectType |
                  $TypeMasks::StaticShapeObjectType;

// --- Difficulty ---------------------------------------------------------------------------------
// "$pref::Bots::difficulty" (Options, kept in prefs.cs; a server's operator sets it there too): 0
// easy, 1 normal (the default), 2 hard. Each level gives the bots' reaction time (from first sight
// of an enemy to the first shot at it), their aim error at first sight in radians, the share of it
// kept per think while the enemy stays seen and the least it comes down to, the pauses between its
// bursts; how long a player who has just spawned cannot be hurt (skirmish.cs), unless it fires; and
// how long after that the bots take to notice it, unless it shoots at them first.
$Bot::difficultyCount = 3;
$Bot::difficultyName[0] = "Easy";
$Bot::difficultyName[1] = "Normal";
$Bot::difficultyName[2] = "Hard";
$Bot::levelReactionMs[0] = 1800;
$Bot::levelReactionMs[1] = 1200;
$Bot::levelReactionMs[2] = 600;
$Bot::levelAimError[0] = 0.35;
$Bot::levelAimError[1] = 0.25;
$Bot::levelAimError[2] = 0.09;
$Bot::levelAimSettle[0] = 0.92;
$Bot::levelAimSettle[1] = 0.9;
$Bot::levelAimSettle[2] = 0.8;
$Bot::levelAimErrorMin[0] = 0.18;
$Bot::levelAimErrorMin[1] = 0.12;
$Bot::levelAimErrorMin[2] = 0.035;
$Bot::levelPauseMinMs[0] = 900;
$Bot::levelPauseMinMs[1] = 700;
$Bot::levelPauseMinMs[2] = 400;
$Bot::levelPauseMaxMs[0] = 1800;
$Bot::levelPauseMaxMs[1] = 1400;
$Bot::levelPauseMaxMs[2] = 1000;
$Bot::levelSpawnProtectMs[0] = 5000;
$Bot::levelSpawnProtectMs[1] = 3000;
$Bot::levelSpawnProtectMs[2] = 2000;
$Bot::levelNoticeMs[0] = 3000;
$Bot::levelNoticeMs[1] = 2000;
$Bot::levelNoticeMs[2] = 1000;

// Takes effect at once, for the bots fighting now too. A level out of range (a hand-edited
// preference) is taken as normal.
function applyBotDifficulty(%level)
{
   if (!(%level >= 0 && %level < $Bot::difficultyCount) || %level !$= mFloor(%level))
      %level = 1;
   $pref::Bots::difficulty = %level;
   $Bot::reactionMs = $Bot::levelReactionMs[%level];
   $Bot::aimError = $Bot::levelAimError[%level];
   $Bot::aimSettle = $Bot::levelAimSettle[%level];
   $Bot::aimErrorMin = $Bot::levelAimErrorMin[%level];
   $Bot::pauseMinMs = $Bot::levelPauseMinMs[%level];
   $Bot::pauseMaxMs = $Bot::levelPauseMaxMs[%level];
   $Bot::spawnProtectMs = $Bot::levelSpawnProtectMs[%level];
   $Bot::noticeMs = $Bot::levelNoticeMs[%level];
}

applyBotDifficulty($pref::Bots::difficulty);

// The options dialog's row (ui/optionsDlg.gui): the levels, the current one chosen; a choice applies
// at once and is kept.
function OptionsBotDifficulty::onWake(%this)
{
   %this.clear();
   for (%i = 0; %i < $Bot::difficultyCount; %i++)
      %this.add($Bot::difficultyName[%i], %i);
   %this.setSelected($pref::Bots::difficulty);
}

function OptionsBotDifficulty::onSelect(%this, %id, %text)
{
   if (%id $= $pref::Bots::difficulty)
      return;
   applyBotDifficulty(%id);
   $Demo::prefsChanged = true;
}

function startBotBrain(%bot)
{
   if (!isObject(%bot))
      return;
   // Ids from here on: the brain compares the bot with what container searches find.
   %bot = %bot.getId();
   stopBotBrain(%bot);
   armFighter(%bot);
   %bot.brain = true;
   if (!isObject(BotBrains))
      new SimSet(BotBrains);
   BotBrains.add(%bot);
   %bot.mode = "patrol";
   %bot.target = 0;
   %bot.coverAt = $Bot::coverDamage;
   botResumePatrol(%bot);
   %bot.thinkEvent = schedule($Bot::thinkMs + getRandom(0, $Bot::thinkMs), %bot, botThink, %bot);
}

function stopBotBrain(%bot)
{
   if (!isObject(%bot))
      return;
   if (%bot.thinkEvent !$= "")
      cancel(%bot.thinkEvent);
   %bot.thinkEvent = "";
   %bot.brain = false;
   if (isObject(BotBrains) && BotBrains.isMember(%bot))
      BotBrains.remove(%bot);
   // Not "" (a bot without a brain, which walks the loop): a late patrol schedule must not move it.
   %bot.mode = "off";
   %bot.target = 0;
   %bot.botAimPoint = "";
   %bot.setImageTrigger(0, false);
   %bot.clearAim();
   %bot.stop();
}

// Back to walking the loop from the node nearest to where the bot stands.
function botResumePatrol(%bot)
{
   %bot.mode = "patrol";
   %bot.target = 0;
   %bot.botAimPoint = "";
   %bot.setImageTrigger(0, false);
   %bot.clearAim();
   if (!isObject(%bot.graph))
      %bot.graph = isObject(BotGraph) ? BotGraph.getId() : makeBotGraph($Server::MissionName);
   if (!isObject(%bot.graph))
   {
      %bot.stop();
      return;
   }
   %bot.setMoveSpeed(0.6);
   %bot.node = %bot.graph.getClosestNodeIndex(%bot.getPosition());
   botNextGoal(%bot);
}

function botAlive(%obj)
{
   return isObject(%obj) && %obj.getDamageState() $= "Enabled";
}

// The point a bot looks from and the one it looks at on another fighter.
function botEye(%bot)
{
   return %bot.getEyePoint();
}

function botChest(%obj)
{
   return %obj.getWorldBoxCenter();
}

// Nothing solid between two points (the objects at either end are not solid to the sight mask).
function botClearLine(%from, %to)
{
   return containerRayCast(%from, %to, $Bot::sightMask) $= "0";
}

// %eye: the bot's eye point when the caller has it already.
function botSees(%bot, %other, %eye)
{
   if (%eye $= "")
      %eye = botEye(%bot);
   %chest = botChest(%other);
   %distance = VectorDist(%eye, %chest);
   if (%distance > $Bot::sightRange)
      return false;
   %attacked = %other == %bot.lastAttacker && getSimTime() - %bot.lastAttackTime < $Bot::focusMs;
   if (%distance > $Bot::hearRange && %other != %bot.target && !%attacked &&
       VectorDot(%bot.getEyeVector(), VectorNormalize(VectorSub(%chest, %eye))) < $Bot::sightCosine)
      return false;
   return botClearLine(%eye, %chest);
}

// The enemy to fight: seen, alive, and the nearest once shared and stale fights count as farther.
function botChooseTarget(%bot)
{
   %best = 0;
   %bestScore = 0;
   %now = getSimTime();
   %at = %bot.getPosition();
   %eye = botEye(%bot);
   initContainerRadiusSearch(%at, $Bot::sightRange, $TypeMasks::PlayerObjectType);
   %count = 0;
   for (%found = containerSearchNext(); %found != 0; %found = containerSearchNext())
   {
      %seen[%count] = %found;
      %count++;
   }
   // Who the other bots are fighting, gathered once: a think may weigh every fighter in sight.
   %hunters = 0;
   %brains = isObject(BotBrains) ? BotBrains.getCount() : 0;
   for (%i = 0; %i < %brains; %i++)
   {
      %hunter = BotBrains.getObject(%i);
      if (%hunter != %bot && %hunter.brain && %hunter.target != 0)
      {
         %hunting[%hunters] = %hunter;
         %hunters++;
      }
   }
   %reach = $Bot::sightRange * 2;
   // Asked once: no fighter's check defines or drops a function.
   %protection = isFunction("fighterProtected");
   for (%i = 0; %i < %count; %i++)
   {
      %other = %seen[%i];
      if (%other == %bot || !%other.fighter || !botAlive(%other) || %other.isHidden())
         continue;
      // A player just spawned is no one's target until its protection ends, nor, for a moment after,
      // to a bot it has not shot at: someone new gets to look round.
      if (%protection && fighterProtected(%other))
         continue;
      if (%other.protectedUntil !$= "" && %now < %other.protectedUntil + $Bot::noticeMs &&
          %other.shotsFired + 0 == 0 && %other != %bot.lastAttacker)
         continue;
      %otherAt = %other.getPosition();
      %distance = VectorDist(%at, %otherAt);
      // Its score below is at least this (no one else on it, and the 0.8 of a fresh target): when that
      // cannot beat the best, the ray cast is saved.
      if (%best != 0 && %distance * 0.8 >= %bestScore)
         continue;
      if (!botSees(%bot, %other, %eye))
         continue;
      %shared = 0;
      for (%j = 0; %j < %hunters; %j++)
         if (%hunting[%j].target == %other && VectorDist(%hunting[%j].getPosition(), %otherAt) < %reach)
            %shared++;
      %score = %distance * (1 + 0.75 * %shared);
      if (%other == %bot.target)
         %score *= %now - %bot.targetSince > $Bot::focusMs ? 2.5 : 0.8;
      else if (%other == %bot.lastTarget && %now < %bot.lastTargetUntil)
         %score *= 2.5;
      if (%best == 0 || %score < %bestScore)
      {
         %best = %other;
         %bestScore = %score;
      }
   }
   return %best;
}

function botThink(%bot)
{
   if (!isObject(%bot) || !%bot.brain)
      return;
   if (!botAlive(%bot))
   {
      stopBotBrain(%bot);
      return;
   }
   %bot.thinkEvent = schedule($Bot::thinkMs, %bot, botThink, %bot);
   %bot.thinks++;
   botKeepArmed(%bot);
   if (%bot.mode $= "cover")
   {
      botTakingCover(%bot);
      return;
   }
   %target = botChooseTarget(%bot);
   if (%target == 0)
   {
      if (%bot.mode $= "fight")
         botResumePatrol(%bot);
      else if (%bot.blasterMagazine < $Blaster::magazineSize / 2)
         blasterReload(%bot);
      return;
   }
   if (%bot.getDamagePercent() >= %bot.coverAt && botSeekCover(%bot, %target))
      return;
   botFight(%bot, %target);
}

// Bots carry spare cells: an empty blaster is topped up a magazine at a time.
function botKeepArmed(%bot)
{
   if (%bot.blasterMagazine + %bot.blasterReserve <= 0)
      giveAmmo(%bot, $Blaster::magazineSize);
}

function botFight(%bot, %target)
{
   %now = getSimTime();
   if (%bot.mode !$= "fight" || %bot.target != %target)
   {
      // The enemy left stays out of favour a while, so that a switch for a fresher one holds.
      if (%bot.target != 0)
      {
         %bot.lastTarget = %bot.target;
         %bot.lastTargetUntil = %now + $Bot::focusMs / 2;
      }
      %bot.mode = "fight";
      %bot.target = %target;
      %bot.targetSince = %now;
      %bot.aimError = $Bot::aimError;
      %bot.burstEnd = 0;
      // Its reaction: no shot at a new enemy before this, so that a player who sees the bot first wins.
      %bot.nextBurst = %now + $Bot::reactionMs + getRandom(0, $Bot::thinkMs);
      %bot.stop();
      %bot.setImageTrigger(0, false);
      %bot.sightings++;
   }
   else if (%bot.aimError > $Bot::aimErrorMin)
      %bot.aimError *= $Bot::aimSettle;

   // Lead: where the target will be when a shot gets there, then the error, as a turn of the line.
   %eye = botEye(%bot);
   %chest = botChest(%target);
   %flight = VectorDist(%eye, %chest) / BlasterProjectile.muzzleVelocity;
   %ahead = VectorAdd(%chest, VectorScale(%target.getVelocity(), %flight));
   %distance = VectorDist(%eye, %ahead);
   %wobble = %bot.aimError * %distance;
   %error = getRandom() * 2 * %wobble - %wobble SPC getRandom() * 2 * %wobble - %wobble SPC
            (getRandom() * 2 - 1) * %wobble * 0.5;
   %point = VectorAdd(%ahead, %error);
   %bot.setAimLocation(%point);
   %bot.botAimPoint = %point;

   // Bursts: only facing the target, and only with a clear line from the muzzle too (a muzzle round a
   // corner must not shoot through it).
   %facing = VectorDot(%bot.getEyeVector(), VectorNormalize(VectorSub(%ahead, %eye))) > 0.95;
   %clear = botClearLine(%bot.getMuzzlePoint(0), %chest);
   if (%bot.getImageTrigger(0))
   {
      if (%now >= %bot.burstEnd || !%clear)
      {
         %bot.setImageTrigger(0, false);
         %bot.nextBurst = %now + getRandom($Bot::pauseMinMs, $Bot::pauseMaxMs);
      }
   }
   else if (%facing && %clear && %now >= %bot.nextBurst && %bot.getImageState(0) $= "Ready")
   {
      %bot.setImageTrigger(0, true);
      %bot.burstEnd = %now + getRandom($Bot::burstMinMs, $Bot::burstMaxMs);
      %bot.bursts++;
   }
}

// The node nearest to the bot that the enemy cannot see (a bot standing there, at chest height);
// -1 when every node is in its sight.
function botCoverNode(%bot, %enemy)
{
   %graph = %bot.graph;
   if (!isObject(%graph))
      return -1;
   %eye = botEye(%enemy);
   %best = -1;
   %bestDistance = 0;
   for (%i = 0; %i < %graph.nodeCount(); %i++)
   {
      %spot = VectorAdd(%graph.getNode(%i), "0 0 1.2");
      if (botClearLine(%eye, %spot))
         continue;
      %distance = VectorDist(%bot.getPosition(), %spot);
      if (%best < 0 || %distance < %bestDistance)
      {
         %best = %i;
         %bestDistance = %distance;
      }
   }
   return %best;
}

function botSeekCover(%bot, %enemy)
{
   %node = botCoverNode(%bot, %enemy);
   // Next time it takes more to send it away, so that it does not hide for good.
   %bot.coverAt = %bot.getDamagePercent() + $Bot::coverStep;
   if (%node < 0)
      return false;
   %bot.mode = "cover";
   %bot.coverFrom = %enemy;
   %bot.coverNode = %node;
   %bot.coverUntil = "";
   %bot.target = 0;
   %bot.botAimPoint = "";
   %bot.setImageTrigger(0, false);
   %bot.clearAim();
   %bot.setMoveSpeed(1);
   %bot.setMoveDestination(%bot.graph.getNode(%node), false);
   %bot.coverRuns++;
   return true;
}

// On the way to cover, or waiting there (reloading) until it comes out to fight again.
function botTakingCover(%bot)
{
   if (%bot.coverUntil $= "")
      return;
   if (%bot.blasterMagazine < $Blaster::magazineSize)
      blasterReload(%bot);
   if (getSimTime() >= %bot.coverUntil)
      botResumePatrol(%bot);
}

function botArrivedInCover(%bot)
{
   %bot.node = %bot.coverNode;
   %bot.coverUntil = getSimTime() + $Bot::coverWaitMs;
   %bot.stop();
}
