// Loop steps followed by their test between two variables, every comparison, both step directions;
// statements of an operation between two variables.
function steps(%n, %m)
{
   %c = 0;
   for (%i = 0; %i < %n; %i++) %c++;
   for (%i = %n; %i > 0; %i--) %c++;
   for (%i = 0; %i <= %m; %i += 2) %c++;
   for (%i = %m; %i >= %n; %i -= 2) %c++;
   for (%i = 0; %i != %n; %i++) %c++;
   for (%i = 0; %i == %m; %i++) %c++;
   for (%i = 0; %i < %n;) { %c++; if (%c % 2) continue; %i++; }
   for ($g = 0; $g < %n; $g++) %c++;
   %a = %c + %n;
   %a = %a - %m;
   %a = %n * %a;
   %a = %m / %c;
   return %c SPC %a;
}
echo(steps(3, "5"));

// A variable's operation with its remainder stored, each operation.
function remainders(%n)
{
   %s = 1;
   for (%i = 0; %i < %n; %i++)
   {
      %s = (%s + %i * 3) % 1000003;
      %s = (%s - %i * 5) % 1000;
      %s = (%s - %i) % 97;
      %s = (%s * %n) % 89;
      %s = (%s / 2) % 83;
   }
   return %s;
}
echo(remainders(9));
