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
