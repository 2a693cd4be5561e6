// The score board's behaviour: while Tab is held it asks the server for the rows once a second and
// shows them; the server sends them sorted (skirmish.cs, serverCmdScoreBoard). What arrives is
// bounded here: at most $ScoreBoard::maxRows rows, names cleaned as chat lines are, numbers as numbers.

exec("./scoreboard.gui");
PlayView.add(ScoreBoard);

$ScoreBoard::maxRows = 32;
$ScoreBoard::refreshMs = 1000;

// Bound to Tab: 1 when it goes down, 0 when it comes up.
function showScoreBoard(%down)
{
   if (!%down)
   {
      hideScoreBoard();
      return;
   }
   if (!isJoined() || !PlayView.isVisible())
      return;
   ScoreBoard.setVisible(true);
   requestScoreBoard();
}

function hideScoreBoard()
{
   cancel($ScoreBoard::schedule);
   ScoreBoard.setVisible(false);
}

function requestScoreBoard()
{
   cancel($ScoreBoard::schedule);
   if (!ScoreBoard.isVisible() || !isJoined())
      return;
   commandToServer('ScoreBoard');
   $ScoreBoard::schedule = schedule($ScoreBoard::refreshMs, 0, requestScoreBoard);
}

function clientCmdScoreBoardStart(%round, %limit)
{
   ScoreBoardList.clear();
   ScoreBoardTitle.setText("Round " @ mFloor(%round) @ ": first to " @ mFloor(%limit) @ " kills");
}

function clientCmdScoreBoardRow(%name, %kills, %deaths, %ping)
{
   %count = ScoreBoardList.rowCount();
   if (%count >= $ScoreBoard::maxRows)
      return;
   %ping = detag(%ping);
   if (%ping !$= "bot")
      %ping = mFloor(%ping);
   ScoreBoardList.addRow(%count, chatText(detag(%name)) TAB mFloor(%kills) TAB mFloor(%deaths) TAB %ping);
}

function clientCmdScoreBoardEnd()
{
   $ScoreBoard::received++;
}
