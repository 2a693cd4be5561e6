function give(%v) { return %v; }
function mod(%v, %d) { return (%v * 3 + 1) % %d; }
function mod2(%v) { return (%v * 7 + 1) % 1000; }
function whole(%v) { return %v | 0; }
function sum(%v) { if (%v < 2) return %v; return sum(%v - 1) + sum(%v - 2); }
function h(%n)
{
   %a = give(%n) + 0.5;
   %b = give(%n);
   $c = mod(%n, 7) + mod2(%n);
   %d = whole(%n) + sum(%n) + give("x");
   return give(%a) + %b;
}
$r = h(6) @ h("text");
