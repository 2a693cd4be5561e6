// The mission's bots: a path graph over the nodes the mission lists ($Mission::botNode[i] = "x y",
// $Mission::botLinks = pairs of node indexes, each linked both ways), compiled when the mission loads
// into cache/<mission>.path, which later loads reuse while the nodes stay the same; and bots that
// walk round the nodes in their order, from each to the next by the graph's hops.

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
   %bot.goal = (%bot.node + 1) % %bot.graph.nodeCount();
   botNextHop(%bot);
}

function botNextHop(%bot)
{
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
   if (!isObject(%bot.graph))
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
   if (!isObject(%bot.graph))
      return;
   %bot.stuckCount++;
   %bot.node = %bot.graph.getClosestNodeIndex(%bot.getPosition());
   schedule(1000, %bot, botNextGoal, %bot);
}
