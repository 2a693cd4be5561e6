#!/usr/bin/env python3
"""Bodies dropped onto the valley's house and onto the windmill (a static shape) on a dedicated server
come to rest on a surface, never inside one: the valley's parked car, a crate of the mission's rigid
body and a player of the mission's figure, each let go at rest 300 m and 30 m above the roof's middle
and above the windmill. Once a body is still, a ray from far above it down to just over its box and
one from there down to its middle meet nothing (no surface above it, none through its upper half), and a ray down from its middle or from under a
corner of its box meets a surface within a metre under the box (it lies on something).

Usage: dropOntoHouseTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ai"))
import botDemoTest  # noqa: E402  (its Server: a dedicated valley server typed to through its console)
import programSupport  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None

# The solid world a body may lie on.
SOLID = "($TypeMasks::InteriorObjectType | $TypeMasks::TerrainObjectType | $TypeMasks::StaticShapeObjectType)"
# Script helpers: a body of a kind let go at rest at a place; whether it is still; and what the two
# rays say of where it lies: "<first hit over its middle> <gap under its box> <box>".
HELPERS = r"""
function dropBody(%kind, %at)
{
   if (%kind $= "car")
      %b = ParkedCar.getId();
   else if (%kind $= "crate")
      %b = new RigidShape() { dataBlock = DemoCrateBody; };
   else
      %b = new Player() { dataBlock = DemoPlayer; };
   if (%kind !$= "car")
      MissionGroup.add(%b);
   %b.setTransform(%at SPC "0 0 1 0");
   %b.setVelocity("0 0 0");
   return %b;
}
function stillness(%b) { return VectorLen(%b.getVelocity()); }
// Says "rested <body>" once its speed has stayed under 0.05 m/s for 20 ticks and a second.
function watchRest(%b, %still, %since)
{
   if (stillness(%b) < 0.05)
   {
      if (%still == 0)
         %since = getSimTime();
      %still++;
   }
   else
      %still = 0;
   if (%still >= 20 && getSimTime() - %since >= 1000)
      echo("rested" SPC %b);
   else
      schedule(32, 0, watchRest, %b, %still, %since);
}
function lies(%b)
{
   %box = %b.getWorldBox();
   %cx = (getWord(%box, 0) + getWord(%box, 3)) / 2;
   %cy = (getWord(%box, 1) + getWord(%box, 4)) / 2;
   %cz = (getWord(%box, 2) + getWord(%box, 5)) / 2;
   %over = containerRayCast(%cx SPC %cy SPC getWord(%box, 5) + 0.05, %cx SPC %cy SPC %cz, MASK, %b);
   // A ray from inside a closed hull meets none of its faces: from far above, the body must be the
   // first thing met.
   %above = containerRayCast(%cx SPC %cy SPC getWord(%box, 5) + 100, %cx SPC %cy SPC getWord(%box, 5) + 0.05,
                             MASK, %b);
   // Under its middle and under its box's corners: a body may lie on an edge or an arm, its lowest
   // corner hanging past it, so the ray that meets a surface nearest its lowest corner counts.
   %gap = "none";
   for (%i = 0; %i < 5; %i++)
   {
      %x = %i == 0 ? %cx : (%i & 1 ? getWord(%box, 0) + 0.05 : getWord(%box, 3) - 0.05);
      %y = %i == 0 ? %cy : (%i & 2 ? getWord(%box, 1) + 0.05 : getWord(%box, 4) - 0.05);
      %under = containerRayCast(%x SPC %y SPC %cz, %x SPC %y SPC getWord(%box, 2) - 50, MASK, %b);
      if (%under !$= "0" && (%gap $= "none" || mAbs(getWord(%box, 2) - getWord(%under, 3)) < mAbs(%gap)))
         %gap = getWord(%box, 2) - getWord(%under, 3);
   }
   return (%over $= "0" && %above $= "0" ? "clear" : "inside") SPC %gap SPC %box;
}
// The server's clock eight times the real one: the bodies fall and settle tick by tick alike, in an
// eighth of the wait.
$timeScale = 8;
echo("drop helpers in");
""".replace("MASK", SOLID)


class DropOntoHouse(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.folder = os.path.join(cls.dir.name, "game")
        programSupport.copy_game(GAME_DIR, cls.folder, CONTENT_DIR)
        shutil.copytree(CONTENT_DIR, os.path.join(cls.folder, "content"))
        with open(os.path.join(cls.folder, "drop.cs"), "w") as f:
            f.write(HELPERS)
        botDemoTest.KAVREL = KAVREL
        cls.server = botDemoTest.Server(cls.folder)
        cls.server.wait_for(r"Dedicated server ready\.")
        cls.server.type('exec("drop.cs");')
        cls.server.wait_for(r"drop helpers in")
        cls.parked = cls.server.ask("ParkedCar.getTransform()", "PARKED")

    @classmethod
    def tearDownClass(cls):
        cls.server.quit()
        cls.dir.cleanup()

    def target(self, name):
        """The point over the middle of the house's roof or of the windmill's top."""
        server = self.server
        if name == "house":
            corner = [float(v) for v in server.ask("DemoBuilding.getPosition()", "CORNER").split()]
            top = float(server.ask("getWord(DemoBuilding.getWorldBox(), 5)", "TOP"))
            return corner[0] + 8.5, corner[1] + 8.5, top
        box = [float(v) for v in server.ask("Windmill.getWorldBox()", "MILL").split()]
        return (box[0] + box[3]) / 2, (box[1] + box[4]) / 2, box[5]

    def drop(self, kind, onto, height):
        server = self.server
        x, y, top = self.target(onto)
        body = server.ask('dropBody("%s", "%g %g %g")' % (kind, x, y, top + height), "BODY")
        self.assertTrue(body.strip().isdigit(), body)
        # Still: a body at rest, or one whose speed stays under 0.05 m/s while the server runs on.
        mark = server.mark()
        server.type("watchRest(%s, 0, 0);" % body)
        try:
            server.wait_for(r"^rested %s$" % body.strip(), after=mark)
        except AssertionError:
            self.fail("%s from %g m onto the %s never came to rest" % (kind, height, onto))
        where = server.ask("lies(%s)" % body, "LIES").split()
        # The next body falls onto the roof, not onto this one.
        if kind != "car":
            server.type("%s.delete();" % body)
        else:
            server.type('%s.setTransform("%s");' % (body, self.parked))
        return where

    def rests_on_a_surface(self, cases):
        for onto, kind in cases:
            for height in (300, 30):
                with self.subTest(kind=kind, onto=onto, height=height):
                    where = self.drop(kind, onto, height)
                    self.assertEqual(where[0], "clear", "a surface over it or through its upper half: %s" % where)
                    self.assertNotEqual(where[1], "none", "nothing under it: %s" % where)
                    self.assertLess(abs(float(where[1])), 1.0, "not lying on what is under it: %s" % where)

    def test_each_body_rests_on_a_surface_never_inside_one(self):
        self.rests_on_a_surface([(onto, kind) for onto in ("house", "windmill") for kind in ("car", "crate", "player")])


def main():
    global KAVREL, GAME_DIR, CONTENT_DIR
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)


if __name__ == "__main__":
    main()
