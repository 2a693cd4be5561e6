// Text with a syntax error runs the complete statements before the error.
$syntax::ran = "no";
$ScriptError = "";
eval("$syntax::ran = \"yes\"; $syntax::broken = ;");
echo("ran:" SPC $syntax::ran);
eval("function unfinished( {");
echo(isFunction("unfinished"));
eval("/* never closed");
echo("after errors");
// Text evaluated without a file name reports only the message.
echo("script error:" SPC ($ScriptError !$= ""));
