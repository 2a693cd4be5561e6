#!/usr/bin/env python3
"""Every numeric field of every class the server ghosts and of every datablock class, set on a running
server to a far, endless, no-number, tiny or plain value, reaches a client that joins after: the client
stays joined and its copy holds what the server holds.

The classes and their fields come from the engine itself (its class listing and each object's fields),
so that a class added later is tested without a change here. A class with no object in the valley gets
one made for it. Fields whose plain value does not reach the client are those its pack does not carry;
they are listed below, as are today's failures, each of which the test checks still fails.

Usage: everyFieldJoinTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
                             [--shard K/N] [unittest arguments]
"""
import math
import os
import re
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
    "Camera": "ghosted only to the client it is the control object of, or while the editor is on",
    "PathCamera": "ghosted only to the client it is the control object of, or while the editor is on",
    "Trigger": "ghosted only while the editor is on",
    "Marker": "ghosted only while the editor is on",
    "SceneObject": "the base of the world's objects, never ghosted itself",
    "Projectile": "lives a moment: the valley's shot is gone before a client joins",
    "Splash": "lives a moment, made where a shot meets water",
    "fxShapeReplicatedStatic": "made by a shape replicator on each side, never ghosted",
    "DecalData": "a decal's datablock with its defaults has no texture and is not made",
    "TSShapeConstructor": "needs a shape file to be made",
    "TSStatic": "needs a shape file to be made",
    "InteriorMap": "needs a map file to be made",
    "PathedInterior": "needs an interior file and a path to be made",
}

# Fields a ghost's pack or a datablock's does not carry: the client's copy keeps its own value
# however the server's changes. (class, field)
NOT_IN_PACK = {
}

# Today's failures: (class, field, value) -> "dropped" (the client does not stay joined), "hung" (the
# join does not end) or "differs" (the client's copy holds another value). Each is checked to fail
# still; one that passes is to be taken out.
EXPECTED = {
}

# Typed to both programs: every object of a group and its groups, as "EFOBJ id class" lines; the
# members of the objects listed in $efIds as each one's dump behind "EFDUMP id"; the ghost index on
# the first client of each id in $efIds ("EFG" and the indices); and on the client, the object of
# each ghost index in $efG ("EFR" and the ids).
SCRIPTS = [
    'function efList(%g) { for (%i = 0; %i < %g.getCount(); %i++) { %o = %g.getObject(%i);'
    ' echo("EFOBJ " @ %o.getId() SPC %o.getClassName()); if (%o.isMemberOfClass("SimGroup")) efList(%o); } }',
    'function efDump(%tag) { for (%i = 0; %i < getWordCount($efIds); %i++) { %o = getWord($efIds, %i);'
    ' echo("EFDUMP " @ %o); if (isObject(%o)) %o.dump(); } echo("EFDONE " @ %tag); }',
    'function efGids(%tag) { %c = ClientGroup.getObject(0); %r = ""; for (%i = 0; %i < getWordCount($efIds); %i++)'
    ' %r = %r SPC (isObject(getWord($efIds, %i)) ? %c.getGhostID(getWord($efIds, %i)) : -1);'
    ' echo("EFG " @ %tag @ %r); }',
    'function efResolve(%tag) { %r = ""; for (%i = 0; %i < getWordCount($efG); %i++) %r = %r SPC'
    ' (getWord($efG, %i) < 0 ? 0 : ServerConnection.resolveGhostID(getWord($efG, %i))); echo("EFR " @ %tag @ %r); }',
]

# The lines a client prints when its connection ends.
ENDED = (r"^(The server ended the connection|The connection failed|The server stopped answering"
         r"|The server did not answer|Cannot join)")
CLASSES_PER_JOIN = 12
HANG_WAIT = 30  # seconds
LINE = 480  # what one typed line holds, with room to spare (the console takes 511 characters)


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


def classes_of(peer):
    """The engine's classes from its listing: name -> (parent, {field: type script name})."""
    after = peer.mark()
    peer.type('dumpConsoleClasses(); echo("EFCLASSES " @ "listed");')
    peer.wait_for(r"^EFCLASSES listed$", after=after)
    classes, current = {}, None
    for line in peer.snapshot()[after:]:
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


def dumps(peer, ids, tag):
    """Each object's member fields, "name" or "name[i]" -> text, by id (None where it is gone)."""
    set_global(peer, "efIds", ids)
    after = peer.mark()
    peer.type(f'efDump("{tag}");')
    peer.wait_for(rf"^EFDONE {tag}$", after=after)
    result, current, inside = {}, None, False
    for line in peer.snapshot()[after:]:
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
        found = inside and re.match(r'^  (\w+(?:\[\d+\])?) = "(.*)"$', line)
        if found:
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

    def __init__(self, target, element, original, integer):
        self.target, self.element, self.original, self.integer = target, element, original, integer
        self.field = element.split("[")[0]

    def statement(self, value):
        """Sets the row to the value in each of its numbers; "plain" halves each (an integer's less
        one), 0 becoming 1."""
        if value == "plain":
            words = NUMBER.sub(self.plain, self.original)
        else:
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
        return (self.target.cls, self.field, value)


class Target:
    def __init__(self, oid, cls, ghost):
        self.id, self.cls, self.ghost = oid, cls, ghost


class EveryFieldJoin(valuesJoin.ValuesJoin):
    def prepare(self):
        """The server on the valley, its classes, one object of each ghosted and datablock class (made
        where the valley has none) and their numeric fields; the client, not yet joined."""
        self.servers = 0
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
        self.server.wait_for(r"^EFIDS listed$", after=after)
        net = {found.group(1) for found in (re.match(r"^\d+\| (\w+)$", line) for line in self.server.snapshot()[after:])
               if found}
        every = {c for c in net if kind(c)}
        self.kinds = {c: kind(c) for c in sorted(every) if c not in UNCOVERED}
        first = self.make_objects()
        self.targets = [Target(first[c], c, self.kinds[c] == "ghost") for c in sorted(self.kinds) if c in first]
        self.missing = sorted(c for c in every if c not in first or c in UNCOVERED)
        originals = self.keep_in_scope()
        self.rows = []
        for target in self.targets:
            types = field_types(self.classes, target.cls)
            for element, value in sorted((originals.get(target.id) or {}).items()):
                kind = types.get(element.split("[")[0], "")
                if numeric(kind, self.classes):
                    self.rows.append(Row(target, element, value, kind in INTEGER_TYPES))
        self.client = self.start("client", [], video="offscreen")
        self.client.type("$pref::timeManagerProcessInterval = 100;")
        for script in SCRIPTS:
            self.client.type(script)
        self.joins = 0
        self.ended_clients = []

    def start_world(self):
        with open(os.path.join(twoProcessTest.GAME_DIR, "missions", "valley.mis")) as f:
            text = f.read()
        self.servers += 1
        self.server, self.port = self.start_server(f"everyField{self.servers}", text)
        # The turret's shots come and go: held, so that the shot in the valley is the one tested.
        self.server.type("cancel($Mission::turretTimer);")
        for script in SCRIPTS:
            self.server.type(script)

    def make_objects(self):
        """The first object of each class, made for the classes the valley lacks: a datablock with
        its defaults, an object with the datablock of its class's name and "Data" (or its parent's)."""
        first = {}
        for oid, cls in self.list_objects():
            first.setdefault(cls, oid)
        for cls in sorted(c for c, k in self.kinds.items() if k == "datablock" and c not in first):
            self.server.type(f"datablock {cls}(EveryField{cls}) {{ everyField = 1; }};")
        for cls in sorted(c for c, k in self.kinds.items() if k == "ghost" and c not in first):
            data = next((d + "Data" for d in ancestry(self.classes, cls) if d + "Data" in self.kinds), None)
            block = f"dataBlock = EveryField{data};" if data else ""
            if data and data in first:
                block = f"dataBlock = {first[data]};"
            self.server.type(f'$efNew = new {cls}() {{ {block} position = "0 0 250"; }};'
                             f' if (isObject($efNew)) MissionCleanup.add($efNew);')
        first = {}
        for oid, cls in self.list_objects():
            first.setdefault(cls, oid)
        return first

    def keep_in_scope(self):
        """Every ghost of the targets is sent to every client; the targets' fields as the server
        holds them."""
        type_statements(self.server, [f"{t.id}.setScopeAlways();" for t in self.targets if t.ghost])
        return dumps(self.server, [t.id for t in self.targets], "originals")

    def restart_server(self):
        """A server that stopped answering is ended and the valley served again, its objects made
        again as before."""
        self.peers.remove(self.server)
        self.server.proc.kill()
        self.server.quit()
        self.start_world()
        first = self.make_objects()
        for target in self.targets:
            target.id = first.get(target.cls, "0")
        self.keep_in_scope()

    def answers(self, tag):
        try:
            self.server.ask("1", f"alive{tag}")
            return True
        except AssertionError:
            return False

    def list_objects(self):
        after = self.server.mark()
        self.server.type('efList(RootGroup); efList(DataBlockGroup); echo("EFOBJ " @ "done");')
        self.server.wait_for(r"^EFOBJ done$", after=after)
        objects = []
        for line in self.server.snapshot()[after:]:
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
        outcome, held, self.reason = "server hung", {}, ""
        self.server.wait = self.client.wait = wait or twoProcessTest.WAIT
        try:
            if value is not None:
                type_statements(self.server, [row.statement(value) for row in rows])
            targets = list({id(row.target): row.target for row in rows}.values())
            before = dumps(self.server, [t.id for t in targets], tag + "s")
            after = self.client.mark()
            self.client.type(f'connectToServer("IP:127.0.0.1:{self.port}");')
            outcome = "hung"
            found = self.client.wait_for(rf"^Control object set\.$|{ENDED}", after=after)
            outcome = "joined" if found.group(0).startswith("Control") else "dropped"
            if outcome == "joined":
                outcome, held = self.read(targets, before, tag, after)
            if outcome == "dropped":
                self.reason = self.client.wait_for(ENDED + ".*", after=after).group(0)
        except AssertionError:
            if outcome == "hung" and self.client.proc.poll() is not None:
                outcome = "dropped"
        if outcome != "server hung" and not self.answers(tag):
            outcome, held = "server hung", {}
        self.server.wait = self.client.wait = twoProcessTest.WAIT
        if self.client.proc.poll() is None and outcome not in ("hung", "server hung"):
            self.client.type("disconnectFromServer();")
        if outcome in ("hung", "server hung") or self.client.proc.poll() is not None:
            self.restart_client()
        if outcome != "joined":
            # What the values did to the server's objects may outlast them (a speed, a state):
            # the next join starts on a fresh server.
            self.restart_server()
            print(f"join {tag} at {value}: {outcome} with {len(rows)} fields of"
                  f" {' '.join(sorted({row.target.cls for row in rows}))}", flush=True)
            return outcome, {}
        self.server.poll("ClientGroup.getCount()", f"left{tag}", "0")
        if value is not None:
            type_statements(self.server, [row.restore() for row in rows])
        return outcome, {row: held.get((row.target.id, row.element)) for row in rows} if held else {}

    def read(self, targets, before, tag, after):
        ghosts = [t for t in targets if t.ghost]
        ids = {t.id: t.id for t in targets if not t.ghost}
        if ghosts:
            set_global(self.server, "efIds", [t.id for t in ghosts])
            deadline = time.time() + twoProcessTest.WAIT
            while True:
                answer = self.server.ask(f'efGids("{tag}")', "EFG").split()[1:]
                if all(int(g) >= 0 for g in answer) or time.time() > deadline:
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
        found = self.client.wait_for(rf"^Chat: still {tag}$|{ENDED}", after=after)
        if not found.group(0).startswith("Chat"):
            return "dropped", {}
        copies = dumps(self.client, list(ids.values()), tag + "c")
        now = dumps(self.server, [t.id for t in targets], tag + "t")
        held = {}
        for target in targets:
            copy = copies.get(ids.get(target.id)) if target.id in ids else None
            for element, text in (before.get(target.id) or {}).items():
                later = (now.get(target.id) or {}).get(element)
                # A field the server's own play moves between the reads is not compared.
                if later != text:
                    continue
                held[(target.id, element)] = (text, None if copy is None else copy.get(element))
        if re.search(ENDED, "\n".join(self.client.snapshot()[after:]), re.MULTILINE):
            return "dropped", {}
        return "joined", held

    def failures(self, rows, value, found):
        """Joins with the rows at the value; where the client does not stay joined, halves them until
        each row that ends the join alone is found. Adds (key, kind, detail) to `found`; the rows
        compared."""
        outcome, held = self.join(rows, value)
        if outcome == "joined":
            return [(row, held[row]) for row in rows if held.get(row)]
        if len(rows) == 1 or value is None:
            found.append((rows[0].key(value), outcome, self.reason))
            return []
        half = len(rows) // 2
        compared = self.failures(rows[:half], value, found) + self.failures(rows[half:], value, found)
        return compared

    @staticmethod
    def groups(rows):
        """The rows in groups of the fields of a few objects each: joined together, and where a group
        does not join, halved."""
        targets = list({id(row.target): row.target for row in rows}.values())
        for first in range(0, len(targets), CLASSES_PER_JOIN):
            some = {id(t) for t in targets[first:first + CLASSES_PER_JOIN]}
            yield [row for row in rows if id(row.target) in some]

    def classify(self):
        """Joins with the valley's own values, then with plain values near them: the rows whose copy
        holds the server's plain value are compared; of the others, those whose copy did not move with
        the server's are not in the pack, the rest are sent quantised or bounded. Returns the rows
        compared, {(class, field): reason} for the others, and what failed on the way."""
        found = []
        base = dict(self.failures(self.rows, None, found))
        plain = {}
        for group in self.groups(self.rows):
            plain.update(self.failures(group, "plain", found))
        carried, others = set(), {}
        for row, (server, client) in plain.items():
            if client is not None and same(server, client):
                carried.add(row)
                continue
            before = base.get(row)
            moved = before is None or before[1] is None or client is None or not same(before[1], client)
            others.setdefault((row.target.cls, row.field), set()).add("quantised or bounded" if moved else "not in the pack")
        uncarried = {key: " and ".join(sorted(reasons)) for key, reasons in others.items()}
        return carried, uncarried, found

    def check(self, values):
        self.prepare()
        report = list(self.problems)
        carried, uncarried, found = self.classify()
        current = {}
        for key, kind, _ in found:
            current.setdefault(key, (kind, "with the valley's own or plain values"))
        for value in values:
            drops = [row for row in self.rows if EXPECTED.get(row.key(value)) in ("dropped", "hung", "server hung")]
            rest = [row for row in self.rows if row not in drops]
            found = []
            for row, (server, client) in (pair for group in self.groups(rest) for pair in self.failures(group, value, found)):
                if row in carried and not (client is not None and same(server, client)):
                    current.setdefault(row.key(value), ("differs", f"server {server!r}, client {client!r}"))
            for key, kind, detail in found:
                current.setdefault(key, (kind, detail))
            for key in sorted({row.key(value) for row in drops}):
                # A shorter wait where the server or the client is expected to hang: one that is
                # only slow passes for hung, and the row stays expected.
                wait = HANG_WAIT if EXPECTED[key] != "dropped" else None
                outcome, held = self.join([row for row in drops if row.key(value) == key], value, wait)
                if outcome != "joined":
                    current[key] = (outcome, self.reason)
                for row, pair in held.items():
                    if pair and row in carried and not (pair[1] is not None and same(*pair)):
                        current.setdefault(key, ("differs", f"server {pair[0]!r}, client {pair[1]!r}"))
        # What this run found, as the tables below would hold it.
        for key, reason in sorted(uncarried.items()):
            print(f"    {key!r}: {reason!r},", flush=True)
        for key, (kind, detail) in sorted(current.items()):
            print(f"    {key!r}: {kind!r},  # {detail}", flush=True)
        print(f"joins: {self.joins}, rows: {len(self.rows)}, classes: {len(self.targets)},"
              f" not covered: {self.missing}", flush=True)
        for cls in sorted(set(self.missing) ^ set(UNCOVERED)):
            report.append(f"class {cls}: " + ("no object of it could be made" if cls in self.missing
                                              else "covered now: take it from UNCOVERED"))
        for key in sorted(set(uncarried) | set(NOT_IN_PACK)):
            if uncarried.get(key) != NOT_IN_PACK.get(key):
                report.append(f"{key}: the client's copy {uncarried.get(key, 'holds the plain value')},"
                              f" NOT_IN_PACK says {NOT_IN_PACK.get(key, 'carried')}")
        for key in sorted(current):
            if EXPECTED.get(key) != current[key][0]:
                report.append(f"{key}: {current[key][0]} ({current[key][1]}), expected {EXPECTED.get(key, 'to pass')}")
        for key in sorted(EXPECTED):
            if key[2] in list(values) + [None, "plain"] and key not in current:
                report.append(f"{key}: passes now: take it from EXPECTED")
        self.assertEqual(report, [], "\n" + "\n".join(report))


# A test per value, so that the values' joins run side by side.
for _value in VALUES:
    setattr(EveryFieldJoin, "test_every_field_at_" + _value.replace("-", "_minus_").strip("_"),
            lambda self, value=_value: self.check([value]))


def main():
    twoProcessTest.KAVREL, twoProcessTest.GAME_DIR, twoProcessTest.CONTENT_DIR = (
        os.path.abspath(a) for a in sys.argv[1:4])
    rest = programSupport.shard_arguments(EveryFieldJoin, sys.argv[4:])
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
