// Odd arguments: queries read points as "%g %g %g" (missing components 0) and numbers as atof,
// print nothing, never crash; setScale and setTransform take what they read.
%static = $TypeMasks::StaticObjectType;
new TestSceneBox(Box) { box = "-1 -1 -1 1 1 1"; typeMask = %static; position = "10 0 0"; };

echo(containerRayCast("a b", "1 2 3", %static));
echo(containerRayCast("0 0 0", "nan 0 0", %static));
echo(containerRayCast("0 0 0", "inf 0 0", -1));
echo(containerRayCast("0 0 0", "1 2 3 4", %static));
echo(getWord(containerRayCast("0 0 0", "30 0 0 extra", %static), 0).getName());
echo(containerRayCast("0 0 0", "", %static));
echo(getWord(containerRayCast("0 0 0", "30 0 0", %static, "abc"), 0).getName());
echo(getWord(containerRayCast("0 0 0", "30 0 0", %static, "-5"), 0).getName());
echo(getWord(containerRayCast("0 0 0", "30 0 0", %static, "99999999999999999999"), 0).getName());
echo(getWord(containerRayCast("0 0 0", "30 0 0", "everything"), 0));
echo(getWord(containerRayCast("0 0 0", "1e30 0 0", -1), 0).getName());
%ignored = containerRayCast("-1e30 -1e30 0", "1e30 1e30 0", -1);
%ignored = containerRayCast("1e11 0 0", "-1e11 3e10 0", -1);
echo("far rays done");
containerRayCast();
containerRayCast(1, 2, 3, 4, 5, 6);

initContainerRadiusSearch("1 2", 5, %static);
echo(containerSearchNext() SPC containerSearchCurrDist() SPC containerSearchCurrRadiusDist());
initContainerRadiusSearch("0 0 0", "wide", %static);
echo(containerSearchNext());
initContainerRadiusSearch("0 0 0", "-5", %static);
echo(containerSearchNext());
initContainerRadiusSearch("0 0 0", "1e20", -1);
echo(containerSearchNext().getName() SPC containerSearchNext());

echo(containerBoxEmpty(%static, "0 0", 5));
echo(containerBoxEmpty(%static, "0 0 0", "inf"));
echo(containerBoxEmpty(%static, "0 0 0", 1, "y"));
echo(containerBoxEmpty(%static, "0 0 0", 1, 1, "nan"));

Box.setScale("0");
Box.setScale("1 2");
Box.setScale("1 0 1");
Box.setScale("nan");
Box.setScale("");
echo(Box.getScale());
Box.setTransform("nan 0 0");
Box.setTransform("0 0 0 0 0 0 1");
echo(Box.getTransform());
Box.setTransform("1e39 0 0");
echo(Box.getPosition());
Box.setTransform("5 5 5 0 0 0 0");
echo(Box.getPosition() SPC "|" SPC Box.getWorldBox());
