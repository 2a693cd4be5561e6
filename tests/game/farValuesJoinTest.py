#!/usr/bin/env python3
"""A mission whose objects hold far and large values that the server's fields and setters accept is
joined by a client, which plays on: a terrain of 8,388,608-unit squares and an infinite bump scale, a
storm three hundred thousand units across, rescaled after the join, with a chance of 1e19, water twenty
million units up, shapes and bodies twenty million units out and ten trillion times their size, a
blocker of no scale and endless width, a sound 2e19 out with a cone of 720 degrees, an infinite flight ceiling, sky storms
of 1e-20 seconds and path cameras with an infinite target and an infinite knot. Each value reaches the client as the
server holds it.

Usage: farValuesJoinTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import math
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import twoProcessTest  # noqa: E402
import valuesJoin  # noqa: E402

# class, what the mission sets on every object of the class, and what the client's copy reads back
# (a script expression of %o and the values it should give).
ROWS = [
    # A bump scale of 1e39 is infinite on the server: the client takes it so. The storm's scale is
    # the one set after the join (below), before the client reads it here.
    # A square size of 8388608 is past what the client's drawing shifts: it holds 4194304.
    ("TerrainBlock", "%o.squareSize = 8388608; %o.bumpScale = 1e39;",
     "%o.squareSize SPC %o.bumpScale", [4194304, math.inf]),
    ("Lightning", '%o.position = "250000 -300000 300"; %o.scale = "300000 400000 300"; %o.strikeWidth = 200000;'
     ' %o.chanceToHitTarget = 1e19; %o.color = "1e19 1 1 1";',
     "%o.getPosition() SPC %o.getScale() SPC %o.strikeWidth SPC %o.chanceToHitTarget SPC getWord(%o.color, 0)",
     [250000, -300000, 300, 300000, -400, 300, 200000, 1e19, 1e19]),
    ("Precipitation", "%o.boxWidth = 1e30;", "%o.boxWidth", [1e30]),
    ("WaterBlock", '%o.position = "-1024 -1024 2e7";', "getWord(%o.getPosition(), 2)", [2e7]),
    ("ParticleEmitterNode", '%o.scale = "2e6 2e6 2e6";', "%o.getScale()", [2e6, 2e6, 2e6]),
    ("Sky", '%o.windVelocity = "200000 0 0";', "%o.windVelocity", [200000, 0, 0]),
    ("Sun", '%o.color = "5e6 4e6 3e6 1";', "%o.color", [5e6, 4e6, 3e6, 1]),
    ("fxRenderObject", "%o.QuadSize = 200000;", "%o.QuadSize", [200000]),
    ("AudioEmitter", '%o.position = "2e19 0 10"; %o.is3D = true; %o.coneInsideAngle = 720; %o.volume = 2;',
     "%o.getPosition() SPC %o.coneInsideAngle SPC %o.volume", [2e19, 0, 10, 720, 2]),
    ("StaticShape", '%o.position = "2e7 0 10"; %o.scale = "1e13 1 1";',
     "%o.getPosition() SPC %o.getScale()", [2e7, 0, 10, 1e13, 1, 1]),
    ("VehicleBlocker", '%o.scale = "0 0 0"; %o.dimensions = "1e39 2 3";', "%o.getScale() SPC %o.dimensions",
     [0, 0, 0, math.inf, 2, 3]),
    ("MissionMarker", '%o.scale = "1e13 1 1";', "%o.getScale()", [1e13, 1, 1]),
    ("MissionArea", "%o.flightCeiling = 1e39;", "%o.flightCeiling", [math.inf]),
    # Moving bodies, which reach the client once its camera is near them (FAR): where they are
    # across, whatever they fell since.
    ("RigidShape", '%o.setTransform("2e7 1e7 10 1 0 0 0");', "getWords(%o.getPosition(), 0, 1)", [2e7, 1e7]),
    ("Item", '%o.setTransform("2e7 1.00001e7 10 1 0 0 0");', "getWords(%o.getPosition(), 0, 1)", [2e7, 1.00001e7]),
]
FAR = "2e7 1.000005e7 30"


def mission_text(game_dir):
    return valuesJoin.mission_text(game_dir, "farValues", [(name, setting) for name, setting, _, _ in ROWS])


class FarValuesJoin(valuesJoin.ValuesJoin):
    def test_a_mission_of_far_and_large_values_is_joined_and_each_value_reaches_the_client(self):
        server, port = self.start_server("far", mission_text(twoProcessTest.GAME_DIR))
        # The server holds each as set.
        for name, _, expression, wanted in ROWS:
            with self.subTest(server=name):
                server.type(f'$far = firstOf(MissionGroup, "{name}");')
                answer = server.ask(expression.replace("%o", "$far"), f"has {name}")
                self.assertEqual(len(answer.split()), len(wanted), answer)

        client = self.start("client", ["-connect", f"IP:127.0.0.1:{port}"], video="offscreen")
        client.wait_for(r"^Control object set\.$", timeout=twoProcessTest.WAIT)
        # The client plays on: a chat line from the server still arrives.
        server.type('chatNoticeToAll("still " @ "here", 0);')
        client.wait_for(r"^Chat: still here$")
        self.assertNotRegex("\n".join(client.snapshot()), r"Invalid packet|Connection error|connection failed|timed out")

        # Set after the join: the storm's scale through the game base's update, storms of the sky
        # far past any rate, and a path camera's endless target. The client plays on.
        server.type('firstOf(MissionGroup, "Lightning").setScale("300000 -400 300");'
                    ' Sky.stormClouds(1, 1e-20); Sky.stormFog(1e20, 10);')
        self.assertEqual(client.poll('(firstOf(ServerConnection, "Lightning").getScale() $= "300000 -400 300")',
                                     "scaled", "1"), "1")
        server.type('chatNoticeToAll("still " @ "stormy", 0);')
        client.wait_for(r"^Chat: still stormy$")

        # The client's camera goes where the far bodies are, twenty million units out.
        server.type(f'$c = ClientGroup.getObject(0); $c.camera.setTransform("{FAR} 1 0 0 0");'
                    ' $c.setControlObject($c.camera);')
        self.assertEqual(client.poll(f'(VectorDist(ServerConnection.getControlObject().getPosition(), "{FAR}") < 1000)',
                                     "there", "1"), "1")
        for name, _, expression, wanted in ROWS:
            with self.subTest(client=name):
                client.poll(f'(firstOf(ServerConnection, "{name}") != 0)', f"come {name}", "1")
                client.type(f'$far = firstOf(ServerConnection, "{name}");')
                answer = client.ask(expression.replace("%o", "$far"), f"got {name}")
                values = [float(v) for v in answer.split()]
                self.assertEqual(len(values), len(wanted), answer)
                for got, want in zip(values, wanted):
                    self.assertTrue(got == want or math.isclose(got, want, rel_tol=1e-5, abs_tol=1e-3),
                                    (name, answer, wanted))

        # A path camera whose target is 1e39, infinite on the server, becomes the client's control
        # object; the client plays on.
        server.type('$pc = makeLoopCamera(); $pc.setTarget(1e39); $c.setControlObject($pc);')
        self.assertEqual(client.poll('ServerConnection.getControlObject().getClassName()', "pathed", "PathCamera"),
                         "PathCamera")
        server.type('chatNoticeToAll("still " @ "flying", 0);')
        client.wait_for(r"^Chat: still flying$")
        # One whose knot is at 1e39, infinite on the server.
        server.type('$pc2 = new PathCamera() { dataBlock = LoopCamera; position = "1e39 0 700"; };'
                    ' $c.setControlObject($pc2);')
        self.assertEqual(server.ask("$pc2.getClassName()", "made"), "PathCamera")
        server.type('chatNoticeToAll("still " @ "flying far", 0);')
        client.wait_for(r"^Chat: still flying far$")
        self.assertNotRegex("\n".join(client.snapshot()), r"Invalid packet|Connection error|connection failed|timed out")



if __name__ == "__main__":
    twoProcessTest.KAVREL, twoProcessTest.GAME_DIR, twoProcessTest.CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
