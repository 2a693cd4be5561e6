// Scheduled calls run in sim-time order; cancelled ones and those of deleted objects never run.
// testAdvanceSimTime(ms) and testSimTime() are the test runner's hooks on sim time.
function tick(%label)
{
   echo(testSimTime() SPC "tick" SPC %label);
}
echo("start" SPC testSimTime());
%a = schedule(300, 0, tick, "a");
%b = schedule(100, 0, tick, "b");
%c = schedule(100, 0, tick, "c");
%d = schedule(200, 0, tick, "d");
%e = schedule("25.9", 0, tick, "e");
echo((%a > 0) SPC (%b == %a + 1) SPC (%e == %a + 4));
echo(isEventPending(%a) SPC getEventTimeLeft(%a) SPC getScheduleDuration(%a) SPC getTimeSinceStart(%a));
echo(getEventTimeLeft(%e));
cancel(%d);
cancel(%d);
echo(isEventPending(%d) SPC getEventTimeLeft(%d) SPC getScheduleDuration(%d) SPC getTimeSinceStart(%d));
echo(isEventPending(0) SPC isEventPending(999999) SPC getEventTimeLeft("junk"));

// An unknown reference object schedules nothing; a reference object's deletion cancels its calls.
echo(schedule(10, NoSuchObject, tick, "never"));
new ScriptObject(Victim);
%f = schedule(10, Victim, tick, "victim");
%g = Victim.schedule(10, delete);
echo(isEventPending(%f) SPC isEventPending(%g));
Victim.delete();
echo(isEventPending(%f) SPC isEventPending(%g));

testAdvanceSimTime(150);
echo("now" SPC testSimTime() SPC isEventPending(%b) SPC getEventTimeLeft(%a) SPC getTimeSinceStart(%a) SPC getScheduleDuration(%a));

// Method calls: the object's id comes first, then the arguments.
function Timer::ring(%this, %what, %more)
{
   echo(testSimTime() SPC %this.getName() SPC "ring" SPC %what SPC %more);
}
new ScriptObject(Bell) { class = "Timer"; };
%r = Bell.schedule(50, ring, "one", "two");
Bell.schedule(150, ring, "three");
// Equal times run in the order they were posted, after what was already due then.
schedule(150, 0, tick, "same time");
echo(getEventTimeLeft(%r));
testAdvanceSimTime(100);
echo("now" SPC testSimTime());

// Calls posted with delay 0 while events run are due at once and run in the same advance.
function chain(%n)
{
   echo(testSimTime() SPC "chain" SPC %n);
   if (%n > 0)
      schedule(0, 0, chain, %n - 1);
}
schedule(0, 0, chain, 2);
testAdvanceSimTime(0);
echo("now" SPC testSimTime());

// An object deleted by an earlier event of the same advance misses its own later events.
function removeBell()
{
   echo(testSimTime() SPC "removing Bell");
   Bell.delete();
}
schedule(10, 0, removeBell);
Bell.schedule(20, ring, "late");
testAdvanceSimTime(100);
echo("now" SPC testSimTime() SPC isObject(Bell));

// A negative delay puts the call in the past: it runs at the next advance (one reaching back past
// time 0 too, not some 2^32 ms later).
schedule(-1000, 0, echo, "negative delay runs at once");
function Kept2::say(%this, %text) { echo(%text); }
new ScriptObject(Kept2);
Kept2.schedule(-1, say, "on an object too");
testAdvanceSimTime(0);
echo("now" SPC testSimTime());
Kept2.delete();
