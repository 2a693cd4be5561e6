// Array variables are names built from their indices.
$arr[0] = "zero";
$arr[1] = "one";
$arr[1, 2] = "one-two";
echo($arr0 SPC $arr1 SPC $arr1_2);
echo($arr["1_2"]);
for (%i = 0; %i < 3; %i++)
   %local[%i] = %i * %i;
echo(%local0 SPC %local1 SPC %local2);
%key = "name";
$table[%key] = "value";
echo($tablename);
$grid[2, 3] = 0;
$grid[2, 3] += 5;
$grid[2, 3] *= 3;
echo($grid2_3);
echo($undefinedArray[99] @ "|");

// Elements named by integer indices: the same variables as their written-out names, however made.
for (%i = -2; %i < 14; %i++)
   $el[%i] = %i * 10;
echo($el-2 SPC $el0 SPC $el13 SPC $el[13] SPC $EL[5] SPC $el1[2] SPC $el[1.5 + 10.5] SPC $el[" 3"] @ "|");
$el1[3] = "via el1";
echo($el[13] SPC $el13);
$el[-0] = "minus";
echo($el0 SPC $el[0] SPC $el[-0 * 1] SPC $el[0.5 * 2]);
$el[2]++;
$el[2] += 0.5;
echo($el2 SPC $el[2] @ "x" SPC ($el[7] $= "70"));
deleteVariables("$el*");
echo("[" @ $el[3] @ "]");
$el[3] = "back";
echo($el3 SPC $el[3]);
$el3 = "direct";
echo($el[3]);
function elementFill(%n) { for (%k = 0; %k < %n; %k++) $el[%k] = %k; for (%k = 0; %k < %n; %k++) %sum += $el[%k]; return %sum; }
echo(elementFill(1000) SPC $el999 SPC $el[$el[$el[5]]]);
function elementLocals() { for (%k = 0; %k < 3; %k++) %loc[%k] = %k + 1; return %loc0 + %loc[1] + %loc2; }
echo(elementLocals());

// Values written to elements and fields read back as the same texts however they were made:
// numbers, texts that look like numbers, texts around the length a variable keeps in itself.
function elementValues()
{
   %n = 7 * 6;
   %neg = -5;
   %f = 0.5 * 3;
   %lead = "007";
   %long = "";
   for (%k = 0; %k < 40; %k++)
   {
      %long = %long @ (%k % 10);
      $len[%k] = %long;
   }
   $val[0] = %n;
   $val[1] = %neg;
   $val[2] = %f;
   $val[3] = %lead;
   $val[4] = %val[9];
   ArrayHolder.slot[%n] = %n;
   ArrayHolder.slot[%lead] = %lead;
   %r = $val0 SPC $val1 SPC $val2 SPC $val3 SPC "[" @ $val4 @ "]" SPC ArrayHolder.slot42 SPC ArrayHolder.slot007;
   %r = %r SPC strlen($len14) SPC strlen($len15) SPC strlen($len16) SPC strlen($len39) SPC $len16;
   $len15 = "short";
   $len39 = "x";
   $len39 = $len39 @ $len38;
   return %r SPC $len15 SPC strlen($len39) SPC ($val0 + 1) SPC ($val3 $= "007");
}
new ScriptObject(ArrayHolder);
echo(elementValues());

// Many arrays at once, indices around the small range and beyond, negative ones, all read back
// by their written-out names; then a removal while the elements are in use.
function manyArrays()
{
   for (%a = 0; %a < 20; %a++)
      for (%k = 0; %k < 4; %k++)
         $many[%a, %k] = %a * 100 + %k;
   %r = $many0_0 SPC $many19_3 SPC $many[7, 2] SPC $many[19, 3];
   %list = "65534 65535 65536 70000 2147483647 -1 -65536";
   for (%k = 0; %k < getWordCount(%list); %k++)
   {
      %x = getWord(%list, %k);
      $far[%x | 0] = "f" @ %x;
   }
   for (%k = 65534; %k < 65538; %k++)
      %r = %r SPC $far[%k | 0];
   %r = %r SPC $far2147483647 SPC $far[-1 | 0] SPC $far["-65536"] SPC $far[70000 | 0];
   %i = 3;
   $big[%i * 20000] = "sixty";
   %r = %r SPC $big60000 SPC $big[60000];
   return %r;
}
echo(manyArrays());
function elementRemoval()
{
   %r = "";
   for (%k = 0; %k < 6; %k++)
   {
      $rem[%k] = %k;
      if (%k == 3)
         deleteVariables("$rem*");
      %r = %r @ $rem[%k - 1] @ ",";
   }
   return %r @ $rem0 @ $rem4;
}
echo(elementRemoval());

// Elements written and read with an integer index in one step: numbers of each kind, texts,
// remainders by zero, minus one and a negative constant.
function elementForms()
{
   for (%k = 0; %k < 3; %k++)
   {
      $form[%k % 2] = %k * 1.5;
      $count[%k % 3] = %k % 3;
      $word[%k] = "w" @ %k;
   }
   %v = -7;
   %f = 7.9;
   %r = $form0 SPC $form1 SPC $count2 SPC $form[1] + $count[2] SPC $word[2] @ $word[1];
   %r = %r SPC %v % 3 SPC %v % 0 SPC %v % -1 SPC %f % 4 SPC "12abc" % 5;
   %s = "12abc";
   %r = %r SPC %s % 5 SPC %undefinedLocal % 5;
   $total[0] = 0;
   for (%k = 0; %k < 10; %k++)
      $total[0] = $total[0] + $count[%k % 3];
   %r = %r SPC ($count[%k % 3] | 8) SPC (($word[%k % 3] | 0) + 1);
   return %r SPC $total0;
}
echo(elementForms());

// Local array elements by identifier and index: each frame its own, names in either case, many
// indices (more than any table of names keeps), negative ones, and the same element reached by eval.
function localElements(%depth)
{
   for (%k = -3; %k < 3000; %k++)
      %cell[%k] = %k * 2 + %depth;
   %sum = 0;
   for (%k = 2999; %k >= -3; %k--)
      %sum += %CELL[%k];
   %below = %depth > 0 ? localElements(%depth - 1) : "";
   eval("%cell7 = \"seven\";");
   return %sum SPC %cell[7] SPC %Cell["7"] SPC %cell[-3] SPC %cell[2999] SPC %cell[3000] @ "|" @ %below;
}
echo(localElements(2));

// Local elements met again in one call: the same variables as their written-out names (a slot of
// the function among them), indices that share a place in what the call keeps, an element read
// before it exists and then made (also by eval), callees that use the same array name in between.
function elementAgain(%depth)
{
   %r = "";
   %got1 = "slot";
   for (%k = 0; %k < 4; %k++)
   {
      %r = %r @ %got[%k] @ ",";
      if (%k == 1)
         %got[2] = "made";
      if (%k == 2)
         eval("%got3 = \"by eval\";");
   }
   for (%k = 0; %k < 25; %k++)
      %w[%k * 8] = %k;
   %s = 0;
   for (%round = 0; %round < 3; %round++)
      for (%k = 0; %k < 25; %k++)
         %s += %w[%k * 8] * (%round + 1);
   %inner = %depth > 0 ? elementAgain(%depth - 1) : "";
   %got[1] = "after";
   %r = %r SPC %got[1] SPC %got1 SPC %got[0 * 1] @ "|" SPC %s;
   %got0 = "direct";
   return %r SPC %got[0] SPC %got[%k - 25] @ "|" @ %inner;
}
echo(elementAgain(2));

// Elements as call arguments and method targets: integers, floats, texts, an empty and a missing
// element, a global one, an object's id and its name.
function ElementTarget::tag(%this, %v) { return %this.label @ "<" @ %v @ ">"; }
function bracketArg(%v) { return "[" @ %v @ "]" @ (%v + 1); }
function elementArgs()
{
   %e[0] = 5;
   %e[1] = 1.5;
   %e[2] = "text";
   %e[3] = "";
   %e[4] = -2147483648;
   $gEl[5] = 12;
   %o[0] = new ScriptObject(ElementNamed) { class = "ElementTarget"; label = "named"; };
   %o[1] = new ScriptObject() { class = "ElementTarget"; label = "anonymous"; };
   %o[2] = "ElementNamed";
   %r = "";
   for (%k = 0; %k < 7; %k++)
      %r = %r @ bracketArg(%e[%k]) @ bracketArg($gEl[%k]) @ " ";
   for (%k = 0; %k < 3; %k++)
      %r = %r @ %o[%k].tag(%e[%k]) @ (%o[%k].getId() == %o[0].getId()) @ " ";
   %o[0].delete();
   %o[1].delete();
   return %r;
}
echo(elementArgs());
