#!/usr/bin/env python3
"""The mission editor, the shape viewer and the frame-time chart as a player meets them, in one run of
the demo at 800 x 600 driven by key and mouse events: F11, a click selects the windmill and a drag
moves it; CTRL Z takes the move back, CTRL Y and the Editor menu's Redo repeat it, and the inspector
shows the windmill's position after each. The editor's view is not strewn with red marks (the icons
of the shape replicator's locked rocks, the windmill sound's cloud), and no field name in the
inspector is cut. The shape viewer's sequence list stays
clear of its sliders; showGraph() draws its curve within two seconds.

Usage: editorPlayTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
SIZE = (800, 600)
KEY_F11, KEY_Y, KEY_Z, CTRL = 97, 57, 58, 4
# The Editor menu's title and its Redo item, in the menu bar's font (see EditorMenuBar::build).
EDITOR_MENU, REDO_ITEM = (124, 8), (136, 43)
CENTRE = (SIZE[0] // 2, SIZE[1] // 2)
# The world editor's icon of locked objects (content/common/editor/LockedHandle).
LOCKED_RED = (220, 40, 40)

# The position the inspector shows (the first row of its Transform group), or "none"; the inspector's
# rows with their dividers on the screen (browse rows place their text box 2 left of the divider, check
# boxes 5 right of it, the others 1 right of it); a control's rectangle on the screen, and the part of it that shows (cut by
# the controls it lies in).
HELPERS = r"""
function inspectorPosition()
{
   for (%g = 0; %g < EditorInspector.getCount(); %g++)
      if (EditorInspector.getObject(%g).caption $= "Transform")
         return EditorInspector.getObject(%g).getObject(0).getObject(0).getObject(0).getValue();
   return "none";
}
function echoInspectorRows()
{
   for (%g = 0; %g < EditorInspector.getCount(); %g++)
   {
      %stack = EditorInspector.getObject(%g).getObject(0);
      for (%r = 0; %r < %stack.getCount(); %r++)
      {
         %row = %stack.getObject(%r);
         %class = %row.getClassName();
         if (%class $= "GuiInspectorDynamicField")
            continue;
         %x = getWord(%row.getObject(0).getPosition(), 0);
         if (%class $= "GuiInspectorTypeFileName" || strstr(%class, "GuiInspectorTypeColor") == 0)
            %divider = %x + 1;
         else if (%class $= "GuiInspectorTypeCheckBox")
            %divider = %x - 5;
         else
            %divider = %x - 1;
         echo("inspector row " @ %row.getGlobalPosition() SPC %row.getExtent() SPC %divider);
      }
   }
}
function screenRect(%control)
{
   return %control.getGlobalPosition() SPC %control.getExtent();
}
function shownRect(%control)
{
   %rect = screenRect(%control);
   for (%up = %control.getParent(); isObject(%up) && %up != ShowToolDlg.getId(); %up = %up.getParent())
   {
      %outer = screenRect(%up);
      %x0 = getWord(%rect, 0) > getWord(%outer, 0) ? getWord(%rect, 0) : getWord(%outer, 0);
      %y0 = getWord(%rect, 1) > getWord(%outer, 1) ? getWord(%rect, 1) : getWord(%outer, 1);
      %x1 = getWord(%rect, 0) + getWord(%rect, 2);
      %y1 = getWord(%rect, 1) + getWord(%rect, 3);
      %ox1 = getWord(%outer, 0) + getWord(%outer, 2);
      %oy1 = getWord(%outer, 1) + getWord(%outer, 3);
      %x1 = %x1 < %ox1 ? %x1 : %ox1;
      %y1 = %y1 < %oy1 ? %y1 : %oy1;
      %rect = %x0 SPC %y0 SPC (%x1 - %x0) SPC (%y1 - %y0);
   }
   return %rect;
}
"""


def mouse_to(x, y):
    return struct.pack("<HHiiBxxx", 1, 16, x, y, 0)


def ctrl_key(code):
    return [struct.pack("<HHIfHHHHBBxx", 0, 24, 0, 1.0 if down else 0.0, demoFlight.KEYBOARD, demoFlight.OBJ_KEY, 0,
                        code, demoFlight.MAKE if down else demoFlight.BREAK, CTRL) for down in (True, False)]


def lines(out, prefix):
    return [line[len(prefix):] for line in out.splitlines() if line.startswith(prefix)]


def numbers(text):
    return [float(w) for w in text.split()]


def distance(a, b):
    return sum((x - y) ** 2 for x, y in zip(a, b)) ** 0.5


def pixel(image, x, y):
    _, _, rows = image
    return tuple(rows[y][x * 3:x * 3 + 3])


class EditorPlay(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        f = demoFlight.Flight()
        f.console("skirmishBotsFight(false);")
        f.arrive()
        # The observer camera 30 m south of the windmill and 40 m up, looking down at it.
        f.observe()
        f.wait(2)
        f.console('exec("editorPlay.cs");')
        f.console('LocalClientConnection.getControlObject().setTransform(VectorAdd(Windmill.getPosition(), '
                  '"0 -30 40") SPC "1 0 0 0.8");')
        f.wait(5)
        f.events += [demoFlight.key(KEY_F11, True), demoFlight.key(KEY_F11, False)]
        f.wait(3)
        f.console('echo("start " @ Windmill.getPosition());')
        # A click selects; a drag then moves the windmill sideways over the ground.
        f.events.append(mouse_to(*CENTRE))
        f.wait(1)
        f.events.append(demoFlight.click(True))
        f.wait(1)
        f.events.append(demoFlight.click(False))
        f.wait(2)
        f.console('echo("selected " @ EWorldEditor.getSelectionSize() SPC '
                  '(EWorldEditor.getSelectedObject(0) == Windmill.getId()));')
        f.events.append(demoFlight.click(True))
        f.wait(1)
        for step in range(1, 7):
            f.events.append(mouse_to(CENTRE[0] + 15 * step, CENTRE[1]))
            f.wait(1)
        f.events.append(demoFlight.click(False))
        f.wait(2)
        report = 'echo("%s " @ Windmill.getPosition() @ " | " @ inspectorPosition());'
        f.console(report % "after move")
        f.events += ctrl_key(KEY_Z)
        f.wait(2)
        f.console(report % "after undo")
        f.events += ctrl_key(KEY_Y)
        f.wait(2)
        f.console(report % "after ctrl y")
        f.events += ctrl_key(KEY_Z)
        f.wait(2)
        f.console(report % "after second undo")
        for at in (EDITOR_MENU, REDO_ITEM):
            f.events.append(mouse_to(*at))
            f.wait(1)
            f.events.append(demoFlight.click(True))
            f.wait(1)
            f.events.append(demoFlight.click(False))
            f.wait(2)
        f.console(report % "after menu redo")
        # The view and the inspector with the windmill in it, the mouse out of the way.
        f.events.append(mouse_to(10, SIZE[1] - 10))
        f.wait(3)
        f.console('screenShot("screenshots/editor.png", "PNG");')
        f.console("echoInspectorRows();")
        # High over the valley, looking north over the slopes and their rocks.
        f.console('LocalClientConnection.getControlObject().setTransform(VectorAdd(SlopeRocks.getPosition(), '
                  '"0 -150 150") SPC "1 0 0 0.5");')
        f.wait(5)
        f.console('screenShot("screenshots/overview.png", "PNG");')
        f.events += [demoFlight.key(KEY_F11, True), demoFlight.key(KEY_F11, False)]
        f.wait(2)

        # The README's shape viewer on the player, whose sequences are many.
        f.console('openShapeViewer("content/shapes/player.dts");')
        f.wait(5)
        f.console('echo("sequences " @ sequenceList.rowCount());')
        f.console('echo("shown sequenceList " @ shownRect(sequenceList));')
        for slider in ("threadPosition", "transitionPosition", "showDetailSlider"):
            f.console('echo("shown %s " @ shownRect(%s));' % (slider, slider))
        f.console("closeShapeViewer();")
        f.wait(2)

        # Two seconds of the chart.
        f.console("showGraph();")
        f.wait(20)
        f.console('screenShot("screenshots/graph.png", "PNG");')
        f.console('echo("graph " @ screenRect(FrameGraph));')
        f.wait(2)
        f.console("quit();")
        f.wait(5)
        result, cwd, cls.holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, f.data(), size=SIZE,
                                                    keep=os.environ.get("KAVREL_KEEP_EDITOR_PLAY"),
                                                    files={"editorPlay.cs": HELPERS})
        cls.code = result.returncode
        cls.out = result.stdout + result.stderr
        cls.cwd = cwd

    @classmethod
    def tearDownClass(cls):
        if cls.holder:
            cls.holder.cleanup()

    def picture(self, name):
        return demoFlight.read_png(os.path.join(self.cwd, "screenshots", name))

    def test_program_ran(self):
        self.assertEqual(self.code, 0, self.out)

    def test_redo_repeats_an_undone_move_and_the_inspector_follows(self):
        out = self.out
        self.assertEqual(lines(out, "selected "), ["1 1"], out)
        start = numbers(lines(out, "start ")[0])
        steps = {}
        for label in ("after move", "after undo", "after ctrl y", "after second undo", "after menu redo"):
            found = lines(out, label + " ")
            self.assertEqual(len(found), 1, out)
            where, shown = found[0].split(" | ")
            steps[label] = numbers(where)
            # The inspector shows where the windmill is after every step.
            self.assertNotEqual(shown, "none", label + "\n" + out)
            self.assertLess(distance(numbers(shown), steps[label]), 0.01, label)
        moved = steps["after move"]
        self.assertGreater(distance(moved, start), 2.0, out)
        for label in ("after undo", "after second undo"):
            self.assertLess(distance(steps[label], start), 0.01, label)
        for label in ("after ctrl y", "after menu redo"):
            self.assertLess(distance(steps[label], moved), 0.01, label)

    def test_editor_view_is_not_strewn_with_red_marks(self):
        # The icon of a locked object is a 12 x 12 red disc (the shape replicator's rocks are locked);
        # a sound emitter's cloud of where it is heard is 6 x 6 squares of pure red dimmed with
        # distance. Counted are pixels amid a 3 x 3 block of such red, which the one-pixel lines
        # (the path graph's links, the mission area's walls) never make.
        def icon_red(p):
            return all(abs(c - l) <= 24 for c, l in zip(p, LOCKED_RED))

        def dimmed_red(p):
            return 40 <= p[0] <= 230 and p[1] <= 30 and p[2] <= 30

        for name in ("editor.png", "overview.png"):
            width, height, rows = image = self.picture(name)
            for kind, limit in ((icon_red, 10), (dimmed_red, 50)):
                marked = [[kind(pixel(image, x, y)) for x in range(width)] for y in range(height)]
                blocks = sum(1 for y in range(1, height - 1) for x in range(1, width - 1)
                             if all(marked[y + j][x + i] for j in (-1, 0, 1) for i in (-1, 0, 1)))
                self.assertLess(blocks, limit, "%s %s" % (name, kind.__name__))

    def test_inspector_captions_are_whole(self):
        # The caption is drawn from 6 pixels in and clipped at the divider: a cut name inks the
        # columns just left of the caption box's right edge.
        image = self.picture("editor.png")
        rows = [[int(v) for v in line.split()] for line in lines(self.out, "inspector row ")]
        self.assertGreater(len(rows), 10, self.out)
        cut = []
        for x, y, w, h, divider in rows:
            if y + h > SIZE[1]:
                continue
            for column in range(x + divider - 4, x + divider - 1):
                if any(min(pixel(image, column, row)) < 170 for row in range(y + 2, y + h - 2)):
                    cut.append((x, y, divider))
                    break
        self.assertEqual(cut, [])

    def test_shape_viewer_list_stays_clear_of_the_sliders(self):
        self.assertGreater(int(lines(self.out, "sequences ")[0]), 12, self.out)
        x, y, w, h = numbers(lines(self.out, "shown sequenceList ")[0])
        for slider in ("threadPosition", "transitionPosition", "showDetailSlider"):
            sx, sy, sw, sh = numbers(lines(self.out, "shown %s " % slider)[0])
            overlaps = x < sx + sw and sx < x + w and y < sy + sh and sy < y + h
            self.assertFalse(overlaps, slider)

    def test_graph_shows_a_curve_within_two_seconds(self):
        image = self.picture("graph.png")
        x, y, w, h = (int(v) for v in numbers(lines(self.out, "graph ")[0]))
        coloured = sum(1 for j in range(y, y + h) for i in range(x, x + w)
                       if max(pixel(image, i, j)) - min(pixel(image, i, j)) > 100)
        self.assertGreater(coloured, 100)


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1])
