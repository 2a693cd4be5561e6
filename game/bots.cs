// The mission's bots: a path graph over the nodes the mission lists ($Mission::botNode[i] = "x y",
// $Mission::botLinks = pairs of node indexes, each linked both ways), compiled when the mission loads
// into cache/<mission>.path, which later loads reuse while the nodes stay the same; and a bot that
// walks from node to node by the graph's next hops, to a new goal each time it arrives.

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

// After the mission has loaded: the graph, and a bot on its first node (once).
function startMissionBots(%mission)
{
   %graph = makeBotGraph(%mission);
   if (%graph $= "" || isObject(PathBot))
      return;
   %data = botDataBlock();
   if (%data $= "")
   {
      echo("No player datablock: the mission's bot stays away.");
      return;
   }
   %start = %graph.getNode(0);
   %bot = new AIPlayer(PathBot) { dataBlock = %data; };
   MissionGroup.add(%bot);
   %bot.setTransform(VectorAdd(%start, "0 0 0.5") SPC "0 0 1 0");
   %bot.graph = %graph;
   %bot.node = 0;
   %bot.goal = 0;
   %bot.setMoveSpeed(0.6);
   botNextGoal(%bot);
}

// A new goal half the graph away, then the first hop towards it.
function botNextGoal(%bot)
{
   %count = %bot.graph.nodeCount();
   %bot.goal = (%bot.node + mFloor(%count / 2) + %bot.laps) % %count;
   %bot.laps++;
   botNextHop(%bot);
}

function botNextHop(%bot)
{
   %next = %bot.graph.getNextNodeIndexOnPath(%bot.node, %bot.goal);
   if (%next < 0)
   {
      // No way there from here: wait a moment and pick another goal.
      %bot.laps++;
      schedule(2000, %bot, botNextGoal, %bot);
      return;
   }
   %bot.hop = %next;
   // Through the nodes on the way without slowing; it slows only for the goal itself.
   %bot.setMoveDestination(%bot.graph.getNode(%next), %next == %bot.goal);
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
      schedule(1000, %bot, botNextGoal, %bot);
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
