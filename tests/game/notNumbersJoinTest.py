#!/usr/bin/env python3
"""A mission whose objects hold values that are no number or endless, as the server's fields accept
them, is joined by a client, which plays on: a rain box endless wide, a sun light, a shape
replicator, a weather storm, an interior, a shape, a sound, a smoke node, a lamp and a marker placed
at no number, an item turned by no angle, a sun whose colour is no number, foliage whose area is
100,000 units wide with a culling resolution of 80,000, a smoke node's time multiple and a ballistic
shot's bounce that are no number, a shot's scale and an image's mass, and an observer camera placed
at no number as the client's control object. Each value reaches the client as the server holds it.

Usage: notNumbersJoinTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import math
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import farValuesJoinTest  # noqa: E402
import twoProcessTest  # noqa: E402
import valuesJoin  # noqa: E402

NAN = float("nan")
INF = float("inf")

# class, what the mission sets on every object of the class, and what the server's object and the
# client's copy read back (a script expression of %o and the values it should give). A transform that
# is no number reaches the client too: the copy's box overlaps nothing, so it is neither drawn nor
# collided with, as on the server.
ROWS = [
    ("Precipitation", '%o.boxWidth = "inf";', "%o.boxWidth", [INF]),
    ("fxSunLight", '%o.position = "nan 0 0"; %o.SunElevation = "nan";',
     "%o.getPosition() SPC %o.SunElevation", [NAN, 0, 0, NAN]),
    ("fxShapeReplicator", '%o.position = "nan 0 0";', "%o.getPosition()", [NAN, 0, 0]),
    # Placed at no number: each copy's box overlaps nothing, so it is neither drawn, lit nor collided with.
    ("InteriorInstance", '%o.position = "nan 0 0";', "getWord(%o.getPosition(), 0)", [NAN]),
    ("StaticShape", '%o.position = "0 nan 0"; %o.scale = "1 1 nan";', "getWord(%o.getPosition(), 1) SPC %o.getScale()",
     [NAN, 1, 1, NAN]),
    ("AudioEmitter", '%o.position = "nan 0 0";', "getWord(%o.getPosition(), 0)", [NAN]),
    ("ParticleEmitterNode", '%o.position = "nan 0 0";', "getWord(%o.getPosition(), 0)", [NAN]),
    ("fxLight", '%o.position = "nan 0 0";', "getWord(%o.getPosition(), 0)", [NAN]),
    ("MissionMarker", '%o.position = "nan 0 0";', "getWord(%o.getPosition(), 0)", [NAN]),
    # An item that does not spin sends its heading, here no number.
    ("Item", '%o.rotate = false; %o.rotation = "0 0 1 nan";', "getWord(%o.rotation, 3)", [NAN]),
    ("WeatherLightning", '%o.position = "nan 0 0";', "%o.getPosition()", [NAN, 0, 0]),
    ("Sun", '%o.color = "nan 0.5 0.5 1";', "%o.color", [NAN, 0.5, 0.5, 1]),
    ("fxFoliageReplicator", "%o.OuterRadiusX = 100000; %o.CullResolution = 80000;",
     "%o.OuterRadiusX SPC %o.CullResolution", [100000, 80000]),
    # A sky whose fog distance and wind the client once held: it draws no fog nearer than none, and
    # its particles and rain move with no wind.
    ("Sky", '%o.fogDistance = -1; %o.windVelocity = "nan 0 0";', "%o.fogDistance SPC %o.windVelocity",
     [-1, NAN, 0, 0]),
]


# Datablocks made by the mission as copies of the valley's, read on both by their shared id: a
# node's time multiple that is no number (its add's range check lets it through), a ballistic
# shot's bounce that is none, a shot's scale that is none or endless and an image's endless mass.
DATABLOCKS = [
    ("ParticleEmitterNodeData(NanNode : BuildingSmokeNode)", 'timeMultiple = "nan";', "timeMultiple", [NAN]),
    ("ProjectileData(NanShot : TurretShot)", 'isBallistic = true; bounceFriction = "nan"; bounceElasticity = 0.5;',
     "bounceFriction SPC bounceElasticity", [NAN, 0.5]),
    ("ProjectileData(NanScaleShot : TurretShot)", 'scale = "nan 1 inf";', "scale", [NAN, 1, INF]),
    ("ShapeBaseImageData(HeavyGun : TurretGun)", "mass = 1e39;", "mass", [INF]),
]


# Effect datablocks whose values are set once they stand, as a later script sets them (their adds
# would refuse or hold them): a particle's spin and debris' gravity and launch speed, no number.
LATE_DATABLOCKS = [
    ("ParticleData(NanSpinPuff : SmokePuff)", 'spinSpeed = "nan";', "spinSpeed", [NAN]),
    ("DebrisData(NanChunk : RockChunk)", 'gravModifier = "nan"; velocity = "nan";', "gravModifier SPC velocity",
     [NAN, NAN]),
    # Light, sound and item datablocks the client's copy once held: a lamp's radius, fade, channel
    # time and offset, a field lamp's range and mount place, a sound's distances, an item's top speed.
    ("fxLightData(NanLamp : DoorLamp)", 'Radius = "nan"; FadeTime = "nan"; ColourTime = "nan"; StartOffset = "nan 0 0";',
     "Radius SPC FadeTime SPC ColourTime SPC StartOffset", [NAN, NAN, NAN, NAN, 0, 0]),
    ("vgLightObjectData(NanFieldLamp : FieldLamp)", 'MinRadius = "nan"; MountPosition = "nan 0 0";',
     "MinRadius SPC MountPosition", [NAN, NAN, 0, 0]),
    ("AudioDescription(NanBlastSound : BlastSoundDescription)",
     'referenceDistance = "nan"; maxDistance = "nan"; environmentLevel = "nan";',
     "referenceDistance SPC maxDistance SPC environmentLevel", [NAN, NAN, NAN]),
    ("ItemData(NanPickup : DemoPickup)", 'maxVelocity = "nan";', "maxVelocity", [NAN]),
]
# Set on the valley's own lamps, smoke and sounds, which the client then lights, draws, emits and
# plays with: it plays on.
USED_VALUES = """
DoorLamp.Radius = "nan"; DoorLamp.AnimOffsets = true; DoorLamp.StartOffset = "nan 0 0"; DoorLamp.FlareOn = true;
DoorLamp.FadeTime = "nan"; DoorLamp.AnimBrightness = true; DoorLamp.MinBrightness = "nan"; DoorLamp.FarDistance = "nan";
RoomLamp.Radius = 1e39; RoomLamp.AnimOffsets = true; RoomLamp.EndOffset = "1e39 0 0"; RoomLamp.FlareOn = true;
FieldLamp.MountPosition = "nan 0 0"; FieldLamp.MountPoint = -1;
BuildingSmokeEmitter.ejectionPeriodMS = 0; BuildingSmokeEmitter.periodVarianceMS = 0;
BlastSoundDescription.referenceDistance = "nan"; WeatherLoop.is3D = true; WeatherLoop.maxDistance = "nan";
"""


def mission_text(game_dir):
    text = valuesJoin.mission_text(game_dir, "notNumbers", [(row[0], row[1]) for row in ROWS])
    return (text + farValuesJoinTest.datablock_text(DATABLOCKS) +
            farValuesJoinTest.late_datablock_text(LATE_DATABLOCKS) + "\n" + USED_VALUES)


def same(got, want):
    if math.isnan(want):
        return math.isnan(got)
    if math.isinf(want):
        return got == want
    return math.isclose(got, want, rel_tol=1e-5, abs_tol=1e-3)


class NotNumbersJoin(valuesJoin.ValuesJoin):
    def values(self, peer, group, name, expression, tag):
        peer.type(f'$o = firstOf({group}, "{name}");')
        answer = peer.ask(expression.replace("%o", "$o"), tag)
        return [float(v) for v in answer.split()], answer

    def test_a_mission_of_values_that_are_no_number_is_joined_and_each_value_reaches_the_client(self):
        server, port = self.start_server("notNumbers", mission_text(twoProcessTest.GAME_DIR))
        # The server holds each as set.
        for name, _, expression, wanted in ROWS:
            with self.subTest(server=name):
                values, answer = self.values(server, "MissionGroup", name, expression, f"has {name}")
                self.assertEqual(len(values), len(wanted), answer)
                self.assertTrue(all(same(g, w) for g, w in zip(values, wanted)), (name, answer))

        ids = {}
        for declaration, _, fields, wanted in DATABLOCKS + LATE_DATABLOCKS:
            name = farValuesJoinTest.datablock_name(declaration)
            ids[name] = server.ask(f"{name}.getId()", f"id of {name}")
            with self.subTest(server=name):
                answer = server.ask(farValuesJoinTest.datablock_expression(name, fields), f"has {name}")
                values = [float(v) for v in answer.split()]
                self.assertEqual(len(values), len(wanted), answer)
                self.assertTrue(all(same(g, w) for g, w in zip(values, wanted)), (name, answer))

        client = self.start("client", ["-connect", f"IP:127.0.0.1:{port}"], video="offscreen")
        client.wait_for(r"^Control object set\.$", timeout=twoProcessTest.WAIT)
        client.wait_for(r"^fxFoliageReplicator - Client Foliage Replication Startup is complete\.$")
        # The client plays on: a chat line from the server still arrives.
        server.type('chatNoticeToAll("still " @ "here", 0);')
        client.wait_for(r"^Chat: still here$")
        printed = "\n".join(client.snapshot())
        self.assertNotRegex(printed, r"Invalid packet|Connection error|connection failed|timed out|bad .* update")
        # The foliage's culling resolution is within its area as sent: the foliage is built.
        self.assertNotIn("invalid Culling Resolution", printed)

        for declaration, _, fields, wanted in DATABLOCKS + LATE_DATABLOCKS:
            name = farValuesJoinTest.datablock_name(declaration)
            with self.subTest(client=name):
                answer = client.ask(farValuesJoinTest.datablock_expression(ids[name], fields), f"got {name}")
                values = [float(v) for v in answer.split()]
                self.assertEqual(len(values), len(wanted), answer)
                self.assertTrue(all(same(g, w) for g, w in zip(values, wanted)), (name, answer, wanted))
        for name, _, expression, wanted in ROWS:
            with self.subTest(client=name):
                client.poll(f'(firstOf(ServerConnection, "{name}") != 0)', f"come {name}", "1")
                values, answer = self.values(client, "ServerConnection", name, expression, f"got {name}")
                self.assertEqual(len(values), len(wanted), answer)
                self.assertTrue(all(same(g, w) for g, w in zip(values, wanted)), (name, answer, wanted))

        # The observer camera placed at no number is made the client's control object: its place
        # reaches the client, which plays on.
        server.type('$c = ClientGroup.getObject(0); $c.camera.position = "nan 0 300"; $c.setControlObject($c.camera);')
        client.poll('(getWord(ServerConnection.getControlObject().getPosition(), 2) $= "300")', "camera placed", "1")
        answer = client.ask("ServerConnection.getControlObject().getPosition()", "camera at")
        values = [float(v) for v in answer.split()]
        self.assertEqual(len(values), 3, answer)
        self.assertTrue(all(same(g, w) for g, w in zip(values, [NAN, 0, 300])), answer)
        server.type('chatNoticeToAll("still " @ "watching", 0);')
        client.wait_for(r"^Chat: still watching$")
        self.assertNotRegex("\n".join(client.snapshot()), r"Invalid packet|Connection error|connection failed")


if __name__ == "__main__":
    twoProcessTest.KAVREL, twoProcessTest.GAME_DIR, twoProcessTest.CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
