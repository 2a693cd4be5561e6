#!/usr/bin/env python3
"""Every numeric field of every class the server ghosts and of every datablock class, set on a running
server to a far, endless, no-number, tiny or plain value, reaches a client that joins after: the client
stays joined, draws its view of the world once the mission is lit, and leaves; its copy holds what the
server holds, or what the field's form (FORMS: the wire's quantising, the client's own repairs) makes of
it.

The classes and their fields come from the engine itself (the classes a connection numbers, the class
listing's field types and each object's fields), so that a class added later is tested without a change
here. A class with no object in the valley gets one made for it, kept in every client's scope. A join
with the valley's own values and one with plain values near them find the fields whose copy holds the
server's value (the others are NOT_IN_PACK); then the fields not expected to end the join are all set to
the value and joined at once, and halved where that join fails until the field that fails alone is
found; the fields expected to drop the client are set and joined a class at a time, and those expected
to hang all in one join, which waits HANG_WAIT. A join that fails starts the next on a fresh server (it
starts in a second). An integer field also gets integer extremes and one past the bits its wire form
sends it in (INTEGER_VALUES); a field of several numbers also gets a value on each number alone
("2e18@1"). A datablock whose pack changes with a flag is joined again with the flag the other way
(FLAG_VARIANTS). Floats are compared bit for bit (the engine prints each field's raw bits); a field
that crosses the wire quantised or bounded is compared with what its wire form (FORMS) makes of the
server's value. The failures found are listed below (EXPECTED, and KNOWN_DEPARTURES from the wire forms);
each is checked to fail still. The classes ghosted only
while the mission editor is on (EDITOR) are joined apart, on a host that opened the game's editor.

Usage: everyFieldJoinTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
                             [--shard K/N | --values V,W] [--hang-wait SECONDS] [unittest arguments]
       everyFieldJoinTest.py <the same three paths> --retake [--jobs N] [--hang-wait SECONDS] [--values V,W]
--retake takes the tables again: every value is run (N at once, each in a process of its own), every
row that ends a join is tried alone, and NOT_IN_PACK and EXPECTED are printed as Python source to paste
over the tables below. A join that hangs costs --hang-wait seconds (30 by default; a retake on an idle
machine may give the optimized build 10): a join only slow in that time is listed as hung, which the
next ordinary run reports as passing. --values takes only those values' rows again, keeping the others.
Without --retake, --values runs one test over those values (each group classified once for all).
"""
import concurrent.futures
import json
import math
import os
import re
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "program"))
import programSupport  # noqa: E402
import twoProcessTest  # noqa: E402
import valuesJoin  # noqa: E402

# What a mission or script may write into a numeric field: beyond a float (endless once read), no
# number, past an S32, nothing, less than nothing and a denormal.
VALUES = ["1e39", "-1e39", "nan", "2e18", "-2e18", "0", "-1", "1e-40"]
# What only an integer field is given: an S32's ends, a U32's top, past 16 bits, a large count, and
# "pastBits", 2 to the power of the bits its wire form sends it in (past them by one).
INTEGER_VALUES = ["2147483647", "-2147483648", "4294967295", "65536", "1000000", "pastBits"]
# A value on one number of a field of several ("2e18@1": y alone), the others kept.
COMPONENT = re.compile(r"^(.+)@(\d)$")
# Field types (their script names in the class listing) that hold numbers, and those that do not.
# A type in neither fails the test: it is to be placed in one.
NUMERIC_TYPES = {"float", "int", "char", "floatList", "intList", "ColorF", "ColorI", "Point2F", "Point2I",
                 "Point3F", "Point4F", "Box3F", "RectF", "RectI", "MatrixPosition", "MatrixRotation",
                 "TriggerPolyhedron"}
INTEGER_TYPES = {"int", "char", "intList", "ColorI", "Point2I", "RectI"}
OTHER_TYPES = {"string", "caseString", "filename", "bool", "boolList", "enumval", "flag", "SimObjectPtr",
               "SimObjectName", "GuiProfile", "WayPointTeam"}


def numeric(type_name, classes):
    """Whether a field of the type holds numbers; None for a type this test does not know. A type
    that points at an object (its name ends in "Ptr" or is a class's) holds none."""
    if type_name in NUMERIC_TYPES:
        return True
    if type_name in OTHER_TYPES or type_name.endswith("Ptr") or type_name in classes:
        return False
    return None


NUMBER = re.compile(r"[-+]?(?:nan|inf(?:inity)?|(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)", re.IGNORECASE)

# The engine's classes that have no object here and none can be made from a script with defaults,
# each with why. (class: reason)
UNCOVERED = {
    "Splash": "never ghosted: made on each client only (one is added only beside a connection to a server)",
}

# Datablocks whose pack changes with a flag: a second one of the class with the flag the other way from
# the first's ((class, field) -> the flag's two settings), so that the fields behind either setting
# are compared. Their rows are keyed by the class and the flag ("AudioEnvironment useRoom=0").
FLAG_VARIANTS = {("AudioEnvironment", "useRoom"): ("0", "1"), ("ProjectileData", "isBallistic"): ("0", "1")}

# Classes ghosted only while the mission editor is on (a camera also to the client it is the control
# object of): theirs are joins of their own, on a host (not dedicated) that opened the game's editor,
# which a client joins as any other.
EDITOR = {"Camera", "PathCamera", "Trigger", "Marker"}

# The map the map interior of RECIPES reads, written into each peer's folder: one cube of 2 units,
# textured with a built interior texture beside it.
MAP_FILE = "content/interiors/everyField.map"
MAP_TEXT = """{
"classname" "worldspawn"
"mapversion" "220"
{
( 1 0 0 ) ( 1 1 0 ) ( 1 1 1 ) stone [ 0 1 0 0 ] [ 0 0 -1 0 ] 0 0.5 0.5
( -1 0 1 ) ( -1 1 1 ) ( -1 1 0 ) stone [ 0 1 0 0 ] [ 0 0 -1 0 ] 0 0.5 0.5
( 0 1 1 ) ( 1 1 1 ) ( 1 1 0 ) stone [ 1 0 0 0 ] [ 0 0 -1 0 ] 0 0.5 0.5
( 1 -1 0 ) ( 1 -1 1 ) ( 0 -1 1 ) stone [ 1 0 0 0 ] [ 0 0 -1 0 ] 0 0.5 0.5
( 1 0 1 ) ( 1 1 1 ) ( 0 1 1 ) stone [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 0.5 0.5
( 0 1 -1 ) ( 1 1 -1 ) ( 1 0 -1 ) stone [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 0.5 0.5
}
}
"""
# The interior file the moving part of RECIPES names, written into each peer's folder: a room and two
# one-room sub-objects (the plain index 1 names the second), made by the build's makeMovingPartDif
# beside kavrel.
DIF_FILE = "content/interiors/everyFieldDoor.dif"
DIF_MAKER = "makeMovingPartDif"
# How an object of a class the valley lacks is made where defaults do not make one, from the built
# content: a statement that leaves a ghost class's object in $efNew. The shot's own datablock lives
# the longest a shot may (4095 ticks of 32 ms), made again when it has ended (a slow machine's run
# outlasts it), and the shot stands still high above what it could meet.
RECIPES = {
    "DecalData": 'datablock DecalData(EveryFieldDecalData) { textureName = "content/shapes/splashRing"; };',
    "InteriorMap": f'$efNew = new InteriorMap() {{ File = "{MAP_FILE}"; position = "0 0 250"; }};',
    "Projectile": 'datablock ProjectileData(EveryFieldShot) { lifetime = 131040; fadeDelay = 131040;'
                  ' particleEmitter = BlasterTrailEmitter; };'
                  ' $efNew = new Projectile() { dataBlock = EveryFieldShot; initialPosition = "0 0 2000";'
                  ' initialVelocity = "0 0 0"; };',
    "TSShapeConstructor": 'datablock TSShapeConstructor(EveryFieldTSShapeConstructor)'
                          ' { baseShape = "content/shapes/rock.dts"; };',
    "TSStatic": '$efNew = new TSStatic() { shapeName = "content/shapes/rock.dts"; position = "0 0 250"; };',
    "fxShapeReplicatedStatic": '$efNew = new fxShapeReplicatedStatic() { shapeName = "content/shapes/rock.dts";'
                               ' position = "0 0 250"; };',
    # The file's sub-object on a path of two knots, which it takes as the first path of its group: the
    # mission's cleanup, where it is added below.
    "PathedInterior": 'datablock PathedInteriorData(EveryFieldDoorData) { everyField = 1; };'
                      ' MissionCleanup.add(new Path() { new Marker() { seqNum = 0; position = "0 0 250"; };'
                      ' new Marker() { seqNum = 1; position = "0 0 260"; }; });'
                      ' $efNew = new PathedInterior() { dataBlock = EveryFieldDoorData;'
                      f' interiorResource = "{DIF_FILE}"; interiorIndex = 0; basePosition = "0 0 250";'
                      ' baseScale = "1 1 1"; };',
    # On the game's own datablocks; not a player's camera, which its join makes and its leaving takes.
    "Camera": '$efNew = new Camera() { dataBlock = DemoBlock0; position = "0 0 250"; };',
    "PathCamera": '$efNew = new PathCamera() { dataBlock = LoopCamera; position = "0 0 250"; };',
}

# Fields whose copy the client's own play changes, so that what it holds depends on what arrived or was
# drawn first, which a busy machine changes: a water block places itself on the grid of a terrain that
# has arrived, a sun light locked to the real sun takes its angles in each drawn frame, and the valley's
# field lamp follows the crate it is attached to, whose copy steps its own physics (STEPPED). Their
# finding with plain values may be either, and their rows below fail at a value or pass ("?").
ORDER_DEPENDENT = {("WaterBlock", "position"), ("fxSunLight", "SunAzimuth"), ("fxSunLight", "SunElevation"),
                   ("vgLightObject", "position"), ("vgLightObject", "rotation")}

# Fields whose plain value the client's copy does not hold: (class, field) -> "not in the pack" (the
# copy keeps its own value however the server's changes) or "quantised or bounded" (the copy moves
# with the server's but holds another value). Found by the test itself; a field whose finding changes
# fails the test, to be moved here or out.
NOT_IN_PACK = {
    ("AudioEmitter", "coneInsideAngle"): "not in the pack",
    ("AudioEmitter", "coneOutsideAngle"): "not in the pack",
    ("AudioEmitter", "coneOutsideVolume"): "not in the pack",
    ("AudioEmitter", "coneVector"): "quantised or bounded",
    ("AudioEmitter", "maxDistance"): "not in the pack",
    ("AudioEmitter", "referenceDistance"): "not in the pack",
    ("AudioEmitter", "scale"): "not in the pack",
    ("AudioEnvironment", "airAbsorption"): "not in the pack",
    ("AudioEnvironment", "damping"): "not in the pack",
    ("AudioEnvironment", "decayHFRatio"): "not in the pack",
    ("AudioEnvironment", "decayTime"): "not in the pack",
    ("AudioEnvironment", "effectVolume"): "not in the pack",
    ("AudioEnvironment", "environmentDiffusion"): "not in the pack",
    ("AudioEnvironment", "environmentSize"): "not in the pack",
    ("AudioEnvironment", "flags"): "not in the pack",
    ("AudioEnvironment", "reflections"): "not in the pack",
    ("AudioEnvironment", "reflectionsDelay"): "not in the pack",
    ("AudioEnvironment", "reverb"): "not in the pack",
    ("AudioEnvironment", "reverbDelay"): "not in the pack",
    ("AudioEnvironment", "roomHF"): "not in the pack",
    ("AudioEnvironment", "roomRolloffFactor"): "not in the pack",
    ("AudioEnvironment", "roomVolume"): "not in the pack",
    ("Camera", "rotation"): "not in the pack",
    ("CameraData", "destroyedLevel"): "not in the pack",
    ("CameraData", "disabledLevel"): "not in the pack",
    ("CameraData", "maxDamage"): "not in the pack",
    ("CameraData", "repairRate"): "not in the pack",
    ("DemoMover", "rotation"): "not in the pack",
    ("ExplosionData", "delayMS"): "not in the pack",
    ("ExplosionData", "delayVariance"): "not in the pack",
    ("ExplosionData", "lifetimeMS"): "not in the pack",
    ("ExplosionData", "lifetimeVariance"): "not in the pack",
    ("ExplosionData", "sizes"): "not in the pack and quantised or bounded",
    ("ExplosionData", "times"): "not in the pack and quantised or bounded",
    ("FireballAtmosphere", "dropDir"): "not in the pack",
    ("FireballAtmosphere", "position"): "not in the pack",
    ("FireballAtmosphere", "rotation"): "not in the pack",
    ("FlyingVehicleData", "destroyedLevel"): "not in the pack",
    ("FlyingVehicleData", "disabledLevel"): "not in the pack",
    ("FlyingVehicleData", "maxDamage"): "not in the pack",
    ("FlyingVehicleData", "repairRate"): "not in the pack",
    ("GameBase", "position"): "not in the pack",
    ("GameBase", "rotation"): "not in the pack",
    ("HoverVehicleData", "destroyedLevel"): "not in the pack",
    ("HoverVehicleData", "disabledLevel"): "not in the pack",
    ("HoverVehicleData", "massCenter"): "not in the pack",
    ("HoverVehicleData", "maxDamage"): "not in the pack",
    ("HoverVehicleData", "repairRate"): "not in the pack",
    ("Item", "rotation"): "not in the pack",
    ("ItemData", "destroyedLevel"): "not in the pack",
    ("ItemData", "disabledLevel"): "not in the pack",
    ("ItemData", "dynamicType"): "not in the pack",
    ("ItemData", "lightColor"): "not in the pack",
    ("ItemData", "lightRadius"): "not in the pack",
    ("ItemData", "lightTime"): "not in the pack",
    ("ItemData", "maxDamage"): "not in the pack",
    ("ItemData", "repairRate"): "not in the pack",
    ("Lightning", "rotation"): "not in the pack",
    ("Marker", "msToNext"): "not in the pack",
    ("Marker", "rotation"): "quantised or bounded",
    ("Marker", "scale"): "not in the pack",
    ("Marker", "seqNum"): "not in the pack",
    ("MissionMarkerData", "destroyedLevel"): "not in the pack",
    ("MissionMarkerData", "disabledLevel"): "not in the pack",
    ("MissionMarkerData", "maxDamage"): "not in the pack",
    ("MissionMarkerData", "repairRate"): "not in the pack",
    ("ParticleData", "Colors"): "not in the pack and quantised or bounded",
    ("ParticleData", "framesPerSec"): "not in the pack",
    ("ParticleData", "sizes"): "not in the pack and quantised or bounded",
    ("ParticleData", "times"): "not in the pack and quantised or bounded",
    ("ParticleEmitterData", "lifetimeMS"): "not in the pack",
    ("ParticleEmitterData", "lifetimeVarianceMS"): "not in the pack",
    ("ParticleEmitterNode", "velocity"): "not in the pack",
    ("PathCameraData", "destroyedLevel"): "not in the pack",
    ("PathCameraData", "disabledLevel"): "not in the pack",
    ("PathCameraData", "maxDamage"): "not in the pack",
    ("PathCameraData", "repairRate"): "not in the pack",
    ("PlayerData", "boxHeadBackPercentage"): "not in the pack",
    ("PlayerData", "boxHeadFrontPercentage"): "not in the pack",
    ("PlayerData", "boxHeadLeftPercentage"): "not in the pack",
    ("PlayerData", "boxHeadPercentage"): "not in the pack",
    ("PlayerData", "boxHeadRightPercentage"): "not in the pack",
    ("PlayerData", "boxTorsoPercentage"): "not in the pack",
    ("PlayerData", "destroyedLevel"): "not in the pack",
    ("PlayerData", "disabledLevel"): "not in the pack",
    ("PlayerData", "maxDamage"): "not in the pack",
    ("PlayerData", "pickupRadius"): "quantised or bounded",
    ("PlayerData", "repairRate"): "not in the pack",
    ("Precipitation", "position"): "not in the pack",
    ("Precipitation", "rotation"): "not in the pack",
    ("Projectile", "sourceSlot"): "not in the pack",
    ("ProjectileData", "bounceElasticity"): "not in the pack",
    ("ProjectileData", "bounceFriction"): "not in the pack",
    ("ProjectileData", "gravityMod"): "not in the pack",
    ("ProjectileData", "muzzleVelocity"): "not in the pack",
    ("ProjectileData", "velInheritFactor"): "not in the pack",
    ("ProjectileData", "waterLightColor"): "not in the pack",
    # A ballistic shot's: "The alpha of both light colours, `velInheritFactor` and `muzzleVelocity`
    # are not sent"; the water light's colour only with `hasWaterLight`.
    ("ProjectileData isBallistic=1", "muzzleVelocity"): "not in the pack",
    ("ProjectileData isBallistic=1", "velInheritFactor"): "not in the pack",
    ("ProjectileData isBallistic=1", "waterLightColor"): "not in the pack",
    ("RigidShapeData", "destroyedLevel"): "not in the pack",
    ("RigidShapeData", "disabledLevel"): "not in the pack",
    ("RigidShapeData", "massCenter"): "not in the pack",
    ("RigidShapeData", "maxDamage"): "not in the pack",
    ("RigidShapeData", "repairRate"): "not in the pack",
    ("ScopeAlwaysShapeData", "destroyedLevel"): "not in the pack",
    ("ScopeAlwaysShapeData", "disabledLevel"): "not in the pack",
    ("ScopeAlwaysShapeData", "dynamicType"): "not in the pack",
    ("ScopeAlwaysShapeData", "maxDamage"): "not in the pack",
    ("ScopeAlwaysShapeData", "repairRate"): "not in the pack",
    ("ShapeBase", "position"): "not in the pack",
    ("ShapeBase", "rotation"): "not in the pack",
    ("ShapeBaseData", "destroyedLevel"): "not in the pack",
    ("ShapeBaseData", "disabledLevel"): "not in the pack",
    ("ShapeBaseData", "maxDamage"): "not in the pack",
    ("ShapeBaseData", "repairRate"): "not in the pack",
    ("ShapeBaseImageData", "lightColor"): "not in the pack",
    ("ShapeBaseImageData", "lightRadius"): "not in the pack",
    ("ShapeBaseImageData", "lightTime"): "not in the pack",
    ("ShapeBaseImageData", "stateEmitterTime"): "not in the pack",
    ("ShapeBaseImageData", "stateEnergyDrain"): "not in the pack",
    ("ShapeBaseImageData", "stateTimeoutValue"): "not in the pack",
    ("Sky", "fogVolume1"): "not in the pack",
    ("Sky", "fogVolume2"): "not in the pack",
    ("Sky", "fogVolume3"): "not in the pack",
    ("Sky", "fogVolumeColor1"): "not in the pack",
    ("Sky", "fogVolumeColor2"): "not in the pack",
    ("Sky", "fogVolumeColor3"): "not in the pack",
    ("Sky", "position"): "not in the pack",
    ("Sky", "rotation"): "not in the pack",
    ("Sky", "scale"): "not in the pack",
    ("SplashData", "Colors"): "quantised or bounded",
    ("StaticShapeData", "destroyedLevel"): "not in the pack",
    ("StaticShapeData", "disabledLevel"): "not in the pack",
    ("StaticShapeData", "dynamicType"): "not in the pack",
    ("StaticShapeData", "maxDamage"): "not in the pack",
    ("StaticShapeData", "repairRate"): "not in the pack",
    ("Sun", "azimuth"): "not in the pack",
    ("Sun", "elevation"): "not in the pack",
    ("TerrainBlock", "rotation"): "not in the pack",
    ("TerrainBlock", "scale"): "not in the pack",
    ("VehicleData", "destroyedLevel"): "not in the pack",
    ("VehicleData", "disabledLevel"): "not in the pack",
    ("VehicleData", "maxDamage"): "not in the pack",
    ("VehicleData", "repairRate"): "not in the pack",
    ("WaterBlock", "rotation"): "not in the pack",
    ("WeatherLightning", "rotation"): "not in the pack",
    ("WeatherLightning", "strikesPerMinute"): "not in the pack",
    ("WheeledVehicleData", "destroyedLevel"): "not in the pack",
    ("WheeledVehicleData", "disabledLevel"): "not in the pack",
    ("WheeledVehicleData", "maxDamage"): "not in the pack",
    ("WheeledVehicleData", "repairRate"): "not in the pack",
    ("WheeledVehicleTire", "radius"): "not in the pack",
    ("fxFoliageReplicator", "PlacementColour"): "quantised or bounded",
    ("fxFoliageReplicator", "scale"): "not in the pack",
    ("fxLightData", "Colour"): "quantised or bounded",
    ("fxLightData", "FlareColour"): "quantised or bounded",
    ("fxRenderObject", "scale"): "not in the pack",
    ("fxShapeReplicator", "PlacementColour"): "quantised or bounded",
    ("fxShapeReplicator", "scale"): "not in the pack",
    ("fxSunLight", "Colour"): "quantised or bounded",
    ("fxSunLight", "scale"): "not in the pack",
    ("vgLightObjectData", "Colour"): "quantised or bounded",
    ("volumeLight", "FootColour"): "quantised or bounded",
}

# How the client's copy is made of the server's value where it is not the value itself: the wire's
# quantised and scaled forms and the client's own repairs, (class, field) -> form. A carried row with a
# form is compared with what its form makes of the server's value (each number of it alike).
#   ("int", n)             an integer in n bits: its low n bits
#   ("unit", n, s)         v / s as a fraction of n bits: trunc(v / s * (2^n - 1)) in n bits, back * s
#   ("ranged", lo, hi, n)  clamped to [lo, hi] (no number: lo), in n bits over the range
#   ("scaled", s, n)       trunc(v * s) in n bits, back / s
#   ("offset", o, n)       trunc(v + o) in n bits, back - o
#   ("byte",)              a colour channel: trunc(v * 255 + 0.5) in 8 bits, back / 255
#   ("atLeast", x)         not above x (no number too) becomes x
#   ("notBelow", x)        below x becomes x
#   ("within", lo, hi)     below lo becomes lo, above hi becomes hi
#   ("belowZero", x)       below 0 becomes x
#   ("mode", n)            outside 0..n, taken unsigned, becomes 0
#   ("over", field, d)     not above the other field becomes it + d
#   ("under", field, d)    not below the other field's copy becomes it - d
#   ("debris", field)      the field after the debris datablock's checks, which a client's add makes too
#   ("signed", n, s)       v / s as a signed fraction of n bits: trunc((v / s + 1) * 0.5 * (2^n - 1)) in n
#                          bits, back 2 * that / (2^n - 1) - 1, times s
#   ("shifted", k, n)      an integer sent shifted right by k in n bits, shifted back
#   ("rangedInt", lo, hi)  v - lo in the bits of the range, back + lo
#   ("normal", n)          a unit vector as two angles of n + 1 and n bits (the whole field)
#   ("halfShape",)         not below half its shape's length along y (the client's preload): the copy's
#                          value where the server's is below it, learned from the joins
#   ("any",)               not sent: the copy keeps its own
#   ("above", x, y)        above x becomes y
#   ("signedInt", n)       a sign flag and the magnitude's low n - 1 bits
#   ("chain", f, g, ...)   the forms in turn
#   ("parts", f, ...)      a form for each number (None: as it is)
# An integer of no number, or past 2^63, is 0.
LIGHT_FORMS = {
    "BlendMode": ("mode", 2),
    "FarDistance": ("belowZero", 0.001),
    "NearDistance": ("under", "FarDistance", 0.001),
    **{time: ("atLeast", 0.1) for time in ("ColourTime", "BrightnessTime", "RadiusTime", "OffsetTime", "RotationTime")},
}
DEBRIS_CHECKED = ("velocityVariance", "friction", "elasticity", "lifetime", "lifetimeVariance", "numBounces",
                  "bounceVariance", "minSpinSpeed", "maxSpinSpeed")
SENT_RGB = ("parts", None, None, None, ("any",))  # red, green and blue as F32, alpha not sent
FORMS = {
    ("AudioDescription", "volume"): ("unit", 6, 1),
    ("AudioDescription", "coneOutsideVolume"): ("unit", 6, 1),
    ("AudioDescription", "coneVector"): ("normal", 8),
    ("AudioSampleEnvironment", "occlusionRoomRatio"): ("ranged", 0, 10, 9),
    ("AudioSampleEnvironment", "roomRolloff"): ("ranged", 0, 10, 9),
    ("AudioSampleEnvironment", "airAbsorption"): ("ranged", 0, 10, 9),
    ("ExplosionData", "lightStartRadius"): ("unit", 8, 20),
    ("ExplosionData", "lightEndRadius"): ("unit", 8, 20),
    ("ExplosionData", "lightStartColor"): ("parts", ("unit", 7, 1), ("unit", 7, 1), ("unit", 7, 1), ("any",)),
    ("ExplosionData", "lightEndColor"): ("parts", ("unit", 7, 1), ("unit", 7, 1), ("unit", 7, 1), ("any",)),
    ("ItemData", "gravityMod"): ("signed", 11, 1),
    ("Lightning", "color"): SENT_RGB,
    ("Lightning", "fadeColor"): SENT_RGB,
    ("ParticleData", "dragCoefficient"): ("unit", 10, 5),
    ("ParticleData", "gravityCoefficient"): ("signed", 12, 10),
    # Then the client's own checks: "`lifetimeMS` < 1 ... set to 1"; "`lifetimeVarianceMS` ≥
    # `lifetimeMS` ... set to `lifetimeMS` − 1".
    ("ParticleData", "lifetimeMS"): ("chain", ("shifted", 5, 10), ("notBelow", 1)),
    ("ParticleData", "lifetimeVarianceMS"): ("chain", ("shifted", 5, 10), ("under", "lifetimeMS", 1)),
    ("ProjectileData", "lightColor"): ("parts", ("unit", 7, 1), ("unit", 7, 1), ("unit", 7, 1), ("any",)),
    ("ProjectileData", "waterLightColor"): ("parts", ("unit", 7, 1), ("unit", 7, 1), ("unit", 7, 1), ("any",)),
    # Sent without useRoom.
    ("AudioEnvironment", "room"): ("int", 5),
    ("AudioEnvironment", "roomHF"): ("rangedInt", -10000, 0),
    ("AudioEnvironment", "reflections"): ("rangedInt", -10000, 10000),
    ("AudioEnvironment", "reverb"): ("rangedInt", -10000, 2000),
    ("AudioEnvironment", "roomRolloffFactor"): ("ranged", 0.1, 10, 8),
    ("AudioEnvironment", "decayTime"): ("ranged", 0.1, 20, 8),
    ("AudioEnvironment", "decayHFRatio"): ("ranged", 0.1, 20, 8),
    ("AudioEnvironment", "reflectionsDelay"): ("ranged", 0, 0.3, 9),
    ("AudioEnvironment", "reverbDelay"): ("ranged", 0, 0.1, 7),
    ("AudioEnvironment", "roomVolume"): ("rangedInt", -10000, 0),
    ("AudioEnvironment", "effectVolume"): ("ranged", 0, 1, 8),
    ("AudioEnvironment", "damping"): ("ranged", 0, 2, 9),
    ("AudioEnvironment", "environmentSize"): ("ranged", 1, 100, 10),
    ("AudioEnvironment", "environmentDiffusion"): ("ranged", 0, 1, 8),
    ("AudioEnvironment", "airAbsorption"): ("ranged", -100, 0, 10),
    ("AudioEnvironment", "flags"): ("int", 6),
    ("Sky", "fogColor"): SENT_RGB,
    ("Sky", "SkySolidColor"): SENT_RGB,
    ("SplashData", "Colors"): ("byte",),
    ("TSStatic", "customAmbientLighting"): ("byte",),
    ("WaterBlock", "specularColor"): ("byte",),
    ("fxFoliageReplicator", "PlacementColour"): ("byte",),
    ("fxShapeReplicatedStatic", "customAmbientLighting"): ("byte",),
    ("fxShapeReplicator", "customAmbientLighting"): ("byte",),
    ("fxShapeReplicator", "PlacementColour"): ("byte",),
    ("fxSunLight", "Colour"): ("byte",),
    ("fxSunLight", "MinColour"): ("byte",),
    ("fxSunLight", "MaxColour"): ("byte",),
    ("vgMissionLightingFilterData", "LightingFilter"): ("byte",),
    ("vgMissionLightingFilterData", "CinematicFilterReferenceColor"): ("byte",),
    ("volumeLight", "FootColour"): ("byte",),
    # The client's preload raises the camera's far distance to half its shape's length.
    **{(cls, "cameraMaxDist"): ("halfShape",) for cls in (
        "FlyingVehicleData", "HoverVehicleData", "ItemData", "MissionMarkerData", "PlayerData", "RigidShapeData",
        "StaticShapeData", "WheeledVehicleData", "ShapeBaseData", "CameraData", "PathCameraData",
        "ScopeAlwaysShapeData", "VehicleData")},
    ("AudioDescription", "coneInsideAngle"): ("int", 9),
    ("AudioDescription", "coneOutsideAngle"): ("int", 9),
    ("AudioDescription", "type"): ("int", 3),
    ("AudioEmitter", "maxLoopGap"): ("notBelow", 0),  # the update reader's
    ("AudioEmitter", "minLoopGap"): ("notBelow", 0),
    ("AudioSampleEnvironment", "flags"): ("int", 3),
    ("AudioSampleEnvironment", "direct"): ("rangedInt", -10000, 1000),
    ("AudioSampleEnvironment", "directHF"): ("rangedInt", -10000, 0),
    ("AudioSampleEnvironment", "room"): ("rangedInt", -10000, 1000),
    ("AudioSampleEnvironment", "outsideVolumeHF"): ("rangedInt", -10000, 0),
    ("fxShapeReplicator", "OffsetZ"): ("signedInt", 32),
    ("fxShapeReplicator", "AllowedTerrainSlope"): ("signedInt", 32),
    ("AudioSampleEnvironment", "obstruction"): ("ranged", 0, 1, 9),
    ("AudioSampleEnvironment", "obstructionLFRatio"): ("ranged", 0, 1, 8),
    ("AudioSampleEnvironment", "occlusion"): ("ranged", 0, 1, 9),
    ("AudioSampleEnvironment", "occlusionLFRatio"): ("ranged", 0, 1, 8),
    **{("DebrisData", field): ("debris", field) for field in DEBRIS_CHECKED},  # the client's add
    ("DecalData", "sizeX"): ("notBelow", 0),  # the client's preload
    ("DecalData", "sizeY"): ("notBelow", 0),
    ("ExplosionData", "debrisNum"): ("int", 10),
    ("ExplosionData", "debrisNumVariance"): ("int", 10),
    ("ExplosionData", "debrisPhiMax"): ("scaled", 1, 9),
    ("ExplosionData", "debrisPhiMin"): ("scaled", 1, 9),
    ("ExplosionData", "debrisThetaMax"): ("scaled", 1, 8),
    ("ExplosionData", "debrisThetaMin"): ("scaled", 1, 8),
    ("ExplosionData", "debrisVelocity"): ("scaled", 10, 14),
    ("ExplosionData", "debrisVelocityVariance"): ("scaled", 10, 14),
    ("ExplosionData", "explosionScale"): ("scaled", 100, 16),
    ("ExplosionData", "particleDensity"): ("int", 14),
    ("ExplosionData", "playSpeed"): ("scaled", 20, 14),
    ("ExplosionData", "sizes"): ("scaled", 100, 14),
    ("ExplosionData", "times"): ("unit", 8, 1),
    ("ItemData", "elasticity"): ("unit", 10, 1),
    ("ItemData", "friction"): ("unit", 10, 1),
    ("ParticleData", "inheritedVelFactor"): ("unit", 9, 1),
    ("ParticleData", "spinRandomMax"): ("offset", 1000, 11),
    ("ParticleData", "spinRandomMin"): ("offset", 1000, 11),
    ("ParticleData", "times"): ("unit", 8, 1),
    ("ParticleEmitterData", "ejectionOffset"): ("scaled", 100, 16),
    ("ParticleEmitterData", "ejectionPeriodMS"): ("int", 10),
    ("ParticleEmitterData", "ejectionVelocity"): ("scaled", 100, 16),
    ("ParticleEmitterData", "periodVarianceMS"): ("int", 10),
    ("ParticleEmitterData", "phiReferenceVel"): ("scaled", 1, 9),
    ("ParticleEmitterData", "phiVariance"): ("scaled", 1, 9),
    ("ParticleEmitterData", "thetaMax"): ("scaled", 1, 8),
    ("ParticleEmitterData", "thetaMin"): ("scaled", 1, 8),
    ("ParticleEmitterData", "velocityVariance"): ("scaled", 100, 14),
    # Then the client's preload: "`recoverDelay` above 127 becomes 127 ...; `jumpDelay` likewise".
    ("PlayerData", "jumpDelay"): ("chain", ("int", 7), ("within", -2 ** 31, 127)),
    ("PlayerData", "recoverDelay"): ("within", -2 ** 31, 127),
    ("AudioEmitter", "type"): ("above", 31, 0),  # the update reader's "type above 31 becomes 0"
    ("PlayerData", "maxJumpSpeed"): ("over", "minJumpSpeed", 0.1),  # the client's preload
    ("ProjectileData", "lightRadius"): ("unit", 8, 20),
    ("RigidShapeData", "dragForce"): ("atLeast", 0.01),  # the client's preload
    ("RigidShapeData", "vertFactor"): ("within", 0, 1),
    ("fxSunLight", "BlendMode"): ("mode", 2),  # the update reader's
    ("volumeLight", "TailColour"): ("byte",),
    # The light's own repairs in its datablock, on the client that draws it.
    **{(cls, field): form for cls in ("fxLightData", "vgLightObjectData", "vgUniversalStaticLightData")
       for field, form in {**LIGHT_FORMS, **{colour: ("byte",) for colour in
                                             ("Colour", "FlareColour", "MinColour", "MaxColour")}}.items()},
}
# The half lengths of the shapes ("halfShape"), class -> the copy's value, learned where a copy held
# another value than the server's.
HALF_SHAPE = {}


# A turn crosses the wire as its quaternion's x, y and z, the client taking w as the root of 1 less
# their squares, summed in floats: near a half turn that sum is 1 within a few float steps of it
# (2^-24), so w, and half the turn's angle from a half turn, is off by up to sqrt(4 x 2^-24) radians
# (one step gives 179.972 degrees). Elsewhere w's error is far below what is printed. The axis is the
# server's.
TURN = ("turn", math.degrees(2 * math.sqrt(4 * 2.0 ** -24)))


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0] if math.isfinite(x) else x


def to_int(x):
    return int(x) if math.isfinite(x) and abs(x) < 2.0 ** 63 else 0


def debris_checks(fields):
    """The debris datablock's checks, in their order, of the server's values: the warnings' clamps."""
    d = {name: f32(number(fields[name])) for name in DEBRIS_CHECKED if name not in ("numBounces", "bounceVariance")}
    d["velocity"] = f32(number(fields["velocity"]))
    for name in ("numBounces", "bounceVariance"):
        d[name] = to_int(number(fields[name]))
    if d["velocityVariance"] > d["velocity"]:
        d["velocityVariance"] = d["velocity"]
    for name in ("friction", "elasticity"):
        if not -10 <= d[name] <= 10:
            d[name] = f32(0.2)
    if not 0 <= d["lifetime"] <= 1000:
        d["lifetime"] = 3.0
    if d["lifetimeVariance"] < 0 or d["lifetimeVariance"] > d["lifetime"]:
        d["lifetimeVariance"] = 0.0
    if d["numBounces"] & 0xFFFFFFFF > 10000:
        d["numBounces"] = 3
    if d["bounceVariance"] & 0xFFFFFFFF > d["numBounces"] & 0xFFFFFFFF:
        d["bounceVariance"] = 0
    if not -10000 <= d["minSpinSpeed"] <= 10000 or d["minSpinSpeed"] > d["maxSpinSpeed"]:
        d["minSpinSpeed"] = f32(d["maxSpinSpeed"] - 1)
    if not -10000 <= d["maxSpinSpeed"] <= 10000:
        d["maxSpinSpeed"] = 0.0
    return d


def formed(form, v, cls, fields):
    """What the form makes of the server's number v in the class; `fields` are the server's fields of
    the object."""
    kind, *args = form
    if kind == "int":
        return to_int(v) & ((1 << args[0]) - 1)
    if kind == "unit":
        bits, scale = args
        top = (1 << bits) - 1
        return f32(f32((to_int(f32(f32(v / scale) * top)) & top) / top) * scale)
    if kind == "ranged":
        lo, hi, bits = f32(args[0]), f32(args[1]), args[2]
        top = (1 << bits) - 1
        v = lo if math.isnan(v) else min(max(v, lo), hi)
        span = f32(hi - lo)
        n = to_int(f32(f32(f32(v - lo) / span) * top)) & top
        return f32(lo + f32(f32(n / top) * span))
    if kind == "scaled":
        scale, bits = args
        return f32((to_int(f32(v * scale)) & ((1 << bits) - 1)) / scale)
    if kind == "offset":
        offset, bits = args
        return (to_int(f32(v + offset)) & ((1 << bits) - 1)) - offset
    if kind == "byte":
        return f32((to_int(f32(v * 255 + 0.5)) & 255) / 255)
    if kind == "atLeast":
        return v if v > args[0] else f32(args[0])
    if kind == "notBelow":
        return f32(args[0]) if v < args[0] else v
    if kind == "within":
        return f32(args[0]) if v < args[0] else f32(args[1]) if v > args[1] else v
    if kind == "belowZero":
        return f32(args[0]) if v < 0 else v
    if kind == "mode":
        return 0 if to_int(v) & 0xFFFFFFFF > args[0] else v
    if kind == "debris":
        return debris_checks(fields)[args[0]]
    if kind == "signed":
        bits, scale = args
        top = (1 << bits) - 1
        n = to_int(f32(f32(f32(f32(v / scale) + 1) * 0.5) * top)) & top
        return f32(f32(f32(f32(2 * n) / top) - 1) * scale)
    if kind == "shifted":
        shift, bits = args
        return ((to_int(v) >> shift) & ((1 << bits) - 1)) << shift
    if kind == "rangedInt":
        lo, hi = args
        bits = (hi - lo).bit_length()
        return lo + ((to_int(v) - lo) & ((1 << bits) - 1))
    if kind == "signedInt":
        magnitude = abs(to_int(v)) & ((1 << (args[0] - 1)) - 1)
        return -magnitude if v < 0 else magnitude
    if kind == "above":
        return args[1] if v > args[0] else v
    if kind == "chain":
        for each in args:
            v = formed(each, v, cls, fields)
        return v
    if kind == "halfShape":
        half = HALF_SHAPE.get(cls)
        return half if half is not None and not v >= half else v
    text = fields[args[0]]
    other = int(text) if re.fullmatch(r"-?\d+", text) else f32(number(text))
    if kind == "over":
        return v if v > other else f32(other + args[1])
    if kind == "under":
        other = formed(FORMS[(cls, args[0])], other, cls, fields)
        return f32(other - args[1]) if v >= other else v
    raise ValueError(form)


def holds_form(form, server, client, cls, fields):
    """The client's text holds what the form makes of each number of the server's text."""
    a, b = server.split(), client.split()
    if len(a) != len(b):
        return False
    if form[0] == "turn":
        # Only near a half turn does w's float step show; elsewhere the turn arrives as it is.
        try:
            near_half = len(a) == 4 and abs(abs(float(a[3])) - 180) <= form[1]
        except ValueError:
            near_half = False
        if not near_half:
            return same(server, client)
        if not same(" ".join(a[:3]), " ".join(b[:3])):
            return False
        try:
            return abs(float(a[3]) - float(b[3])) <= form[1]
        except ValueError:
            return False
    try:
        # An integer's text is its value; a float's, its float.
        values = [int(x) if re.fullmatch(r"-?\d+", x) else f32(number(x)) for x in a]
        got = [int(y) if re.fullmatch(r"-?\d+", y) else number(y) for y in b]
    except ValueError:
        return False
    if form[0] == "normal":
        want = normal(values, form[1])
        # Sines and cosines in floats may differ from these by a float step.
        return all(math.isclose(w, g, abs_tol=2.0 ** -20) or math.isnan(w) and math.isnan(g)
                   for w, g in zip(want, got))
    forms = form[1:] if form[0] == "parts" else [form] * len(values)
    for x, y, each in zip(values, got, forms):
        if each and each[0] == "any":
            continue
        try:
            want = formed(each, x, cls, fields) if each else x
            want = want if isinstance(x, int) else f32(float(want))
        except KeyError:
            return False
        if not (math.isnan(want) and math.isnan(y) or want == y):
            return False
    return True


def normal(values, bits):
    """A unit vector as its two angles make it: BitStream's normal vector of `bits`."""
    x, y, z = values
    # Summed in floats: squares of a denormal are 0 there.
    across = math.sqrt(f32(f32(x * x) + f32(y * y))) if not math.isnan(x + y) else float("nan")
    def signed(v, n):
        top = (1 << n) - 1
        return f32(2 * (to_int(f32(f32(f32(v) + 1) * 0.5 * top)) & top) / top - 1)
    a = signed(math.atan2(x, y) / math.pi if not math.isnan(x + y) else float("nan"), bits + 1) * math.pi
    b = signed(math.atan2(z, across) * 2 / math.pi if not math.isnan(x + y + z)
               else float("nan"), bits) * math.pi / 2
    return [f32(math.sin(a) * math.cos(b)), f32(math.cos(a) * math.cos(b)), f32(math.sin(b))]


# Today's failures: (class, field, value) -> "dropped" (the client's connection ends), "hung" (the
# client does not finish joining), "server hung" (the server stops answering) or "differs" (the client's
# copy holds another value). Each is checked to fail still; one that passes is to be taken out. The rows
# that drop a join are checked a class at a time, and those that hang all together, so that one stays
# listed until the last of its class (of its value, for a hang) passes. A kind ending in "?" fails in
# one build only: either outcome passes; "a or b", the builds fail apart. The value None is the valley's
# own values, "plain" values near them. The comment is what the run that listed it saw. Taken by
# --retake.
# The far values' rows are a camera distance below 0 that the client's preload raises to half its
# shape's length.

EXPECTED = {
    ("FlyingVehicleData", "integration", "2147483647"): "server hung",  # a tick of that many integration steps
    ("FlyingVehicleData", "integration", "65536"): "server hung",  # a tick of that many integration steps
    ("FlyingVehicleData", "integration", "1000000"): "server hung",  # a tick of that many integration steps
    ("HoverVehicleData", "integration", "2147483647"): "server hung",  # a tick of that many integration steps
    ("HoverVehicleData", "integration", "65536"): "server hung",  # a tick of that many integration steps
    ("HoverVehicleData", "integration", "1000000"): "server hung",  # a tick of that many integration steps
    ("RigidShapeData", "integration", "2147483647"): "server hung",  # a tick of that many integration steps
    ("RigidShapeData", "integration", "65536"): "server hung",  # a tick of that many integration steps
    ("RigidShapeData", "integration", "1000000"): "server hung",  # a tick of that many integration steps
    ("VehicleData", "integration", "2147483647"): "server hung",  # a tick of that many integration steps
    ("VehicleData", "integration", "65536"): "server hung",  # a tick of that many integration steps
    ("VehicleData", "integration", "1000000"): "server hung",  # a tick of that many integration steps
    ("WheeledVehicleData", "integration", "2147483647"): "server hung",  # a tick of that many integration steps
    ("WheeledVehicleData", "integration", "65536"): "server hung",  # a tick of that many integration steps
    ("WheeledVehicleData", "integration", "1000000"): "server hung",  # a tick of that many integration steps
    ("FlyingVehicleData", "cameraMaxDist", "-1e39"): "differs",  # server '-inf', client '2.675'
    ("FlyingVehicleData", "cameraMaxDist", "nan"): "differs",  # server 'nan', client '2.675'; the client's preload raises it to half its shape's length, as the server's did before the value
    ("FlyingVehicleData", "cameraMaxDist", "-2e18"): "differs",  # server '-2e+18', client '2.675'
    ("FlyingVehicleData", "cameraMaxDist", "0"): "differs",  # server '0', client '2.675'; the client's preload raises it to half its shape's length, as the server's did before the value
    ("FlyingVehicleData", "cameraMaxDist", "-1"): "differs",  # server '-1', client '2.675'; the client's preload raises it to half its shape's length, as the server's did before the value
    ("FlyingVehicleData", "cameraMaxDist", "1e-40"): "differs",  # server '9.99995e-41', client '2.675'; the client's preload raises it to half its shape's length, as the server's did before the value
    ("HoverVehicleData", "cameraMaxDist", "-1e39"): "differs",  # server '-inf', client '2.2'
    ("HoverVehicleData", "cameraMaxDist", "nan"): "differs",  # server 'nan', client '2.2'; the client's preload raises it to half its shape's length, as the server's did before the value
    ("HoverVehicleData", "cameraMaxDist", "-2e18"): "differs",  # server '-2e+18', client '2.2'
    ("HoverVehicleData", "cameraMaxDist", "0"): "differs",  # server '0', client '2.2'; the client's preload raises it to half its shape's length, as the server's did before the value
    ("HoverVehicleData", "cameraMaxDist", "-1"): "differs",  # server '-1', client '2.2'; the client's preload raises it to half its shape's length, as the server's did before the value
    ("HoverVehicleData", "cameraMaxDist", "1e-40"): "differs",  # server '9.99995e-41', client '2.2'; the client's preload raises it to half its shape's length, as the server's did before the value
    ("PathedInterior", "interiorIndex", "-1e39"): "dropped",  # the index (the value's leading integer) names neither of the file's two sub-objects: the client's part, made from it, fails to be added
    ("PathedInterior", "interiorIndex", "2e18"): "dropped",  # the index (the value's leading integer) names neither of the file's two sub-objects: the client's part, made from it, fails to be added
    ("PathedInterior", "interiorIndex", "-2e18"): "dropped",  # the index (the value's leading integer) names neither of the file's two sub-objects: the client's part, made from it, fails to be added
    ("PathedInterior", "interiorIndex", "-1"): "dropped",  # the index (the value's leading integer) names neither of the file's two sub-objects: the client's part, made from it, fails to be added
    ("PathedInterior", "interiorIndex", "2147483647"): "dropped",  # the index names neither of the file's two sub-objects: the client's part, made from it, fails to be added
    ("PathedInterior", "interiorIndex", "-2147483648"): "dropped",  # the index names neither of the file's two sub-objects: the client's part, made from it, fails to be added
    ("PathedInterior", "interiorIndex", "4294967295"): "dropped",  # the index names neither of the file's two sub-objects: the client's part, made from it, fails to be added
    ("PathedInterior", "interiorIndex", "65536"): "dropped",  # the index names neither of the file's two sub-objects: the client's part, made from it, fails to be added
    ("PathedInterior", "interiorIndex", "1000000"): "dropped",  # the index names neither of the file's two sub-objects: the client's part, made from it, fails to be added
    ("PlayerData", "cameraMaxDist", "-1e39"): "differs",  # server '-inf', client '0.18'
    ("PlayerData", "cameraMaxDist", "nan"): "differs",  # server 'nan', client '0.18'; the client's preload raises it to half its shape's length, as the server's did before the value
    ("PlayerData", "cameraMaxDist", "-2e18"): "differs",  # server '-2e+18', client '0.18'
    ("PlayerData", "cameraMaxDist", "0"): "differs",  # server '0', client '0.18'; the client's preload raises it to half its shape's length, as the server's did before the value
    ("PlayerData", "cameraMaxDist", "-1"): "differs",  # server '-1', client '0.18'; the client's preload raises it to half its shape's length, as the server's did before the value
    ("PlayerData", "cameraMaxDist", "1e-40"): "differs",  # server '9.99995e-41', client '0.18'; the client's preload raises it to half its shape's length, as the server's did before the value
    ("fxSunLight", "SunAzimuth", "0"): "differs?",  # the light locked to the real sun takes its angles when drawn
    ("fxSunLight", "SunAzimuth", "-1"): "differs?",  # the light locked to the real sun takes its angles when drawn
    ("fxSunLight", "SunAzimuth", "1e-40"): "differs?",  # the light locked to the real sun takes its angles when drawn
    ("fxSunLight", "SunAzimuth", "nan"): "differs?",  # the light locked to the real sun takes its angles when drawn
    ("fxSunLight", "SunElevation", "0"): "differs?",  # the light locked to the real sun takes its angles when drawn
    ("fxSunLight", "SunElevation", "-1"): "differs?",  # the light locked to the real sun takes its angles when drawn
    ("fxSunLight", "SunElevation", "1e-40"): "differs?",  # the light locked to the real sun takes its angles when drawn
    ("fxSunLight", "SunElevation", "nan"): "differs?",  # the light locked to the real sun takes its angles when drawn
    ("WaterBlock", "position", "1e39"): "differs",  # server 'inf inf inf', client '15296 15296 inf'; the client's block is placed with x and y on its terrain's grid
    ("WaterBlock", "position", "-1e39"): "differs",  # server '-inf -inf -inf', client '-1024 -1024 -inf'; the client's block is placed with x and y on its terrain's grid
    ("WaterBlock", "position", "nan"): "differs?",  # server 'nan nan nan', client '-1024 -1024 nan'; the client's block is placed with x and y on its terrain's grid, the server's is not
    ("WaterBlock", "position", "2e18"): "differs",  # server '2e+18 2e+18 2e+18', client '15296 15296 2e+18'; the client's block is placed with x and y on its terrain's grid
    ("WaterBlock", "position", "-2e18"): "differs",  # server '-2e+18 -2e+18 -2e+18', client '-1024 -1024 -2e+18'; the client's block is placed with x and y on its terrain's grid
    ("WaterBlock", "position", "-1"): "differs?",  # server '-1 -1 -1', client '0 0 -1'; the client's block is placed with x and y on its terrain's grid, the server's is not
    ("WaterBlock", "position", "1e-40"): "differs?",  # server '9.99995e-41 9.99995e-41 9.99995e-41', client '0 0 9.99995e-41'; the client's block is placed with x and y on its terrain's grid, the server's is not
    ("WheeledVehicleData", "cameraMaxDist", "-1e39"): "differs",  # server '-inf', client '2'
    ("WheeledVehicleData", "cameraMaxDist", "nan"): "differs",  # server 'nan', client '2'; the client's preload raises it to half its shape's length, as the server's did before the value
    ("WheeledVehicleData", "cameraMaxDist", "-2e18"): "differs",  # server '-2e+18', client '2'
    ("WheeledVehicleData", "cameraMaxDist", "0"): "differs",  # server '0', client '2'; the client's preload raises it to half its shape's length, as the server's did before the value
    ("WheeledVehicleData", "cameraMaxDist", "-1"): "differs",  # server '-1', client '2'; the client's preload raises it to half its shape's length, as the server's did before the value
    ("WheeledVehicleData", "cameraMaxDist", "1e-40"): "differs",  # server '9.99995e-41', client '2'; the client's preload raises it to half its shape's length, as the server's did before the value
    ("vgLightObject", "position", "0"): "differs?",  # the lamp follows the crate it is attached to, which its client steps
    ("vgLightObject", "position", "-1"): "differs?",  # the lamp follows the crate it is attached to, which its client steps
    ("vgLightObject", "position", "1e-40"): "differs?",  # the lamp follows the crate it is attached to, which its client steps
    ("vgLightObject", "position", "1e39"): "differs?",  # the lamp follows the crate it is attached to, which its client steps
    ("vgLightObject", "position", "-1e39"): "differs?",  # the lamp follows the crate it is attached to, which its client steps
    ("vgLightObject", "position", "nan"): "differs?",  # the lamp follows the crate it is attached to, which its client steps
    ("vgLightObject", "position", "2e18"): "differs?",  # the lamp follows the crate it is attached to, which its client steps
    ("vgLightObject", "position", "-2e18"): "differs?",  # the lamp follows the crate it is attached to, which its client steps
    ("vgLightObject", "rotation", "0"): "differs?",  # the lamp follows the crate it is attached to, which its client steps
    ("vgLightObject", "rotation", "-1"): "differs?",  # the lamp follows the crate it is attached to, which its client steps
    ("vgLightObject", "rotation", "1e-40"): "differs?",  # the lamp follows the crate it is attached to, which its client steps
    ("vgLightObject", "rotation", "1e39"): "differs?",  # the lamp follows the crate it is attached to, which its client steps
    ("vgLightObject", "rotation", "-1e39"): "differs?",  # the lamp follows the crate it is attached to, which its client steps
    ("vgLightObject", "rotation", "nan"): "differs?",  # the lamp follows the crate it is attached to, which its client steps
    ("vgLightObject", "rotation", "2e18"): "differs?",  # the lamp follows the crate it is attached to, which its client steps
    ("vgLightObject", "rotation", "-2e18"): "differs?",  # the lamp follows the crate it is attached to, which its client steps
}

# Departures from the wire forms that these rows find, listed so that the test stays green until the engine
# is fixed (each is checked to fail still; the lead clears them): key -> kind, with where and what.
KNOWN_DEPARTURES = {
}
EXPECTED.update(KNOWN_DEPARTURES)

# Typed to both programs: every object of a group and its groups, as "EFOBJ id class" lines; the
# members of the objects listed in $efIds as each one's dump behind "EFDUMP id"; the ghost index on
# the last client to join (a host's own is the first) of each id in $efIds ("EFG" and the indices, -2
# for an object gone); and on the client, the object of each ghost index in $efG ("EFR" and the ids);
# and on the server, whether each object of $efIds, asked to be sent to every client, is among those
# sent ("EFA" and 1 or 0 each).
SCRIPTS = [
    'function efGhostable() { %r = ""; for (%i = 0; %i < getWordCount($efIds); %i++) { %o = getWord($efIds, %i);'
    ' %o.setScopeAlways(); %r = %r SPC GhostAlwaysSet.isMember(%o); } return %r; }',
    'function efList(%g) { for (%i = 0; %i < %g.getCount(); %i++) { %o = %g.getObject(%i);'
    ' echo("EFOBJ " @ %o.getId() SPC %o.getClassName()); if (%o.isMemberOfClass("SimGroup")) efList(%o); } }',
    'function efDump(%tag) { for (%i = 0; %i < getWordCount($efIds); %i++) { %o = getWord($efIds, %i);'
    ' echo("EFDUMP " @ %o); if (isObject(%o)) { %o.dump(); %o.dumpFieldBits(); } } echo("EFDONE " @ %tag); }',
    'function efGids(%tag) { %c = ClientGroup.getObject(ClientGroup.getCount() - 1); %r = "";'
    ' for (%i = 0; %i < getWordCount($efIds); %i++)'
    ' %r = %r SPC (isObject(getWord($efIds, %i)) ? %c.getGhostID(getWord($efIds, %i)) : -2);'
    ' echo("EFG " @ %tag @ %r); }',
    'function efResolve(%tag) { %r = ""; for (%i = 0; %i < getWordCount($efG); %i++) %r = %r SPC'
    ' (getWord($efG, %i) < 0 ? 0 : ServerConnection.resolveGhostID(getWord($efG, %i))); echo("EFR " @ %tag @ %r); }',
]

# The lines a client prints when its connection ends.
ENDED = (r"^(?:% )?(The server ended the connection|The connection failed|The server stopped answering"
         r"|The server did not answer|Cannot join)")
# The first line of a sanitizer's report or of a failed check's.
REPORT = r"runtime error|Sanitizer|Fatal-ISV: "
# How a join fails without a copy to compare: the client's connection ends, the client does not
# finish joining, or the server stops answering.
ENDS = ("dropped", "hung", "server hung")
HANGS = ("hung", "server hung")
# An object's transform fields.
TRANSFORM = ("position", "rotation")
# Fields whose far values move or end their object on the server (a shot flown off): joined apart, one
# a join, so that the object's other fields are compared at the same value.
MOVERS = {("Projectile", "initialVelocity"), ("Projectile", "initialPosition")}
# Classes whose copies step their own physics between the server's updates (a body at rest on the
# server may still settle or drift on the client until its next update): their transforms are not
# compared.
STEPPED = {"AIGuard", "AIPlayer", "AIWheeledVehicle", "FlyingVehicle", "HoverVehicle", "Player", "RigidShape",
           "Vehicle", "WheeledVehicle"}
# How long a join whose rows are expected to hang is given (seconds; --hang-wait changes it). A join
# only slow in that time passes for hung: the rows stay expected, and none is failed for it.
HANG_WAIT = 30
# A join not expected to hang: a slow machine's sanitizer build may take minutes for all the fields.
JOIN_WAIT = 3 * twoProcessTest.WAIT
LINE = 480  # what one typed line holds, with room to spare (the console takes 511 characters)
# --retake: the run lists every failure row by row and prints the tables, without checking them.
RETAKE = False


def set_global(peer, name, words):
    """$name holds the words, typed in lines the console takes."""
    peer.type(f'${name} = "";')
    chunk = []
    for word in words + [None]:
        if word is None or len(" ".join(chunk + [word])) > LINE - 40:
            if chunk:
                peer.type(f'${name} = trim(${name} SPC "{" ".join(chunk)}");')
            chunk = []
        if word is not None:
            chunk.append(str(word))


def type_statements(peer, statements):
    line = ""
    for statement in statements:
        if len(line) + len(statement) + 1 > LINE:
            peer.type(line)
            line = ""
        line += statement + " "
    if line:
        peer.type(line)


def unprompted(lines):
    """The lines without the console's prompt, which may come before one."""
    return [line[2:] if line.startswith("% ") else line for line in lines]


def classes_of(peer):
    """The engine's classes from its listing: name -> (parent, {field: type script name})."""
    after = peer.mark()
    peer.type('dumpConsoleClasses(); echo("EFCLASSES " @ "listed");')
    peer.wait_for(r"^(?:% )?EFCLASSES listed$", after=after)
    classes, current = {}, None
    for line in unprompted(peer.snapshot()[after:]):
        found = re.match(r"^class  (\w+)(?: : public (\w+))? \{$", line)
        if found:
            current = found.group(1)
            classes[current] = (found.group(2), {})
            continue
        found = re.match(r"^   (\w+) (\w+);$", line)
        if found and current and found.group(1) != "deprecated":
            classes[current][1][found.group(2)] = found.group(1)
    return classes


def ancestry(classes, name):
    chain = []
    while name and name not in chain:
        chain.append(name)
        name = classes.get(name, (None, {}))[0]
    return chain


def field_types(classes, name):
    types = {}
    for link in reversed(ancestry(classes, name)):
        types.update(classes.get(link, (None, {}))[1])
    return types


def exact(word):
    """A float's 32 bits (8 hex digits) as text that holds the float exactly: its shortest decimal
    form, or "nan#" and the bits for a NaN."""
    value = struct.unpack(">f", bytes.fromhex(word))[0]
    return f"nan#{word}" if math.isnan(value) else repr(value)


def number(word):
    """A number of a field's text (a NaN's bits after "nan#")."""
    return float("nan") if word.startswith("nan#") else float(word)


def dumps(peer, ids, tag, exactly=True):
    """Each object's member fields, "name" or "name[i]" -> text, by id (None where it is gone); with
    `exactly`, a float field's numbers as exact() makes them of the field's bits."""
    set_global(peer, "efIds", ids)
    after = peer.mark()
    peer.type(f'efDump("{tag}");')
    peer.wait_for(rf"^(?:% )?EFDONE {tag}$", after=after)
    result, current, inside = {}, None, False
    for line in unprompted(peer.snapshot()[after:]):
        found = re.match(r"^EFDUMP (\d+)$", line)
        if found:
            current, inside = found.group(1), False
            result[current] = None
            continue
        if line == "Member Fields:" and current:
            result[current], inside = {}, True
            continue
        if line.startswith("Tagged Fields:") or line.startswith("EFDONE"):
            inside = False
            continue
        if line == "Field Bits:" and current and result[current] is not None:
            inside = "bits" if exactly else False
            continue
        found = inside and re.match(r'^  (\w+(?:\[\d+\])?) = "(.*)"$', line)
        if found and inside == "bits":
            if found.group(1) in result[current]:
                result[current][found.group(1)] = " ".join(exact(word) for word in found.group(2).split())
        elif found:
            result[current][found.group(1)] = found.group(2)
    return result


def same(server, client):
    """The client's text is the server's: numbers alike as the engine prints them, any NaN as NaN."""
    if server == client:
        return True
    a, b = server.split(), client.split()
    if len(a) != len(b):
        return False
    for x, y in zip(a, b):
        if x == y:
            continue
        try:
            fx, fy = float(x), float(y)
        except ValueError:
            return False
        if not (math.isnan(fx) and math.isnan(fy)):
            return False
    return True


class Row:
    """One numeric field (an element of it, for an array) of one object."""

    def __init__(self, target, element, original, integer, turn=False):
        self.target, self.element, self.original, self.integer = target, element, original, integer
        # A turn ("x y z degrees") crosses the wire as a quaternion (TURN).
        self.turn = turn
        self.field = element.split("[")[0]

    def statement(self, value):
        """Sets the row to the value in each of its numbers; "plain" halves each (an integer's less
        one), 0 becoming 1; a value on one number sets that one only."""
        found = COMPONENT.match(value)
        if value == "plain":
            words = NUMBER.sub(self.plain, self.original)
        elif found:
            count = iter(range(99))
            words = NUMBER.sub(lambda m: found.group(1) if next(count) == int(found.group(2)) else m.group(0),
                               self.original)
        else:
            if value == "pastBits":
                value = str(1 << self.bits())
            words = NUMBER.sub(value, self.original) if NUMBER.search(self.original) else value
        return f'{self.target.id}.{self.element} = "{words}";'

    def plain(self, found):
        text = found.group(0)
        try:
            number = float(text)
        except ValueError:
            return "1"
        if not math.isfinite(number) or number == 0:
            return "1"
        if self.integer:
            return str(int(number) - 1 if int(number) > 1 else 2)
        return repr(number / 2)

    def restore(self):
        return f'{self.target.id}.{self.element} = "{self.original}";'

    def key(self, value):
        return (self.target.label, self.field, value)

    def numbers(self):
        return len(NUMBER.findall(self.original))

    def bits(self):
        """The bits the field's wire form sends it in (32 when sent whole)."""
        form = FORMS.get((self.target.cls, self.field))
        if form and form[0] in ("int", "shifted"):
            return form[1] + (form[2] if form[0] == "shifted" else 0)
        return 32

    def applies(self, value):
        """Whether the row is tried at the value: an integer value on an integer field only, a
        value on one number on a field of more than that number."""
        if value in INTEGER_VALUES:
            return self.integer
        found = value and COMPONENT.match(value)
        if found:
            return self.numbers() > max(1, int(found.group(2)))
        return True


class Target:
    def __init__(self, oid, cls, ghost, label=None):
        self.id, self.cls, self.ghost = oid, cls, ghost
        # The name its rows are keyed by: the class, or the class and its flag for a variant.
        self.label = label or cls


class EveryFieldJoin(valuesJoin.ValuesJoin):
    def prepare(self, editor):
        """The server on the valley (with `editor`, a host with the editor open, for the classes of
        EDITOR; else a dedicated server for the others), its classes, one object of each ghosted and
        datablock class (made where the valley has none) and their numeric fields; the client, not yet
        joined."""
        self.servers, self.editor = 0, editor
        self.start_world()
        self.classes = classes_of(self.server)
        self.problems = []
        unknown = sorted({t for c in self.classes for t in field_types(self.classes, c).values()
                          if numeric(t, self.classes) is None})
        if unknown:
            self.problems.append(f"field types neither numeric nor other: {unknown}")

        def kind(name):
            chain = ancestry(self.classes, name)
            if "SimDataBlock" in chain:
                return "datablock"
            if "NetObject" in chain:
                return "ghost"
            return None

        # The classes that cross the wire, as a connection numbers them.
        after = self.server.mark()
        self.server.type('$efC = new GameConnection(); $efC.listClassIDs(); $efC.delete(); echo("EFIDS " @ "listed");')
        self.server.wait_for(r"^(?:% )?EFIDS listed$", after=after)
        net = {found.group(1) for found in (re.match(r"^\d+\| (\w+)$", line)
                                            for line in unprompted(self.server.snapshot()[after:])) if found}
        every = {c for c in net if kind(c) and (c in EDITOR) == editor}
        # A working run may take only some classes; the test itself takes all.
        if chosen():
            every &= chosen()
        self.kinds = {c: kind(c) for c in sorted(every) if c not in UNCOVERED}
        first = self.make_objects()
        # A class of the connection's whose objects never mark themselves ghostable is sent to no
        # client: no ghost class (an object of it, asked to go to every client, stays out of their set).
        ghosts = [c for c in sorted(first) if self.kinds.get(c) == "ghost"]
        set_global(self.server, "efIds", [first[c] for c in ghosts])
        sent = self.server.ask("efGhostable()", "EFA").split()
        self.unghosted = sorted(c for c, answer in zip(ghosts, sent) if answer != "1")
        self.targets = [Target(first[c], c, self.kinds[c] == "ghost") for c in sorted(self.kinds)
                        if c in first and c not in self.unghosted]
        self.targets += [Target(first[label], label.split()[0], False, label) for label in sorted(first)
                         if " " in label]
        self.missing = sorted(c for c in every if (c not in first or c in UNCOVERED) and c not in self.unghosted)
        originals = self.keep_in_scope()
        self.rows = []
        for target in self.targets:
            types = field_types(self.classes, target.cls)
            for element, value in sorted((originals.get(target.id) or {}).items()):
                kind = types.get(element.split("[")[0], "")
                if numeric(kind, self.classes):
                    self.rows.append(Row(target, element, value, kind in INTEGER_TYPES, kind == "MatrixRotation"))
        self.client = self.start("client", [], video="offscreen")
        self.client.type("$pref::timeManagerProcessInterval = 100;")
        for script in SCRIPTS:
            self.client.type(script)
        self.joins = 0
        self.ended_clients = []

    def start(self, name, args, **kw):
        """Every peer holds the map and the interior file of RECIPES."""
        made = os.path.join(self.dir.name, "everyField.map")
        if not os.path.exists(made):
            with open(made, "w") as f:
                f.write(MAP_TEXT)
        dif = os.path.join(self.dir.name, "everyFieldDoor.dif")
        if not os.path.exists(dif):
            subprocess.run([os.path.join(os.path.dirname(twoProcessTest.KAVREL), DIF_MAKER), dif], check=True,
                           timeout=twoProcessTest.WAIT)
        copies = {**(kw.get("copies") or {}), MAP_FILE: made, DIF_FILE: dif}
        return super().start(name, args, **{**kw, "copies": copies})

    def start_world(self):
        with open(os.path.join(twoProcessTest.GAME_DIR, "missions", "valley.mis")) as f:
            text = f.read()
        self.servers += 1
        if self.editor:
            self.server, self.port = self.start_host(f"everyField{self.servers}", text)
        else:
            self.server, self.port = self.start_server(f"everyField{self.servers}", text)
        # The turret's shots come and go: held, so that the shot in the valley is the one tested.
        self.server.type("cancel($Mission::turretTimer);")
        for script in SCRIPTS:
            self.server.type(script)

    def start_host(self, mission_name, text):
        """A host on the mission `text`, offscreen, joined by its own player as the game's Host button
        does; it and its port."""
        mission = os.path.join(self.dir.name, mission_name + ".mis")
        with open(mission, "w") as f:
            f.write(text)
        host = self.start("host", ["-host", "-port", "0", "-mission", mission_name], video="offscreen",
                          copies={f"missions/{mission_name}.mis": mission})
        port = int(host.wait_for(r"UDP initialized on port (\d+)").group(1))
        host.wait_for(r"^(?:% )?Control object set\.$")
        # A frame at most every 100 ms, as the client's: its drawing is not what is tested.
        host.type("$pref::timeManagerProcessInterval = 100;")
        host.type("skirmishBotsFight(false);")
        if not self.GROUND_WATCH:
            host.type("cancel($Server::groundWatch);")
        return host, port

    def open_editor(self):
        """The game's editor opened on the host, as its key does: the objects standing then are ghosted
        (one made after would not be)."""
        self.server.type("toggleEditManager(1);")
        self.server.poll("DemoEditManager.isAwake()", "editorOpen", "1")

    def make_objects(self):
        """The first object of each class, made for the classes the valley lacks: by its recipe
        (RECIPES), else a datablock with its defaults, an object with the datablock of its class's name
        and "Data" (or its parent's). A ghost class with a recipe is tested on the object its recipe
        makes: the valley's own (a turret's shot) may come and go."""
        first, made = {}, {}
        for oid, cls in self.list_objects():
            if not (cls in RECIPES and self.kinds[cls] == "ghost"):
                first.setdefault(cls, oid)
        for cls in sorted(c for c, k in self.kinds.items() if k == "datablock" and c not in first):
            self.server.type(RECIPES.get(cls, f"datablock {cls}(EveryField{cls}) {{ everyField = 1; }};"))
        for cls in sorted(c for c, k in self.kinds.items() if k == "ghost" and c not in first):
            if cls in RECIPES:
                self.server.type("$efNew = 0; " + RECIPES[cls] + " if (isObject($efNew)) MissionCleanup.add($efNew);")
                made[cls] = self.server.ask("(isObject($efNew) ? $efNew.getId() : 0)", "EFNEW")
                continue
            data = next((d + "Data" for d in ancestry(self.classes, cls) if d + "Data" in self.kinds), None)
            block = f"dataBlock = EveryField{data};" if data else ""
            if data and data in first:
                block = f"dataBlock = {first[data]};"
            self.server.type(f'$efNew = new {cls}() {{ {block} position = "0 0 250"; }};'
                             f' if (isObject($efNew)) MissionCleanup.add($efNew);')
        first = {}
        for oid, cls in self.list_objects():
            if cls not in made:
                first.setdefault(cls, oid)
        first.update({cls: oid for cls, oid in made.items() if oid != "0"})
        # A datablock with a flag the other way from the first's, keyed by its label.
        for (cls, field), settings in sorted(FLAG_VARIANTS.items()):
            if cls not in first:
                continue
            now = self.server.ask(f"{first[cls]}.{field}", f"EFFLAG{cls}")
            other = settings[1] if now == settings[0] else settings[0]
            # A copy of the first, so that its other flags stay as they were.
            name = self.server.ask(f"{first[cls]}.getName()", f"EFFLAGNAME{cls}")
            self.server.type(f"datablock {cls}(EveryFieldFlag{cls}{' : ' + name if name else ''}) {{ {field} = {other}; }};")
            oid = self.server.ask(f"(isObject(EveryFieldFlag{cls}) ? EveryFieldFlag{cls}.getId() : 0)",
                                  f"EFFLAGID{cls}")
            if oid != "0":
                first[f"{cls} {field}={other}"] = oid
        if self.editor:
            self.open_editor()
        return first

    def renew(self, targets):
        """An object made by its recipe that has ended on the server since (a shot lives 4095 ticks at
        the most) is made again."""
        for target in targets:
            if not (target.ghost and target.cls in RECIPES):
                continue
            if self.server.ask(f"isObject({target.id})", f"EFLIVE{target.id}") == "1":
                continue
            self.server.type("$efNew = 0; " + RECIPES[target.cls] + " if (isObject($efNew)) MissionCleanup.add($efNew);")
            target.id = self.server.ask("(isObject($efNew) ? $efNew.getId() : 0)", "EFNEW")
            self.server.type(f"{target.id}.setScopeAlways();")

    def keep_in_scope(self):
        """Every ghost of the targets is sent to every client; the targets' fields as the server
        holds them."""
        type_statements(self.server, [f"{t.id}.setScopeAlways();" for t in self.targets if t.ghost])
        return dumps(self.server, [t.id for t in self.targets], "originals", exactly=False)

    def restart_server(self):
        """A server that stopped answering is ended and the valley served again, its objects made
        again as before."""
        self.peers.remove(self.server)
        self.server.proc.kill()
        self.server.quit()
        self.start_world()
        first = self.make_objects()
        for target in self.targets:
            target.id = first.get(target.label, "0")
        self.keep_in_scope()

    @staticmethod
    def answers(peer, tag):
        try:
            peer.ask("1", f"alive{tag}")
            return True
        except (AssertionError, OSError):  # OSError: the peer has ended, its console closed
            return False

    @staticmethod
    def report(peer, who):
        """How `who` ended: a sanitizer's or a check's report, or its exit status."""
        said = [line for line in peer.snapshot() if re.search(REPORT, line)]
        return f"the {who} ended ({peer.proc.poll()}): {said[0] if said else 'no report'}"

    def list_objects(self):
        after = self.server.mark()
        self.server.type('efList(RootGroup); efList(DataBlockGroup); echo("EFOBJ " @ "done");')
        self.server.wait_for(r"^(?:% )?EFOBJ done$", after=after)
        objects = []
        for line in unprompted(self.server.snapshot()[after:]):
            found = re.match(r"^EFOBJ (\d+) (\w+)$", line)
            if found and found.group(2) in self.kinds and (found.group(1), found.group(2)) not in objects:
                objects.append((found.group(1), found.group(2)))
        return objects

    def restart_client(self):
        self.ended_clients.append(self.client.output())
        self.peers.remove(self.client)
        self.client.proc.kill()
        self.client.quit()
        self.client = self.start(f"client{self.joins}", [], video="offscreen")
        self.ended_clients = self.ended_clients[-3:]
        self.client.type("$pref::timeManagerProcessInterval = 100;")
        for script in SCRIPTS:
            self.client.type(script)

    def join(self, rows, value, wait=None):
        """Sets the rows to the value, joins, and reads both sides: ("joined", {row: (server text, client
        text)}), or ("dropped", "hung" or "server hung", {}). The rows are set back after."""
        self.joins += 1
        tag = f"j{self.joins}"
        began = time.time()
        outcome, held, self.reason = "server hung", {}, ""
        self.server.wait = self.client.wait = wait or JOIN_WAIT
        try:
            self.renew({id(row.target): row.target for row in rows}.values())
            if value is not None:
                type_statements(self.server, [row.statement(value) for row in rows])
            targets = list({id(row.target): row.target for row in rows}.values())
            before = dumps(self.server, [t.id for t in targets], tag + "s")
            after = self.client.mark()
            self.client.type(f'connectToServer("IP:127.0.0.1:{self.port}");')
            outcome = "hung"
            found = self.client.wait_for(rf"^(?:% )?Control object set\.$|{ENDED}", after=after)
            outcome = "joined" if "Control object set." in found.group(0) else "dropped"
            if outcome == "joined":
                outcome, held = self.read(targets, before, tag, after)
            if outcome == "joined":
                outcome = "hung"  # what a wait of drawn() that fails leaves
                outcome = self.drawn(tag, after)
            if outcome == "dropped":
                self.reason = self.client.wait_for(ENDED + ".*", after=after).group(0).removeprefix("% ")
        except (AssertionError, OSError):
            if outcome in HANGS and self.client_ended():
                outcome = "dropped"
                self.reason = self.report(self.client, "client")
        if outcome != "server hung" and not self.answers(self.server, tag):
            outcome, held = "server hung", {}
        if outcome in HANGS:
            self.reason = "the server did not answer" if outcome == "server hung" else "the client did not finish joining"
        if outcome == "server hung" and (self.server.proc.poll() is not None or
                                         any(re.search(REPORT, line) for line in self.server.snapshot())):
            # A sanitizer's report, or how the server ended (its output may end before its process).
            self.reason = self.report(self.server, "server")
        self.server.wait = self.client.wait = twoProcessTest.WAIT
        if not self.client_ended() and outcome != "hung":
            self.client.type("disconnectFromServer();")
            if outcome == "joined" and not self.answers(self.client, tag):
                # The client ended as it left (a last frame, its copies removed): these values did it.
                outcome, self.reason = "dropped", self.report(self.client, "client")
        if outcome == "hung" or self.client_ended():
            self.restart_client()
        classes = sorted({row.target.cls for row in rows})
        print(f"join {tag} at {value}: {outcome} after {time.time() - began:.0f} s, {len(rows)} fields of"
              f" {' '.join(classes) if len(classes) < 8 else f'{len(classes)} classes'}", flush=True)
        if outcome != "joined":
            # What the values did to the server's objects may outlast them (a speed, a state):
            # the next join starts on a fresh server.
            self.restart_server()
            return outcome, {}
        self.server.poll("ClientGroup.getCount()", f"left{tag}", "1" if self.editor else "0")
        if value is not None:
            type_statements(self.server, [row.restore() for row in rows])
        return outcome, {row: held.get((row.target.id, row.element)) for row in rows} if held else {}

    def client_ended(self):
        """Its process ended, or its output (which may end before its process)."""
        return self.client.proc.poll() is not None or self.client.ended

    def drawn(self, tag, after):
        """The client's view draws the world with the values, once the mission is lit, before the
        client leaves: a fault in drawing them would otherwise show only where a join is slow."""
        found = self.client.wait_for(rf"^(?:% )?Mission lighting done\.$|{ENDED}", after=after)
        if "Mission lighting done." not in found.group(0):
            return "dropped"
        first = int(self.client.ask("$TSControl::frameCount", f"frames{tag}"))
        deadline = time.time() + self.client.wait
        while int(self.client.ask("$TSControl::frameCount", f"frames{tag}")) < first + 2:
            if time.time() > deadline:
                raise AssertionError("the client's view drew no frame")
            time.sleep(0.2)
        return "dropped" if re.search(ENDED, "\n".join(self.client.snapshot()[after:]), re.MULTILINE) else "joined"

    def read(self, targets, before, tag, after):
        ghosts = [t for t in targets if t.ghost]
        ids = {t.id: t.id for t in targets if not t.ghost}
        if ghosts:
            set_global(self.server, "efIds", [t.id for t in ghosts])
            deadline = time.time() + twoProcessTest.WAIT
            while True:
                answer = self.server.ask(f'efGids("{tag}")', "EFG").split()[1:]
                # An object gone from the server (a bot its values killed) has no copy to wait for.
                if all(int(g) != -1 for g in answer) or time.time() > deadline:
                    break
                time.sleep(0.5)
            set_global(self.client, "efG", answer)
            while True:
                resolved = self.client.ask(f'efResolve("{tag}")', "EFR").split()[1:]
                if all(r != "0" for r, g in zip(resolved, answer) if int(g) >= 0) or time.time() > deadline:
                    break
                time.sleep(0.5)
            ids.update({t.id: r for t, r in zip(ghosts, resolved) if r != "0"})
        # Still joined once every copy is here: a chat line from the server arrives.
        self.server.type(f'chatNoticeToAll("still " @ "{tag}", 0);')
        found = self.client.wait_for(rf"^(?:% )?Chat: still {tag}$|{ENDED}", after=after)
        if f"Chat: still {tag}" not in found.group(0):
            return "dropped", {}
        copies = dumps(self.client, list(ids.values()), tag + "c")
        now = dumps(self.server, [t.id for t in targets], tag + "t")
        held, moved = {}, []
        for target in targets:
            copy = copies.get(ids.get(target.id)) if target.id in ids else None
            fields, later = before.get(target.id) or {}, now.get(target.id) or {}
            # The transform of an object the server's play moves between the reads: the copy's may
            # lag the server's in either part.
            moving = target.cls in STEPPED or any(fields.get(part) != later.get(part) for part in TRANSFORM)
            for element, text in fields.items():
                # A field the server's own play moves between the reads is not compared.
                if later.get(element) != text or (moving and element in TRANSFORM):
                    moved.append(f"{target.cls}.{element}")
                    continue
                held[(target.id, element)] = (text, None if copy is None else copy.get(element), before[target.id])
        if moved:
            print(f"join {tag}: not compared, moved on the server: {' '.join(moved)}", flush=True)
        if re.search(ENDED, "\n".join(self.client.snapshot()[after:]), re.MULTILINE):
            return "dropped", {}
        return "joined", held

    def failures(self, rows, value, found, wait=None):
        """Joins with the rows at the value; where the client does not stay joined, halves them until
        each row that ends the join alone is found (or the rows whose halves each join). Adds (key,
        kind, detail) to `found`; the rows compared."""
        outcome, held = self.join(rows, value, wait)
        if outcome == "joined":
            return [(row, held[row]) for row in rows if held.get(row)]
        if len(rows) == 1 or value is None:
            found.append((rows[0].key(value), outcome, self.reason))
            print(f"    {rows[0].key(value)!r}: {outcome!r},  # {self.reason}", flush=True)
            return []
        half, before, reason = len(rows) // 2, len(found), self.reason
        compared = self.failures(rows[:half], value, found, wait) + self.failures(rows[half:], value, found, wait)
        if len(found) == before:
            # Each half joined: the fields fail only together (or the failure came and went), which is
            # a failure all the same, under the classes' names.
            key = (" ".join(sorted({row.target.cls for row in rows})), "together", value)
            found.append((key, outcome, f"{reason} ({len(rows)} fields, no half alone)"))
            print(f"    {key!r}: {outcome!r},  # {found[-1][2]}", flush=True)
        return compared

    def classify(self):
        """Joins with the valley's own values, then with plain values near them: the rows whose copy
        holds the server's plain value are compared; of the others, those whose copy did not move with
        the server's are not in the pack, the rest are sent quantised or bounded. Returns the rows
        compared, {(class, field): reason} for the others, the fields compared at all (the server's
        play moves some) and what failed on the way."""
        found = []
        wait = HANG_WAIT if RETAKE else None
        base = dict(self.failures(self.rows, None, found, wait))
        plain = dict(self.failures(self.rows, "plain", found, wait))
        for row, (server, client, _) in list(base.items()) + list(plain.items()):
            if FORMS.get((row.target.cls, row.field)) == ("halfShape",) and client is not None and server != client:
                HALF_SHAPE[row.target.cls] = number(client)
        carried, others = set(), {}
        for row, (server, client, fields) in plain.items():
            form = FORMS.get((row.target.cls, row.field))
            before = base.get(row)
            moved = before is None or before[1] is None or client is None or not same(before[1], client)
            # A form's value that the copy held already may be the copy's own (not sent): a field
            # listed so counts as sent only once the copy moves with the server's.
            listed = (row.target.label, row.field) in NOT_IN_PACK
            if client is not None and (same(server, client) or form and (moved or not listed) and
                                       holds_form(form, server, client, row.target.cls, fields)):
                carried.add(row)
                continue
            others.setdefault((row.target.label, row.field), set()).add("quantised or bounded" if moved else "not in the pack")
        uncarried = {key: " and ".join(sorted(reasons)) for key, reasons in others.items()}
        classified = {(row.target.label, row.field) for row in plain}
        return carried, uncarried, classified, found

    def compare(self, pairs, value, carried, current, compared):
        """Counts each carried row of (row, (server text, client text, the server's fields)) compared,
        and a copy that holds another value than the server's (or than its form makes of it) as
        differing."""
        for row, pair in pairs:
            if row in carried and pair:
                compared.add(row.key(value))
                server, client, fields = pair
                form = FORMS.get((row.target.cls, row.field)) or (TURN if row.turn else None)
                if client is None or not (holds_form(form, server, client, row.target.cls, fields) if form
                                          else same(server, client)):
                    current.setdefault(row.key(value), ("differs", f"server {server!r}, client {client!r}"))

    def check_value(self, value, carried, current, compared):
        """Every row at the value: those expected to keep the client joined in one join, halved where it
        fails; those expected to end it a class at a time, and those expected to hang all in one join
        (each such join waits HANG_WAIT)."""
        tried = [row for row in self.rows if row.applies(value)]
        expected = {row: next((kind for kind in kinds(row.key(value)) if kind in ENDS), "") for row in tried}
        found = []
        rest = [row for row in tried if expected[row] not in ENDS]
        movers = [row for row in rest if (row.target.cls, row.field) in MOVERS]
        for some in [[row for row in rest if row not in movers]] + [[row] for row in movers]:
            if some:
                self.compare(self.failures(some, value, found, HANG_WAIT if RETAKE else None), value, carried,
                             current, compared)
        for key, kind, detail in found:
            current.setdefault(key, (kind, detail))
        by_class = {}
        for row in tried:
            if expected[row] == "dropped":
                by_class.setdefault(row.target.cls, []).append(row)
        groups = [some for _, some in sorted(by_class.items())]
        hangs = [row for row in tried if expected[row] in HANGS]
        if hangs:
            groups.append(hangs)
        for some in groups:
            self.still_ends(some, value, expected, carried, current, compared)

    def still_ends(self, rows, value, expected, carried, current, compared):
        """Joins with rows expected to end the join: while it still ends as one of them expects, they
        stay expected (a retake tries their classes, then each row, alone); once it joins, each is
        compared."""
        keys = {row.key(value) for row in rows}
        wanted = {expected[row] for row in rows}
        wait = HANG_WAIT if RETAKE or wanted & set(HANGS) else None
        outcome, held = self.join(rows, value, wait)
        compared |= keys
        if outcome == "joined":
            self.compare(held.items(), value, carried, current, compared)
            return
        if RETAKE and len(rows) > 1:
            classes = sorted({row.target.cls for row in rows})
            parts = ([[row for row in rows if row.target.cls == cls] for cls in classes] if len(classes) > 1
                     else [[row] for row in rows])
            for part in parts:
                self.still_ends(part, value, expected, carried, current, compared)
            return
        for row in rows:
            allowed = set().union(*(kinds(some.key(value)) for some in rows))
            kind = expected[row] if outcome in allowed and len(rows) > 1 else outcome
            current[row.key(value)] = (kind, self.reason)

    def check(self, values):
        report, uncarried, classified, current, compared = [], {}, set(), {}, set()
        made, missing, unghosted, joins, servers, rows, targets = {}, [], [], 0, 0, 0, 0
        # The classes of EDITOR apart, on a host of their own.
        for editor in (False, True):
            if editor and chosen() and not chosen() & EDITOR:
                continue
            self.prepare(editor)
            report += self.problems
            carried, some, some_classified, found = self.classify()
            uncarried.update(some)
            classified |= some_classified
            # The keys whose rows were compared: a field the server's play moved in every join (a
            # bot's, a car's) was not.
            compared |= {key for key, _, _ in found}
            for key, kind, _ in found:
                current.setdefault(key, (kind, "with the valley's own or plain values"))
            for value in values:
                self.check_value(value, carried, current, compared)
            made.update(self.kinds)
            missing += self.missing
            unghosted += self.unghosted
            joins, servers = joins + self.joins, servers + self.servers
            rows, targets = rows + len(self.rows), targets + len(self.targets)
            for peer in (self.client, self.server):
                self.peers.remove(peer)
                peer.quit()
        self.kinds, self.missing, self.unghosted = made, sorted(missing), sorted(unghosted)
        print(f"joins: {joins}, servers: {servers}, rows: {rows}, classes: {targets},"
              f" not covered: {self.missing}, never ghosted: {self.unghosted}", flush=True)
        if RETAKE:
            for key, reason in sorted(uncarried.items()):
                print("EFPACK " + json.dumps([*key, reason]), flush=True)
            for key, (kind, detail) in sorted(current.items(), key=lambda item: str(item[0])):
                print("EFROW " + json.dumps([*key, kind, detail]), flush=True)
            for cls in self.missing:
                print("EFMISSING " + cls, flush=True)
            return
        # What this run found, as the tables below would hold it.
        for key, reason in sorted(uncarried.items()):
            print(f"    {key!r}: {reason!r},", flush=True)
        for key, (kind, detail) in sorted(current.items(), key=lambda item: str(item[0])):
            print(f"    {key!r}: {kind!r},  # {detail}", flush=True)
        for cls in sorted((set(self.missing) ^ set(UNCOVERED)) & (set(self.kinds) | set(self.missing))):
            report.append(f"class {cls}: " + ("no object of it could be made" if cls in self.missing
                                              else "covered now: take it from UNCOVERED"))
        for key in sorted((set(uncarried) | (set(NOT_IN_PACK) & classified)) - ORDER_DEPENDENT):
            if uncarried.get(key) != NOT_IN_PACK.get(key):
                report.append(f"{key}: the client's copy {uncarried.get(key, 'holds the plain value')},"
                              f" NOT_IN_PACK says {NOT_IN_PACK.get(key, 'carried')}")
        for key in sorted(current, key=str):
            if current[key][0] not in kinds(key):
                report.append(f"{key}: {current[key][0]} ({current[key][1]}), expected {EXPECTED.get(key, 'to pass')}")
        for key in sorted(EXPECTED, key=str):
            if key in compared and key not in current and not EXPECTED[key].endswith("?"):
                report.append(f"{key}: passes now: take it from EXPECTED")
        self.assertEqual(report, [], "\n" + "\n".join(report))

def chosen():
    """The classes a working run takes (names, comma-separated), or none for all."""
    return set(filter(None, os.environ.get("KAVREL_EVERY_FIELD_CLASSES", "").split(",")))


def kinds(key):
    """The kinds a row of EXPECTED may fail as: "a or b" where the builds fail apart."""
    return set(EXPECTED.get(key, "").rstrip("?").split(" or "))


def test_name(value):
    return "test_every_field_at_" + value.replace("-", "_minus_").strip("_")


# A test per value, so that the values' joins run side by side.
for _value in VALUES + INTEGER_VALUES:
    setattr(EveryFieldJoin, test_name(_value), lambda self, value=_value: self.check([value]))


def source(key):
    return "(" + ", ".join("None" if part is None else json.dumps(part) for part in key) + ")"


def retake(paths, jobs, values=VALUES):
    """Runs each value in a process of its own, `jobs` at once, each listing every failure row by row,
    and prints NOT_IN_PACK and EXPECTED as they would be now. A kind that failed in one build only
    ("?") stays so where this build fails alike or passes."""
    def run(value):
        began = time.time()
        done = subprocess.run([sys.executable, os.path.abspath(__file__), *paths, "--retake-value", value,
                               "--hang-wait", str(HANG_WAIT)], capture_output=True, text=True)
        return value, done.stdout + done.stderr, time.time() - began

    pack, rows, missing = {}, {}, set()
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for value, output, seconds in pool.map(run, values):
            lines = output.splitlines()
            print(f"# {value}: {seconds:.0f} s, " + next((line for line in lines if line.startswith("joins: ")),
                                                        "no summary:\n" + "\n".join(lines[-40:])), flush=True)
            for line in lines:
                word, _, rest = line.partition(" ")
                if word == "EFPACK":
                    cls, field, reason = json.loads(rest)
                    pack.setdefault((cls, field), set()).update(reason.split(" and "))
                elif word == "EFROW":
                    cls, field, found, kind, detail = json.loads(rest)
                    rows.setdefault((cls, field, found), (kind, detail))
                elif word == "EFMISSING":
                    missing.add(rest)
    # Rows of values not run this time stay as they were.
    for key, kind in EXPECTED.items():
        if key[2] in VALUES and key[2] not in values:
            rows.setdefault(key, (kind, "not taken again"))
    for key, kind in EXPECTED.items():
        if kind.endswith("?") and key[2] in values + [None, "plain"]:
            found = rows.get(key)
            if found is None or found[0] == kind[:-1]:
                rows[key] = (kind, found[1] if found else "fails in the other build")
    if missing != set(UNCOVERED):
        print(f"# classes not covered: {sorted(missing)}; UNCOVERED lists {sorted(UNCOVERED)}")
    print("NOT_IN_PACK = {")
    for key in sorted(pack):
        print(f"    {source(key)}: {json.dumps(' and '.join(sorted(pack[key])))},")
    print("}")
    order = {value: index for index, value in enumerate([None, "plain"] + VALUES + INTEGER_VALUES)}
    print("EXPECTED = {")
    for key in sorted(rows, key=lambda key: (key[0], key[1], order.get(key[2], len(order)), str(key[2]))):
        kind, detail = rows[key]
        print(f"    {source(key)}: {json.dumps(kind)},  # {detail}")
    print("}")


def main():
    global HANG_WAIT, RETAKE
    paths = [os.path.abspath(a) for a in sys.argv[1:4]]
    twoProcessTest.KAVREL, twoProcessTest.GAME_DIR, twoProcessTest.CONTENT_DIR = paths
    rest, jobs, value, whole, values = [], 1, None, False, None
    arguments = iter(sys.argv[4:])
    for argument in arguments:
        if argument == "--retake":
            whole = True
        elif argument == "--jobs":
            jobs = int(next(arguments))
        elif argument == "--hang-wait":
            HANG_WAIT = float(next(arguments))
        elif argument == "--values":
            values = next(arguments).split(",")
        elif argument == "--retake-value":
            value = next(arguments)
        else:
            rest.append(argument)
    if whole:
        retake(paths, jobs, values or VALUES)
        return
    if values:
        # One test over the values: each group is classified once for all of them.
        EveryFieldJoin.test_every_field_at_values = lambda self: self.check(values)
        rest = ["EveryFieldJoin.test_every_field_at_values"] + rest
    if value is not None:
        RETAKE = True
        rest = [f"EveryFieldJoin.{test_name(value)}"]
    rest = programSupport.shard_arguments(EveryFieldJoin, rest)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
