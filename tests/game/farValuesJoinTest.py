#!/usr/bin/env python3
"""A mission whose objects hold far and large values that the server's fields and setters accept is
joined by a client, which plays on: a terrain of 8,388,608-unit squares and an infinite bump scale, a
storm three hundred thousand units across, rescaled after the join, with a chance of 1e19, water twenty
million units up, shapes and bodies twenty million units out and ten trillion times their size, a
blocker of no scale and endless width, a sound 2e19 out with a cone of 720 degrees, an infinite flight ceiling, sky storms
of 1e-20 seconds and path cameras with an infinite target and an infinite knot; water 1e30 wide, fireballs from
infinitely far, replicators counting past what a client builds, a zone whose planes pass floats, a volume light twenty
thousand wide, effect datablocks of infinite sizes and speeds, a lamp 200,000 wide, hovercraft of 2e12 and
endless thrust, 600 empty-square runs, 4,100 paths, and a player running on far and endless forces and
limits. Each value reaches the client as the server holds it.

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
    # A square size of 8388608 is past what the client's drawing shifts: the drawing holds its own
    # copy, the block keeps the server's.
    ("TerrainBlock", "%o.squareSize = 8388608; %o.bumpScale = 1e39;",
     "%o.squareSize SPC %o.bumpScale", [8388608, math.inf]),
    ("Lightning", '%o.position = "250000 -300000 300"; %o.scale = "300000 400000 300"; %o.strikeWidth = 200000;'
     ' %o.chanceToHitTarget = 1e19; %o.color = "1e19 1 1 1";',
     "%o.getPosition() SPC %o.getScale() SPC %o.strikeWidth SPC %o.chanceToHitTarget SPC getWord(%o.color, 0)",
     [250000, -300000, 300, 300000, -400, 300, 200000, 1e19, 1e19]),
    ("Precipitation", "%o.boxWidth = 1e30;", "%o.boxWidth", [1e30]),
    ("WaterBlock", '%o.position = "-1024 -1024 2e7"; %o.scale = "1e30 1e30 1e30";',
     "getWord(%o.getPosition(), 2) SPC %o.getScale()", [2e7, 1e30, 1e30, 1e30]),
    ("ParticleEmitterNode", '%o.scale = "2e6 2e6 2e6";', "%o.getScale()", [2e6, 2e6, 2e6]),
    ("Sky", '%o.windVelocity = "200000 0 0";', "%o.windVelocity", [200000, 0, 0]),
    ("Sun", '%o.color = "5e6 4e6 3e6 1";', "%o.color", [5e6, 4e6, 3e6, 1]),
    ("fxRenderObject", "%o.QuadSize = 2e18; %o.QuadRotateSpeed = 1e39;", "%o.QuadSize SPC %o.QuadRotateSpeed",
     [2e18, math.inf]),
    # Counts past what a client builds of one replicator: the client builds up to its bounds.
    ("fxFoliageReplicator", "%o.FoliageCount = 150000; %o.FoliageRetries = 2000;",
     "%o.FoliageCount SPC %o.FoliageRetries", [150000, 2000]),
    ("fxShapeReplicator", "%o.ShapeCount = 20000;", "%o.ShapeCount", [20000]),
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

# Made by the mission besides the valley's: a zone whose corner vectors are finite but whose planes'
# cross products pass floats, a fireball rain from infinitely far, and a volume light twenty thousand
# units wide.
MADE = """
MissionGroup.add(new PhysicalZone() { position = "-300 200 0";
   polyhedron = "0 0 0 1e20 0 0 0 -1e20 0 0 0 1e20"; });
MissionGroup.add(new FireballAtmosphere() { dataBlock = FireballRain; dropsPerMinute = 600; dropRadius = 1e39;
   dropHeight = 2e18; });
MissionGroup.add(new volumeLight() { dataBlock = FieldLamp; position = "-310 190 20"; lpDistance = -20000;
   ShootDistance = 20000;
   Xextent = 20000; Yextent = -20000; });
"""
# The made objects' values, set after their add as a script sets them (the zone's add holds its
# modifiers to its range, later values are stored as they are).
MADE_ROWS = [
    ("PhysicalZone", "%o.gravityMod = 1e39; %o.appliedForce = \"2e18 0 0\";",
     "%o.polyhedron SPC %o.gravityMod SPC getWord(%o.appliedForce, 0)",
     [0, 0, 0, 1e20, 0, 0, 0, -1e20, 0, 0, 0, 1e20, math.inf, 2e18]),
    # Fireballs fall from a place past floats, or past the world's coordinates: none is thrown.
    ("FireballAtmosphere", "", "%o.dropRadius SPC %o.dropHeight", [math.inf, 2e18]),
    ("volumeLight", "", "%o.lpDistance SPC %o.ShootDistance SPC %o.Xextent SPC %o.Yextent",
     [-20000, 20000, 20000, -20000]),
]
# More empty-square runs than one packet holds, 9600 (each of no squares, so the ground stays): the
# client gets every one, those past the first packet in later updates, past 9280 too.
RUNS_LIST = [(i * 100) % 65536 for i in range(9600)]
RUNS = " ".join(str(run) for run in RUNS_LIST)
RUNS_SET = f'\n$made = firstOf(MissionGroup, "TerrainBlock"); $made.emptySquares = "{RUNS}";'
# Runs read back from the block in $runs: how many, and a few of them (the start, middle and end).
RUNS_AT = (0, 319, 320, 359, 360, 599, 9279, 9280, 9599)
RUNS_WORDS = " SPC ".join(["getWordCount($runs.emptySquares)"] +
                          [f"getWord($runs.emptySquares, {i})" for i in RUNS_AT])
RUNS_WANTED = " ".join([str(len(RUNS_LIST))] + [str(RUNS_LIST[i]) for i in RUNS_AT])

# Datablocks made by the mission as copies of the valley's and the game's, with values their server
# holds: each reaches the client as the server holds it (read there by its id, which both share).
DATABLOCKS = [
    ("ExplosionData(FarBlast : ShotBlast)", "camShakeDuration = 1e39; particleRadius = 1e39;",
     "camShakeDuration SPC particleRadius", [math.inf, math.inf]),
    ("ParticleData(FarPuff : SmokePuff)", "windCoefficient = 1e39;", "windCoefficient", [math.inf]),
    ("SplashData(FarSplash : ShotSplash)", "velocity = 1e39; width = 1e39;", "velocity SPC width",
     [math.inf, math.inf]),
    ("ShapeBaseImageData(FarImage : BlasterImage)", "shellVelocity = 1e39;", "shellVelocity", [math.inf]),
    ("fxLightData(FarLamp : DoorLamp)", "radius = 200000;", "radius", [200000]),
    ("HoverVehicleData(FarHover : DemoHovercraft)", "mainThrustForce = 2e12; strafeThrustForce = -2e12;",
     "mainThrustForce SPC strafeThrustForce", [2e12, -2e12]),
    # Endless thrusts and drag: the client holds them where its step integrates, as the server does.
    ("HoverVehicleData(EndlessHover : DemoHovercraft)", "mainThrustForce = 1e39; reverseThrustForce = -1e39;"
     " dragForce = 1e39;", "mainThrustForce SPC reverseThrustForce SPC dragForce", [math.inf, -math.inf, math.inf]),
    # A player's far and endless values, kept as set; the client's player runs on them (below).
    ("PlayerData(FarRunner : DemoPlayer)",
     "horizResistSpeed = 2e18; drag = 2e18; runForce = 1e39; upResistSpeed = -1e39; minLookAngle = -1e39;"
     " maxLookAngle = 1e39;",
     "horizResistSpeed SPC drag SPC runForce SPC upResistSpeed SPC minLookAngle SPC maxLookAngle",
     [2e18, 2e18, math.inf, -math.inf, -math.inf, math.inf]),
]


# Effect datablocks whose values are set once they stand, as a later script sets them (their adds
# would hold or refuse them): an endless spin and a life variance past the life, an offset endlessly
# below, a node's endless time multiple, debris' friction past its range and an endless life.
LATE_DATABLOCKS = [
    ("ParticleData(FarSpinPuff : SmokePuff)", "spinSpeed = 1e39; lifetimeMS = 1024; lifetimeVarianceMS = 2048;",
     "spinSpeed SPC lifetimeMS SPC lifetimeVarianceMS", [math.inf, 1024, 2048]),
    ("ExplosionData(FarOffsetBlast : ShotBlast)", "offset = -1e39;", "offset", [-math.inf]),
    ("ParticleEmitterNodeData(FarNode : BuildingSmokeNode)", "timeMultiple = 1e39;", "timeMultiple", [math.inf]),
    ("DebrisData(FarChunk : RockChunk)", "friction = 50; lifetime = 1e39;", "friction SPC lifetime", [50, math.inf]),
    # Emitter, sound and light datablocks whose copies the client once corrected: no ejection period
    # and a life variance past the life, a sound's distances below nothing and a gap below nothing,
    # and a lamp's mount point that is no shape's.
    ("ParticleEmitterData(EndlessEmitter : BuildingSmokeEmitter)",
     "ejectionPeriodMS = 0; periodVarianceMS = 0; lifetimeMS = 32; lifetimeVarianceMS = 64;",
     "ejectionPeriodMS SPC lifetimeMS SPC lifetimeVarianceMS", [0, 32, 64]),
    ("AudioDescription(FarBlastSound : BlastSoundDescription)",
     "isLooping = true; referenceDistance = -1; maxDistance = 0; minLoopGap = -1;",
     "referenceDistance SPC maxDistance SPC minLoopGap", [-1, 0, -1]),
    ("vgLightObjectData(FarFieldLamp : FieldLamp)", "MountPoint = -1;", "MountPoint", [-1]),
]


# What a client's copy holds where its own add checks the server's value: debris' friction past its
# range and an endless life are warned of and held, as any add of the datablock holds them.
CLIENT_WANTED = {"FarChunk": [0.2, 3]}


def late_datablock_text(rows):
    """The mission's lines declaring each datablock copy of `rows`, then setting its values on it."""
    text = ""
    for declaration, setting, _, _ in rows:
        name = datablock_name(declaration)
        sets = " ".join(f"{name}.{part.strip()};" for part in setting.split(";") if part.strip())
        text += f"\ndatablock {declaration} {{ late = 1; }};\n{sets}"
    return text


def datablock_name(declaration):
    return declaration.split("(")[1].split()[0]


def datablock_text(rows):
    """The mission's lines declaring each datablock copy of `rows` with its values."""
    return "".join(f"\ndatablock {declaration} {{ {setting} }};" for declaration, setting, _, _ in rows)


def datablock_expression(reference, fields):
    """The script reading `fields` ("a SPC b") of the datablock `reference` (a name or an id)."""
    return " SPC ".join(f"{reference}.{field}" for field in fields.split(" SPC "))


def mission_text(game_dir):
    text = valuesJoin.mission_text(game_dir, "farValues", [(name, setting) for name, setting, _, _ in ROWS])
    made = "".join(f'\n$made = firstOf(MissionGroup, "{name}"); ' + setting.replace("%o", "$made")
                   for name, setting, _, _ in MADE_ROWS)
    return (text + MADE + valuesJoin.FIRST_OF + "\n" + made + RUNS_SET + datablock_text(DATABLOCKS) +
            late_datablock_text(LATE_DATABLOCKS) + "\n")


class FarValuesJoin(valuesJoin.ValuesJoin):
    GROUND_WATCH = False

    def check(self, name, answer, wanted):
        values = [float(v) for v in answer.split()]
        self.assertEqual(len(values), len(wanted), answer)
        for got, want in zip(values, wanted):
            self.assertTrue(got == want or math.isclose(got, want, rel_tol=1e-5, abs_tol=1e-3), (name, answer, wanted))

    def test_a_mission_of_far_and_large_values_is_joined_and_each_value_reaches_the_client(self):
        server, port = self.start_server("far", mission_text(twoProcessTest.GAME_DIR))
        # The server holds each as set.
        for name, _, expression, wanted in ROWS + MADE_ROWS:
            with self.subTest(server=name):
                server.type(f'$far = firstOf(MissionGroup, "{name}");')
                answer = server.ask(expression.replace("%o", "$far"), f"has {name}")
                self.assertEqual(len(answer.split()), len(wanted), answer)
        server.type('$runs = firstOf(MissionGroup, "TerrainBlock");')
        self.assertEqual(server.ask(RUNS_WORDS, "runs"), RUNS_WANTED)
        ids = {}
        for declaration, _, fields, wanted in DATABLOCKS + LATE_DATABLOCKS:
            name = datablock_name(declaration)
            with self.subTest(server=name):
                self.check(name, server.ask(datablock_expression(name, fields), f"has {name}"), wanted)
                ids[name] = server.ask(f"{name}.getId()", f"id of {name}")

        client = self.start("client", ["-connect", f"IP:127.0.0.1:{port}"], video="offscreen")
        client.wait_for(r"^Control object set\.$", timeout=twoProcessTest.WAIT)
        # The client plays on: a chat line from the server still arrives.
        server.type('chatNoticeToAll("still " @ "here", 0);')
        client.wait_for(r"^Chat: still here$")
        self.assertNotRegex("\n".join(client.snapshot()), r"Invalid packet|Connection error|connection failed|timed out")
        for declaration, _, fields, wanted in DATABLOCKS + LATE_DATABLOCKS:
            name = datablock_name(declaration)
            with self.subTest(client=name):
                self.check(name, client.ask(datablock_expression(ids[name], fields), f"got {name}"),
                           CLIENT_WANTED.get(name, wanted))
        server.type('$c = ClientGroup.getObject(0); $c.setControlObject($c.camera);')
        for name, _, expression, wanted in MADE_ROWS:
            with self.subTest(client=name):
                server.type(f'$c.camera.setTransform(firstOf(MissionGroup, "{name}").getPosition() SPC "1 0 0 0");')
                self.assertEqual(client.poll(f'(firstOf(ServerConnection, "{name}") != 0)', f"come {name}", "1"), "1")
                client.type(f'$far = firstOf(ServerConnection, "{name}");')
                self.check(name, client.ask(expression.replace("%o", "$far"), f"got {name}"), wanted)

        client.type('$runs = firstOf(ServerConnection, "TerrainBlock");')
        self.assertEqual(client.poll("getWordCount($runs.emptySquares)", "run count", "9600"), "9600")
        self.assertEqual(client.poll(RUNS_WORDS, "runs", RUNS_WANTED), RUNS_WANTED)

        # Set after the join: the storm's scale through the game base's update, storms of the sky
        # far past any rate, and a path camera's endless target. The client plays on.
        server.type('firstOf(MissionGroup, "Lightning").setScale("300000 -400 300");'
                    ' Sky.stormClouds(1, 1e-20); Sky.stormFog(1e20, 10);')
        self.assertEqual(client.poll('(firstOf(ServerConnection, "Lightning").getScale() $= "300000 -400 300")',
                                     "scaled", "1"), "1")
        server.type('chatNoticeToAll("still " @ "stormy", 0);')
        client.wait_for(r"^Chat: still stormy$")

        # More paths than the server's valley ever had, 4,100, each of one marker: the server has no
        # cap on them, and the client takes each.
        server.type('for ($i = 0; $i < 4100; $i++) { $p = new Path(); MissionGroup.add($p);'
                    ' $p.add(new Marker() { position = $i SPC "0 100"; }); } pathOnMissionLoadDone();')
        self.assertEqual(server.ask("($p.getPathId() >= 4099)", "pathed"), "1")
        server.type('chatNoticeToAll("still " @ "pathed", 0);')
        client.wait_for(r"^Chat: still pathed$")
        self.assertNotRegex("\n".join(client.snapshot()), r"Invalid packet|Connection error|connection failed|timed out")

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
                self.check(name, answer, wanted)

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

        # The client's player on far and endless values, flung forward and up: the client plays on.
        # (A drag of 2e18 takes 6e16 times the velocity off in a tick: the velocity swings wider each
        # tick, as the drag's own step makes it, until the place passes the floats; no term is NaN.)
        server.type('$p = new Player() { dataBlock = FarRunner; position = "0 0 300"; }; MissionGroup.add($p);'
                    ' $c.player = $p; $c.setControlObject($p); $p.setVelocity("5 0 20");')
        client.poll(f'(ServerConnection.getControlObject().getDataBlock() == {ids["FarRunner"]})', "running", "1")
        for _ in range(3):
            server.type('$p.setVelocity("5 0 20");')
            server.type('chatNoticeToAll("still " @ "running", 0);')
            client.wait_for(r"^Chat: still running$")
        answer = client.ask("ServerConnection.getControlObject().getPosition()", "runner at")
        values = [float(v) for v in answer.split()]
        self.assertEqual(len(values), 3, answer)
        self.assertFalse(any(math.isnan(v) for v in values), answer)
        self.assertNotRegex("\n".join(client.snapshot()), r"Invalid packet|Connection error|connection failed|timed out")


if __name__ == "__main__":
    twoProcessTest.KAVREL, twoProcessTest.GAME_DIR, twoProcessTest.CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
