"""What the far-value and no-number join tests share: a copy of the valley's mission whose objects of
some classes take values once they stand, a dedicated server on it, and finding an object of a class."""
import os
import tempfile
import unittest

import twoProcessTest

# Appended to the valley's mission: once its objects stand, every object of each class named takes
# its values.
SETTER = """
function %f(%group)
{
   for (%i = 0; %i < %group.getCount(); %i++)
   {
      %o = %group.getObject(%i);
      switch$ (%o.getClassName())
      {
%s
         case "SimGroup":
            %f(%o);
      }
   }
}
%f(MissionGroup);
"""

# The first object of a class in a group (its groups searched too), or 0: typed to both programs.
FIRST_OF = ('function firstOf(%group, %class) { for (%i = 0; %i < %group.getCount(); %i++) {'
            ' %o = %group.getObject(%i); if (%o.getClassName() $= %class) return %o;'
            ' if (%o.getClassName() $= "SimGroup") { %f = firstOf(%o, %class); if (%f) return %f; } } return 0; }')


def mission_text(game_dir, function, settings):
    """The valley's mission with `function` setting, for each (class, script) of `settings`, the
    script on every object of the class (`%o`)."""
    with open(os.path.join(game_dir, "missions", "valley.mis")) as f:
        text = f.read()
    cases = "\n".join(f'         case "{name}":\n            {script}' for name, script in settings)
    return text + SETTER.replace("%s", cases).replace("%f", function)


class ValuesJoin(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.peers = []

    def tearDown(self):
        for peer in self.peers:
            peer.quit()
        self.dir.cleanup()

    def start(self, name, args, **kw):
        peer = twoProcessTest.Peer(os.path.join(self.dir.name, name), args, **kw)
        self.peers.append(peer)
        peer.type(FIRST_OF)
        return peer

    # False: the game's ground watch is stopped on the test's servers. It takes a player at no height
    # or past the floats, or on a terrain of no square size, for one below the world and kills it, and
    # the respawn takes the client's control object from what a case made it.
    GROUND_WATCH = True

    def start_server(self, mission_name, text):
        """A dedicated server on the mission `text`, its bots kept from fighting; it and its port."""
        mission = os.path.join(self.dir.name, mission_name + ".mis")
        with open(mission, "w") as f:
            f.write(text)
        server = self.start("server", ["-dedicated", "-port", "0", "-mission", mission_name],
                            copies={f"missions/{mission_name}.mis": mission})
        port = int(server.wait_for(r"UDP initialized on port (\d+)").group(1))
        server.wait_for(r"^Dedicated server ready\.")
        server.type("skirmishBotsFight(false);")
        if not self.GROUND_WATCH:
            server.type("cancel($Server::groundWatch);")
        return server, port
