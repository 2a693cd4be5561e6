function loops(%n)
{
   for (%i = 0; %i < %n; %i++)
   {
      if (%i % 2)
         continue;
      if (%i > 50)
         break;
      %sum += %i;
   }
   %j = 0;
   while (%j < 10)
      %j++;
   for (%k = 0; %k < 1; %k++) { break; }
   return %sum;
}
