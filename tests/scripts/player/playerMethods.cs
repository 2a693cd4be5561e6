// The player's script methods: state, hit locations, actions, the driven object, dismount checks,
// and what dying changes.
datablock PlayerData(Mannequin) { shapeFile = "shapes/player.dts"; };
%p = new Player(Walker) { dataBlock = Mannequin; position = "0 0 0"; };
%q = new Player(Rider) { dataBlock = Mannequin; position = "20 0 0"; };
%wall = new TSStatic(Wall) { shapeName = "boxes/box.dts"; position = "10 0 0"; scale = "2 6 3"; };

echo("state:" SPC %p.getState());

// Region and quadrant; a malformed point reads its missing parts as 0.
echo(%p.getDamageLocation("0 0 2"));
echo(%p.getDamageLocation("0.3 0.3 1.5"));
echo(%p.getDamageLocation("-0.3 -0.3 0.5"));
echo(%p.getDamageLocation("0.3"));
echo(%p.getDamageLocation("nonsense"));

// Actions by name, without regard to case; the table's names count too.
echo("celebrate:" SPC %p.setActionThread("Celebrate"));
echo("again:" SPC %p.setActionThread("celebrate", true, false));
echo("unknown:" SPC %p.setActionThread("moonwalk"));
echo("arm:" SPC %p.setArmThread("celebrate") SPC %p.setArmThread("celebrate") SPC %p.setArmThread("moonwalk"));

// The driven object: a shape, or nothing.
echo("drive:" SPC %p.setControlObject(%q) SPC (%p.getControlObject() == %q.getId()));
echo("drive wall:" SPC %p.setControlObject(Wall) SPC %p.getControlObject());
echo("drive nothing:" SPC %p.setControlObject("nosuch") SPC %p.getControlObject());
%p.setControlObject(%q);
%p.clearControlObject();
echo("cleared:" SPC %p.getControlObject());

// Dismount points: a clear way and room, a wall in the way, no room beside the wall.
echo("dismount:" SPC %p.checkDismountPoint("0 0 0", "5 0 0") SPC %p.checkDismountPoint("0 0 0", "14 0 0")
     SPC %p.checkDismountPoint("0 0 0", "8.8 0 0"));

// Dead: the state, the type mask, and rays pass through the body.
%bodies = $TypeMasks::PlayerObjectType | $TypeMasks::CorpseObjectType;
echo("ray:" SPC getWord(containerRayCast("0 5 1", "0 -5 1", %bodies), 0).getName());
%p.setDamageLevel(Mannequin.maxDamage);
echo("state:" SPC %p.getState());
echo("player:" SPC ((%p.getType() & $TypeMasks::PlayerObjectType) != 0)
     SPC "corpse:" SPC ((%p.getType() & $TypeMasks::CorpseObjectType) != 0));
echo("ray:" SPC containerRayCast("0 5 1", "0 -5 1", %bodies));
// Healed, it lives again; a state set by script gives way at once to the one its damage level gives.
%p.setDamageLevel(0);
echo("state:" SPC %p.getState());
%p.setDamageState("Disabled");
echo("state:" SPC %p.getState());

// A speed or impulse that is not finite would put the player at no number within a tick: the speed
// stays.
%p.setVelocity("1 2 3");
%p.setVelocity("nan 0 0");
%p.applyImpulse("0 0 0", "0 inf 0");
echo("speed:" SPC %p.getVelocity());

// Argument counts.
%p.getDamageLocation();
%p.setActionThread("a", 1, 1, 1);
