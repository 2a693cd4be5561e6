$s = "quote \" backslash \\ newline \n tab \t cr \r";
$h = "\x41\x7a\xFF\x00 after";
$c = "\c0red\c1green\c9 \cr\cp\co";
$t = 'tagged string';
$u = "tag " @ 'another' @ "";
$empty = "";
$long = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
echo("utf-8 é 中文");
