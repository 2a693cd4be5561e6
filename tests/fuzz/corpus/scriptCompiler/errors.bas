cfor $i = 0, 1, 2 do end
$a = 1 /* c */
if 1 then $a = 1
