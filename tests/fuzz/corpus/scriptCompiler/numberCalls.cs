function f0() { return 0; }
function f2(%a, %b) { return %a + %b; }
function f1(%a) { if (%a < 2) return %a; return f1(%a - 1) + f1(%a + -2); }
function g(%n)
{
   %x = f0() + f2(%n - 1, %n * 2.5);
   %w = f1(%n + 1) @ f1(%n - 0.5);
   %y = f2(%n % 3, -%n) + f2(%n > 1 ? %n : 1, %n && 1);
   return f2(f2(%n, 1), %n / 4) @ fMany(%n, %n + 1, %n + 2, %n + 3, %n + 4);
}
$r = g(7) + g(
   8 + 1);
