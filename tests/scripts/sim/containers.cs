// The container script functions on the server container, and the scene object methods.
%static = $TypeMasks::StaticObjectType;
%item = $TypeMasks::ItemObjectType;
echo(%static SPC %item SPC $TypeMasks::PlayerObjectType SPC $TypeMasks::DamagableItemObjectType);

%near = new TestSceneBox(Near) { box = "-1 -1 -1 1 1 1"; typeMask = %static; position = "10 0 0"; };
%far = new TestSceneBox(Far) { box = "-1 -1 -1 1 1 1"; typeMask = %static; position = "20 0 0"; };
%thing = new TestSceneBox(Thing) { box = "-1 -1 -1 1 1 1"; typeMask = %item; position = "-5 0 0"; };
%wrapped = new TestSceneBox(Wrapped) { box = "-1 -1 -1 1 1 1"; typeMask = %static; position = "1034 0 0"; };

// Ray casts: the nearest object, its point and normal; the mask; the exempt object.
%hit = containerRayCast("0 0 0", "30 0 0", %static);
echo(getWord(%hit, 0).getName() SPC getWords(%hit, 1));
%hit = containerRayCast("30 0 0", "0 0 0", %static);
echo(getWord(%hit, 0).getName() SPC getWords(%hit, 1));
%hit = containerRayCast("0 0 0", "30 0 0", %static, Near.getId());
echo(getWord(%hit, 0).getName() SPC getWords(%hit, 1));
echo(containerRayCast("0 0 0", "-30 0 0", %static));
echo(getWord(containerRayCast("0 0 0", "-30 0 0", %static | %item), 0).getName());
// A name is no exempt object, only an id is.
echo(getWord(containerRayCast("0 0 0", "30 0 0", %static, "Near"), 0).getName());
// Across the wrap at 1024: the object there, not its bin mate at 10.
echo(getWord(containerRayCast("1030 0 5", "1030 0 -5", %static), 0) $= "0");
echo(getWord(containerRayCast("1034 0 5", "1034 0 -5", %static), 0).getName());
echo(getWord(containerRayCast("-3000 0 0", "3000 0 0", %static), 0).getName());

// Radius searches: nearest first, then 0 for good.
initContainerRadiusSearch("0 0 0", 25, %static | %item);
while ((%id = containerSearchNext()) != 0)
   echo(%id.getName() SPC containerSearchCurrDist() SPC containerSearchCurrRadiusDist());
echo(containerSearchNext() SPC containerSearchNext() SPC containerSearchCurrDist());
initContainerRadiusSearch("0 0 0", 25, %static);
echo(containerSearchNext().getName());
// A result deleted meanwhile is skipped.
Far.delete();
echo(containerSearchNext() SPC containerSearchNext());

// Without polygons nothing fills a box.
echo(containerBoxEmpty(%static, "10 0 0", 5) SPC containerBoxEmpty(%static, "10 0 0", 5, 5, 5));

// Object methods.
echo(Near.getPosition() SPC "|" SPC Near.getWorldBox() SPC "|" SPC Near.getObjectBox());
Near.setTransform("1 2 3");
echo(Near.getTransform() SPC "|" SPC Near.getWorldBoxCenter());
Near.setTransform("1 2 3 0 0 1 1.5707963");
%forward = Near.getForwardVector();
echo(mFloatLength(getWord(%forward, 0), 3) SPC mFloatLength(getWord(%forward, 1), 3) SPC mFloatLength(getWord(%forward, 2), 3));
Near.setTransform("1 2 3 0 0 1 0");
// Missing components are 0: one number flattens the object onto its x axis.
Near.setScale("2");
echo(Near.getScale() SPC "|" SPC Near.getWorldBox());
Near.setScale("1 2 3");
echo(Near.getScale());
Near.scale = "4 4 4";
echo(Near.scale SPC "|" SPC Near.getScale());
echo(getWord(containerRayCast("1 2 30", "1 2 -30", %static), 0).getName() SPC getWords(containerRayCast("1 2 30", "1 2 -30", %static), 1));

// A plain scene object is in no container.
%plain = new SceneObject();
echo(%plain.getWorldBox() SPC "|" SPC %plain.getTransform());
%plain.delete();

// An axis that is not of unit length is used as it is: axis (0 0 2) and angle 1 make the quaternion
// (0, 0, 2 sin 0.5, cos 0.5), whose y column is (2zw, 1 - 2z^2, 0).
Near.setTransform("0 0 0 0 0 2 1");
echo(Near.getForwardVector());
