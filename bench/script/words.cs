// Word and field functions over lists of 2000 items.
function words(%n)
{
   %list = "w0";
   %fields = "f0";
   for (%i = 1; %i < %n; %i++)
   {
      %list = %list @ " w" @ %i;
      %fields = %fields @ "\tf" @ %i;
   }
   %total = 0;
   for (%i = 0; %i < %n; %i++)
   {
      %total = (%total + strlen(getWord(%list, %i)) + getWordCount(%list)) % 1000003;
      %list = setWord(%list, %i, "v" @ %i * 2);
      %total = (%total + strlen(getField(%fields, %i)) + getFieldCount(%fields)) % 1000003;
      %fields = setField(%fields, %i, "g" @ %i % 7);
   }
   return %total @ " " @ getWord(%list, 1234) @ " " @ getField(%fields, 1234) @ " " @ strlen(%list) @ " " @ strlen(%fields);
}

%start = getProcessorTime();
%result = words(2000);
echo("ms " @ getProcessorTime() - %start);
echo("result " @ %result);
quit();
