// eval runs text and gives its result; locals of the caller are not shared with it.
echo(eval("return 6 * 7;"));
eval("$evalSet = \"set by eval\";");
echo($evalSet);
eval("function madeByEval(%x) { return %x @ %x; }");
echo(madeByEval("ab"));
echo("[" @ eval("") @ "]");
function evalInside()
{
   %local = "mine";
   return eval("return 1 + 1;") SPC %local;
}
echo(evalInside());
echo(call("madeByEval", "z"));
