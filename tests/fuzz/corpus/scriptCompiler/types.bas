rem A second-dialect script.
function f(%a)
  if %a then
    return 1
  else
    return 2
  end
end
$x = f(3)
while $x < 10 do $x++ end
for $i = 0, $i < 3, $i++ begin echo($i); end
switch $x case 1 or 2: echo("a") default: echo("b") end
switch$ $y case "q": echo("c") end
