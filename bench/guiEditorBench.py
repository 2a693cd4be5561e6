#!/usr/bin/env python3
"""The GUI editing tools' figures, run by hand, in the program itself (640 x 480, offscreen):

- a 400-control GUI drawn with the GUI editor awake over it and 50 of the controls selected, against
  the same GUI drawn without the editor (time per frame, Canvas.repaint in a loop);
- inspecting a GUI profile with 60 fields (45 of its class, 15 dynamic) again against its first
  inspect (a new inspector builds every row); the class fields' rows are kept, the dynamic group
  makes its rows anew each time. The same for a profile with its class fields only.

Each figure is the median of ROUNDS rounds.

The dynamic fields' delete buttons draw built content: give the build folder of kavrel after the
demo's content is built (its content/common joins the program's folder, as scripts/run.sh does).

Usage: guiEditorBench.py <build folder> (e.g. build/release, after
       cmake --build build/release --target kavrel demoContent)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROUNDS = 5
FRAMES = 200
REINSPECTS = 50

SCRIPT = r"""
createCanvas("bench");
new GuiControlProfile(GuiDefaultProfile) { fontType = "DejaVu Sans"; fontSize = 14; modal = true; };
new GuiControlProfile(DeskProfile) { opaque = true; fillColor = "60 70 90 255"; modal = true; };
new GuiControlProfile(BoxProfile) { opaque = true; border = 1; fillColor = "220 160 60 255"; modal = true; };
new GuiControlProfile(EditProfile) { modal = true; canKeyFocus = true; };
new GuiControl(Desk) { profile = DeskProfile; extent = "640 480"; };
Desk.add(new GuiControl(Screen) { profile = DeskProfile; extent = "640 480"; });
for (%i = 0; %i < 400; %i++)
   Screen.add(new GuiControl() { profile = BoxProfile; position = (%i % 20) * 32 SPC mFloor(%i / 20) * 24;
                                 extent = "30 22"; });
Canvas.setContent(Desk);
Canvas.cursorOff();

function frameMs(%frames)
{
   Canvas.repaint();
   %start = getRealTime();
   for (%i = 0; %i < %frames; %i++)
      Canvas.repaint();
   return (getRealTime() - %start) / %frames;
}

// A profile: 45 fields of its class, in groups, and 15 of its own.
new GuiControlProfile(Plain);
new GuiControlProfile(Thing);
for (%i = 0; %i < 15; %i++)
   Thing.setFieldValue("field" @ %i, "value " @ %i);

function inspectMs(%target, %again)
{
   %inspector = new GuiInspector() { position = "0 0"; extent = "300 24"; };
   Desk.add(%inspector);
   %start = getRealTime();
   %inspector.inspect(%target);
   %first = getRealTime() - %start;
   %start = getRealTime();
   for (%i = 0; %i < %again; %i++)
      %inspector.inspect(%target);
   %reinspect = (getRealTime() - %start) / %again;
   %inspector.delete();
   return %first SPC %reinspect;
}

new GuiEditCtrl(Editor) { profile = EditProfile; position = "0 0"; extent = "640 480"; };
for (%round = 0; %round < @ROUNDS@; %round++)
{
   echo("plain " @ frameMs(@FRAMES@));
   Desk.add(Editor);
   Editor.setRoot(Screen);
   for (%i = 0; %i < 50; %i++)
      Editor.addSelection(Screen.getObject(%i * 8));
   echo("editor " @ frameMs(@FRAMES@));
   Editor.clearSelection();
   Desk.remove(Editor);
   echo("inspect " @ inspectMs(Thing, @REINSPECTS@));
   echo("plainInspect " @ inspectMs(Plain, @REINSPECTS@));
}
quit();
"""


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def main():
    build = os.path.abspath(sys.argv[1])
    kavrel = os.path.join(build, "kavrel")
    common = os.path.join(build, "content", "common")
    if not os.path.isdir(common):
        sys.exit("no built content in %s: build the demoContent target first" % build)
    with tempfile.TemporaryDirectory() as cwd:
        shutil.copytree(common, os.path.join(cwd, "common"))
        with open(os.path.join(cwd, "bench.cs"), "w") as f:
            f.write(SCRIPT.replace("@ROUNDS@", str(ROUNDS)).replace("@FRAMES@", str(FRAMES))
                    .replace("@REINSPECTS@", str(REINSPECTS)))
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", KAVREL_ALLOW_INSTANCES="1", ALSOFT_DRIVERS="null")
        env.pop("DISPLAY", None)
        out = subprocess.run([kavrel, "bench.cs"], cwd=cwd, capture_output=True, text=True, env=env,
                             timeout=1200).stdout
    plain = [float(v) for v in re.findall(r"^plain (\S+)$", out, re.M)]
    editor = [float(v) for v in re.findall(r"^editor (\S+)$", out, re.M)]
    inspects = re.findall(r"^inspect (\S+) (\S+)$", out, re.M)
    plain_inspects = re.findall(r"^plainInspect (\S+) (\S+)$", out, re.M)
    if len(plain) != ROUNDS or len(editor) != ROUNDS or len(inspects) != ROUNDS or len(plain_inspects) != ROUNDS:
        sys.exit("the program did not finish its rounds:\n" + out)
    plain_ms = median(plain)
    editor_ms = median(editor)
    first_ms = median([float(first) for first, _ in inspects])
    again_ms = median([float(again) for _, again in inspects])
    print("400 controls: %.3f ms a frame; editor awake, 50 selected: %.3f ms (%.2fx)"
          % (plain_ms, editor_ms, editor_ms / plain_ms))
    print("60 fields: first inspect %.3f ms; again %.3f ms (%.3fx)"
          % (first_ms, again_ms, again_ms / first_ms if first_ms else float("nan")))
    # getRealTime counts whole milliseconds: a first inspect under 1 ms reads 0 or 1.
    plain_first = median([float(first) for first, _ in plain_inspects])
    plain_again = median([float(again) for _, again in plain_inspects])
    print("45 class fields only: first inspect %.3f ms; again %.3f ms" % (plain_first, plain_again))


if __name__ == "__main__":
    main()
