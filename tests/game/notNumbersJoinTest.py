#!/usr/bin/env python3
"""A mission whose objects hold values that are no number or endless, as the server's fields accept
them, is joined by a client, which plays on: a rain box endless wide, a sun light, a shape
replicator, a weather storm, an interior, a shape, a sound, a smoke node, a lamp and a marker placed
at no number, an item turned by no angle, a sun whose colour is no number, foliage whose area is
100,000 units wide with a culling resolution of 80,000, a smoke node's time multiple and a ballistic
shot's bounce that are no number, a shot's scale and an image's mass, a hovercraft's drag and
thrust, a zone's polyhedron and empty-square runs past the last square, an observer camera placed
at no number as the client's control object, and a player, cars and a flyer running on forces,
limits and effects that are not finite. Each value reaches the client as the server holds it.
A second mission's flyer, hovercraft and a mover are placed or turned at no number, its car runs on
tires of no friction, the client's camera orbits pulled back past floats, and its own player stands
at a height of no number: the client plays on. Shapes, an item, the valley's building and a zone
scaled without end reach the client with the server's scale, and it plays on.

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
    # Turned by no angle: the rotation crosses the wire as a quaternion of no number.
    ("AudioEmitter", '%o.position = "nan 0 0"; %o.rotation = "0 0 1 nan";',
     "getWord(%o.getPosition(), 0) SPC getWord(%o.rotation, 3)", [NAN, NAN]),
    ("ParticleEmitterNode", '%o.position = "nan 0 0";', "getWord(%o.getPosition(), 0)", [NAN]),
    ("fxLight", '%o.position = "nan 0 0";', "getWord(%o.getPosition(), 0)", [NAN]),
    ("MissionMarker", '%o.position = "nan 0 0";', "getWord(%o.getPosition(), 0)", [NAN]),
    # An item that does not spin sends its heading, here no number.
    ("Item", '%o.rotate = false; %o.rotation = "0 0 1 nan";', "getWord(%o.rotation, 3)", [NAN]),
    ("WeatherLightning", '%o.position = "nan 0 0";', "%o.getPosition()", [NAN, 0, 0]),
    ("Sun", '%o.color = "nan 0.5 0.5 1";', "%o.color", [NAN, 0.5, 0.5, 1]),
    ("fxFoliageReplicator", "%o.OuterRadiusX = 100000; %o.CullResolution = 80000;",
     "%o.OuterRadiusX SPC %o.CullResolution", [100000, 80000]),
    # Empty-square runs past the last square, as the server's field reads them (-1e39 as -1): the
    # client takes them, emptying only the squares there are. A zone whose polyhedron is no number
    # and endless (made below), as the server's field takes it.
    ("TerrainBlock", '%o.emptySquares = "-1e39 -2e18 -1";', "%o.emptySquares", [-1, -2, -1]),
    ("PhysicalZone", "", "%o.polyhedron", [0, 0, 0, NAN, 0, 0, 0, -1, 0, 0, 0, INF]),
    # A sky whose fog distance and wind the client once held: it draws no fog nearer than none, and
    # its particles and rain move with no wind.
    ("Sky", '%o.fogDistance = -1; %o.windVelocity = "nan 0 0";', "%o.fogDistance SPC %o.windVelocity",
     [-1, NAN, 0, 0]),
]
# Made by the mission after the values above are set.
MADE = """
MissionGroup.add(new PhysicalZone() { position = "-300 200 0"; polyhedron = "0 0 0 nan 0 0 0 -1 0 0 0 inf"; });
"""


# Datablocks made by the mission as copies of the valley's, read on both by their shared id: a
# node's time multiple that is no number (its add's range check lets it through), a ballistic
# shot's bounce that is none, a shot's scale that is none or endless and an image's endless mass.
DATABLOCKS = [
    ("ParticleEmitterNodeData(NanNode : BuildingSmokeNode)", 'timeMultiple = "nan";', "timeMultiple", [NAN]),
    ("ProjectileData(NanShot : TurretShot)", 'isBallistic = true; bounceFriction = "nan"; bounceElasticity = 0.5;',
     "bounceFriction SPC bounceElasticity", [NAN, 0.5]),
    ("ProjectileData(NanScaleShot : TurretShot)", 'scale = "nan 1 inf";', "scale", [NAN, 1, INF]),
    ("ShapeBaseImageData(HeavyGun : TurretGun)", "mass = 1e39;", "mass", [INF]),
    # A hovercraft whose gyro drag, stabiliser length and strafe thrust are no number, and whose drag
    # and vertical share are set past their ranges after its add (below): the client takes them as
    # the server holds them, and holds them where its step would turn them into its state, as the
    # server does.
    ("HoverVehicleData(NanHover : DemoHovercraft)", 'gyroDrag = "nan"; stabLenMin = "nan"; strafeThrustForce = "nan";',
     "gyroDrag SPC stabLenMin SPC strafeThrustForce SPC dragForce SPC vertFactor", [NAN, NAN, NAN, 0, -1]),
    # A player's values that are not finite, kept as set: the player's tick, on the server and in the
    # client's prediction alike, holds each term they make not finite (below).
    ("PlayerData(NanRunner : DemoPlayer)",
     'drag = "nan"; runForce = -1e39; upResistSpeed = -1e39; horizResistFactor = 1e39; maxForwardSpeed = 1e39;'
     ' jumpForce = "nan"; minLookAngle = 1e39; maxLookAngle = "nan"; maxFreelookAngle = -1e39;'
     ' maxStepHeight = 1e39; groundImpactShakeDuration = 1e39; decalOffset = "nan"; splashFreqMod = 1e39;',
     "drag SPC runForce SPC upResistSpeed SPC horizResistFactor SPC maxForwardSpeed SPC jumpForce SPC minLookAngle"
     " SPC maxLookAngle SPC maxFreelookAngle SPC maxStepHeight SPC groundImpactShakeDuration SPC decalOffset"
     " SPC splashFreqMod",
     [NAN, -INF, -INF, INF, INF, NAN, INF, NAN, -INF, INF, INF, NAN, INF]),
    # A car's, its tires' and springs' and a flyer's coefficients that are not finite, kept as set:
    # their physics step, on the server and the client alike, holds each term they make not finite.
    ("WheeledVehicleTire(NanTire : DemoTire)",
     'staticFriction = "nan"; kineticFriction = 1e39; lateralForce = "nan"; lateralDamping = -1e39;'
     ' lateralRelaxation = "nan"; longitudinalForce = 1e39; longitudinalDamping = "nan"; logitudinalRelaxation = -1e39;',
     "staticFriction SPC kineticFriction SPC lateralForce SPC lateralDamping SPC lateralRelaxation"
     " SPC longitudinalForce SPC longitudinalDamping SPC logitudinalRelaxation",
     [NAN, INF, NAN, -INF, NAN, INF, NAN, -INF]),
    ("WheeledVehicleSpring(NanSpring : DemoSpring)", 'force = "nan"; damping = 1e39; antiSwayForce = -1e39;',
     "force SPC damping SPC antiSwayForce", [NAN, INF, -INF]),
    ("WheeledVehicleData(NanCar : LakeRacer)",
     'engineBrake = "nan"; engineTorque = 1e39; brakeTorque = -1e39; maxWheelSpeed = "nan";',
     "engineBrake SPC engineTorque SPC brakeTorque SPC maxWheelSpeed", [NAN, INF, -INF, NAN]),
    ("FlyingVehicleData(NanFlyer : DemoFlyer)",
     'maneuveringForce = 1e39; horizontalSurfaceForce = "nan"; verticalSurfaceForce = -1e39; autoInputDamping = "nan";'
     ' steeringForce = 1e39; steeringRollForce = "nan"; rollForce = -1e39; autoAngularForce = "nan";'
     ' rotationalDrag = 1e39; autoLinearForce = "nan"; hoverHeight = 1e39; createHoverHeight = "nan";'
     ' vertThrustMultiple = -1e39; minDrag = "nan";',
     "maneuveringForce SPC horizontalSurfaceForce SPC verticalSurfaceForce SPC autoInputDamping SPC steeringForce"
     " SPC steeringRollForce SPC rollForce SPC autoAngularForce SPC rotationalDrag SPC autoLinearForce SPC hoverHeight"
     " SPC createHoverHeight SPC vertThrustMultiple SPC minDrag",
     [INF, NAN, -INF, NAN, INF, NAN, -INF, NAN, INF, NAN, INF, NAN, -INF, NAN]),
]
# Set after the datablocks above are added.
LATER = "\nNanHover.dragForce = 0; NanHover.vertFactor = -1;"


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
    return (text + MADE + farValuesJoinTest.datablock_text(DATABLOCKS) + LATER +
            farValuesJoinTest.late_datablock_text(LATE_DATABLOCKS) + "\n" + USED_VALUES)


def same(got, want):
    if math.isnan(want):
        return math.isnan(got)
    if math.isinf(want):
        return got == want
    return math.isclose(got, want, rel_tol=1e-5, abs_tol=1e-3)


class NotNumbersJoin(valuesJoin.ValuesJoin):
    GROUND_WATCH = False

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

        # The client's player is given those values and flung forward and up: it lands, and its place
        # on the client stays a number; the cars and the flyer run on theirs. The client plays on.
        server.type('$p = new Player() { dataBlock = NanRunner; position = "0 0 300"; }; MissionGroup.add($p);'
                    ' $c.player = $p; $c.setControlObject($p); $p.setVelocity("5 0 20");')
        server.type('for ($k = 0; $k < 2; $k++) { $v = getWord("LakeCar ParkedCar", $k); $v.setDataBlock(NanCar);'
                    ' for ($i = 0; $i < $v.getWheelCount(); $i++) { $v.setWheelTire($i, NanTire);'
                    ' $v.setWheelSpring($i, NanSpring); } } ParkedFlyer.setDataBlock(NanFlyer);')
        self.assertEqual(server.ask("LakeCar.getDataBlock().getName() SPC ParkedFlyer.getDataBlock().getName()",
                                    "nan vehicles"), "NanCar NanFlyer")
        client.poll(f'(ServerConnection.getControlObject().getDataBlock() == {ids["NanRunner"]})', "running", "1")
        for _ in range(3):
            server.type('$p.setVelocity("5 0 20");')
            server.type('chatNoticeToAll("still " @ "running", 0);')
            client.wait_for(r"^Chat: still running$")
        answer = client.ask("ServerConnection.getControlObject().getPosition()", "runner at")
        values = [float(v) for v in answer.split()]
        self.assertEqual(len(values), 3, answer)
        self.assertTrue(all(math.isfinite(v) for v in values), answer)
        self.assertNotRegex("\n".join(client.snapshot()), r"Invalid packet|Connection error|connection failed")

    # Values a copy's own update once refused, set on the valley's vehicles and on a mover made here,
    # each kept in every client's scope: (object, script setting it on the server, what both read back
    # of it, and the values). The car's tires of no friction turn its wheels' spin and give to no
    # number on its server.
    REFUSED_ONCE = [
        ("ParkedFlyer", 'ParkedFlyer.setTransform("nan 0 300 0 0 1 0");', "getWord(%o.getPosition(), 0)", [NAN]),
        ("ShoreHovercraft", 'ShoreHovercraft.setTransform("-250 222 300 0 0 1 nan");',
         "getWord(%o.getTransform(), 6)", [NAN]),
        ("NanMover", 'new DemoMover(NanMover) { dataBlock = CrateShape; position = "nan 0 250"; };'
         ' MissionGroup.add(NanMover);',
         "getWord(%o.getPosition(), 0)", [NAN]),
        ("ParkedCar", 'datablock WheeledVehicleTire(NanTire : DemoTire) { staticFriction = "nan";'
         ' kineticFriction = "nan"; }; for ($i = 0; $i < ParkedCar.getWheelCount(); $i++) ParkedCar.setWheelTire($i, NanTire);',
         "%o.getWheelCount()", [4]),
    ]

    def test_values_a_copys_update_once_refused_reach_the_client_which_plays_on(self):
        server, port = self.start_server("refusedOnce", valuesJoin.mission_text(twoProcessTest.GAME_DIR, "none", []))
        for name, setting, expression, wanted in self.REFUSED_ONCE:
            server.type(setting + f" {name}.setScopeAlways();")
            with self.subTest(server=name):
                answer = server.ask(expression.replace("%o", name), f"has {name}")
                values = [float(v) for v in answer.split()]
                self.assertEqual(len(values), len(wanted), answer)
                self.assertTrue(all(same(g, w) for g, w in zip(values, wanted)), (name, answer))

        client = self.start("client", ["-connect", f"IP:127.0.0.1:{port}"], video="offscreen")
        client.wait_for(r"^Control object set\.$", timeout=twoProcessTest.WAIT)
        server.type("$c = ClientGroup.getObject(0);")
        for name, _, expression, wanted in self.REFUSED_ONCE:
            with self.subTest(client=name):
                index = server.ask(f"$c.getGhostID({name})", f"index of {name}")
                client.type(f"$o = ServerConnection.resolveGhostID({index});")
                answer = client.ask(expression.replace("%o", "$o"), f"got {name}")
                values = [float(v) for v in answer.split()]
                self.assertEqual(len(values), len(wanted), answer)
                self.assertTrue(all(same(g, w) for g, w in zip(values, wanted)), (name, answer, wanted))

        # The camera orbits a shape pulled back further than floats reach: the client takes the
        # distances as sent, and its eye, like its server's, stays at the orbit point. (A standing
        # shape: the valley's crates are pushed about by its turret's shots.)
        server.type('$crate = firstOf(MissionGroup, "StaticShape");'
                    ' $c.camera.setOrbitMode($crate, $crate.getPosition() SPC "1 0 0 0", -3e38, 1e39, 5);'
                    ' $c.setControlObject($c.camera);')
        at = server.ask("$crate.getPosition()", "crate at")
        self.assertEqual(client.poll(f'(VectorDist(ServerConnection.getControlObject().getPosition(), "{at}") < 50)',
                                     "orbiting", "1"), "1")
        server.type('chatNoticeToAll("still " @ "orbiting", 0);')
        client.wait_for(r"^Chat: still orbiting$")
        self.assertNotRegex("\n".join(client.snapshot()), r"Invalid packet|Connection error|connection failed")

        # The client's own player placed at a height of no number (where it meets no ground): its copy
        # takes the place as the server holds it, predicts from there, and the client, looking from
        # it, plays on.
        server.type('$c.player.setTransform("0 0 nan 0 0 1 0"); $c.setControlObject($c.player);')
        answer = server.ask("getWord($c.player.getPosition(), 2)", "player placed")
        self.assertTrue(math.isnan(float(answer)), answer)
        z = "getWord(ServerConnection.getControlObject().getPosition(), 2)"
        self.assertEqual(client.poll(f'(ServerConnection.getControlObject().getClassName() $= "Player"'
                                     f' && strstr({z}, "nan") != -1)', "player at no number", "1"), "1")
        server.type('chatNoticeToAll("still " @ "standing", 0);')
        client.wait_for(r"^Chat: still standing$")
        self.assertNotRegex("\n".join(client.snapshot()), r"Invalid packet|Connection error|connection failed")

    # Scales of 0 and below the smallest normal number, and a terrain's square size of 0, as the
    # server's fields hold them on objects in every client's scope: each reaches the client as sent,
    # its uses that divide by it hold it there, and the client plays on.
    TINY_SIZES = [
        ("ZeroShape", 'new StaticShape(ZeroShape) { dataBlock = CrateShape; position = "-290 200 260"; };'
         ' MissionGroup.add(ZeroShape); ZeroShape.scale = "0 0 0";', "%o.getScale()", [0, 0, 0]),
        ("TinyShape", 'new ScopeAlwaysShape(TinyShape) { dataBlock = CrateShape; position = "-280 200 260"; };'
         ' MissionGroup.add(TinyShape); TinyShape.scale = "1e-40 1 1e-40";', "%o.getScale()", [1e-40, 1, 1e-40]),
        ("ZeroItem", 'new Item(ZeroItem) { dataBlock = DemoPickup; rotate = false;'
         ' position = "-270 200 260"; }; MissionGroup.add(ZeroItem); ZeroItem.scale = "0 1 1e-40";',
         "%o.getScale()", [0, 1, 1e-40]),
        ("DemoBuilding", 'DemoBuilding.scale = "1e-40 0 1";', "%o.getScale()", [1e-40, 0, 1]),
        ("ZeroZone", 'new PhysicalZone(ZeroZone) { position = "-260 200 250";'
         ' polyhedron = "0 0 0 1 0 0 0 -1 0 0 0 1"; }; MissionGroup.add(ZeroZone); ZeroZone.scale = "0 0 1e-40";',
         "%o.getScale()", [0, 0, 1e-40]),
        ("Terrain", "Terrain.squareSize = 0;", "%o.squareSize", [0]),
    ]

    def test_scales_and_square_sizes_too_small_to_divide_by_reach_the_client_which_plays_on(self):
        self.sizes_reach_the_client_which_plays_on("tinySizes", self.TINY_SIZES, "small")

    # Endless scales (1e39 is infinite as a float), as the server's fields hold them on objects in
    # every client's scope: each reaches the client as sent, its world box is held at the world's
    # edge, collision and shadows pass it by, and the client plays on.
    ENDLESS_SCALES = [
        ("EndlessShape", 'new StaticShape(EndlessShape) { dataBlock = CrateShape; position = "-290 200 260"; };'
         ' MissionGroup.add(EndlessShape); EndlessShape.scale = "inf inf inf";', "%o.getScale()", [INF, INF, INF]),
        ("EndlessAlways", 'new ScopeAlwaysShape(EndlessAlways) { dataBlock = CrateShape; position = "-280 200 260"; };'
         ' MissionGroup.add(EndlessAlways); EndlessAlways.scale = "-inf 1 1";', "%o.getScale()", [-INF, 1, 1]),
        ("EndlessItem", 'new Item(EndlessItem) { dataBlock = DemoPickup; rotate = false;'
         ' position = "-270 200 260"; }; MissionGroup.add(EndlessItem); EndlessItem.scale = "1e39 1 1";',
         "%o.getScale()", [INF, 1, 1]),
        ("DemoBuilding", 'DemoBuilding.scale = "1 -1e39 1";', "%o.getScale()", [1, -INF, 1]),
        ("EndlessZone", 'new PhysicalZone(EndlessZone) { position = "-260 200 250";'
         ' polyhedron = "0 0 0 1 0 0 0 -1 0 0 0 1"; }; MissionGroup.add(EndlessZone); EndlessZone.scale = "inf 1 inf";',
         "%o.getScale()", [INF, 1, INF]),
    ]

    def test_endless_scales_reach_the_client_which_plays_on(self):
        self.sizes_reach_the_client_which_plays_on("endlessScales", self.ENDLESS_SCALES, "endless")

    def sizes_reach_the_client_which_plays_on(self, mission, rows, word):
        def exact(got, want):
            return got == want if want == 0 or math.isinf(want) else math.isclose(got, want, rel_tol=1e-4, abs_tol=0)

        server, port = self.start_server(mission, valuesJoin.mission_text(twoProcessTest.GAME_DIR, "none", []))
        self.assertEqual(server.poll("(isObject(Terrain) && isObject(DemoBuilding))", "loaded", "1"), "1")
        for name, setting, expression, wanted in rows:
            server.type(setting + f" {name}.setScopeAlways();")
            with self.subTest(server=name):
                answer = server.ask(expression.replace("%o", name), f"has {name}")
                values = [float(v) for v in answer.split()]
                self.assertEqual(len(values), len(wanted), answer)
                self.assertTrue(all(exact(g, w) for g, w in zip(values, wanted)), (name, answer))

        client = self.start("client", ["-connect", f"IP:127.0.0.1:{port}"], video="offscreen")
        client.wait_for(r"^Control object set\.$", timeout=twoProcessTest.WAIT)
        server.type("$c = ClientGroup.getObject(0);")
        for name, _, expression, wanted in rows:
            with self.subTest(client=name):
                server.poll(f"($c.getGhostID({name}) >= 0)", f"ghosted {name}", "1")
                index = server.ask(f"$c.getGhostID({name})", f"index of {name}")
                client.poll(f"(ServerConnection.resolveGhostID({index}) != 0)", f"come {name}", "1")
                client.type(f"$o = ServerConnection.resolveGhostID({index});")
                answer = client.ask(expression.replace("%o", "$o"), f"got {name}")
                values = [float(v) for v in answer.split()]
                self.assertEqual(len(values), len(wanted), answer)
                self.assertTrue(all(exact(g, w) for g, w in zip(values, wanted)), (name, answer, wanted))

        # The client's camera looks at them from nearby: it draws them and plays on.
        server.type('$c.camera.setTransform("-275 180 262 1 0 0 0"); $c.setControlObject($c.camera);')
        self.assertEqual(client.poll('(VectorDist(ServerConnection.getControlObject().getPosition(),'
                                     ' "-275 180 262") < 1)', "looking", "1"), "1")
        server.type(f'chatNoticeToAll("still " @ "{word}", 0);')
        client.wait_for(rf"^Chat: still {word}$")
        self.assertNotRegex("\n".join(client.snapshot()), r"Invalid packet|Connection error|connection failed")


if __name__ == "__main__":
    twoProcessTest.KAVREL, twoProcessTest.GAME_DIR, twoProcessTest.CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
