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

%text = bigFunction($Game::argc > 2 ? $Game::argv2 : 100000);
%start = getRealTime();
eval(%text);
echo("ms " @ getRealTime() - %start);
echo("result " @ big() @ " statements");
quit();
