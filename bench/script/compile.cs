// Compiling 100,000 statements, each with its own global name and string constant.
function statements(%from, %count)
{
   %s = "";
   for (%i = %from; %i < %from + %count; %i++)
      %s = %s @ "$v" @ %i @ " = \"s" @ %i @ "\" @ " @ %i @ ";\n";
   return %s;
}

// Built in pieces, so that no step copies the whole text.
function bigFunction(%n)
{
   %all = "";
   for (%j = 0; %j < %n; %j += 1000)
   {
      %group = "";
      for (%k = %j; %k < %j + 1000; %k += 100)
         %group = %group @ statements(%k, 100);
      %all = %all @ %group;
   }
   return "function big() { return " @ %n @ ";\n" @ %all @ "}\n";
}

%n = $Game::argc > 2 ? $Game::argv2 : 100000;
if (%n > 16777216)
{
   // Numbers in variables are 32-bit floats: a count past 2^24 stops growing and the loop never ends.
   echo("The size " @ %n @ " is past 16777216, the largest count a script variable holds exactly; give a smaller one.");
   quit();
   return;
}
%text = bigFunction(%n);
%start = getProcessorTime();
eval(%text);
echo("ms " @ getProcessorTime() - %start);
echo("result " @ big() @ " statements");
quit();
