function f(%a)
{
	echo($pref::Name @ %a);
   return %a * 2;
}
f(1);