$global = 1;
$Name::Space::var = 2;
$array[0] = 3;
$array[1, 2, 3] = 4;
$array["key"] = 5;
%local = $global;
%l[%i, %j] = %l[%j, %i];
$x = $array[$array[0]];
