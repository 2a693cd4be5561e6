// Conditions, loops, switch and switch$.
function classify(%n)
{
   if (%n < 0)
      return "negative";
   else if (%n == 0)
      return "zero";
   else
      return "positive";
}
echo(classify(-3) SPC classify(0) SPC classify(8));

%sum = 0;
for (%i = 0; %i < 10; %i++)
{
   if (%i == 2)
      continue;
   if (%i == 6)
      break;
   %sum += %i;
}
echo("for" SPC %sum);

%n = 0;
while (%n < 5)
   %n++;
echo("while" SPC %n);

%d = 10;
do
{
   %d--;
} while (%d > 7)
echo("do" SPC %d);

function pick(%v)
{
   switch (%v)
   {
      case 1:
         return "one";
      case 2 or 3:
         return "two or three";
      default:
         return "other";
   }
}
echo(pick(1) SPC "/" SPC pick(3) SPC "/" SPC pick(9));

function pickName(%v)
{
   switch$ (%v)
   {
      case "Apple":
         return "fruit";
      case "carrot" or "leek":
         return "vegetable";
      default:
         return "unknown";
   }
}
echo(pickName("apple") SPC pickName("LEEK") SPC pickName("stone"));

echo(1 ? "yes" : "no");
echo(0 ? "a" : 0 ? "b" : "c");
echo((1 && 0) SPC (0 || 0) SPC (2 && 3));
break;
echo("after stray break");
