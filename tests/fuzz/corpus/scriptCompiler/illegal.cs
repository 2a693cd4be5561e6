$a = 1 # 2;
$b = `tick`;
function 1bad() {}
