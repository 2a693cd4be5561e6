/* A block comment
   over lines */
// A line comment
$a = 1; /* inline */ $b = 2; // trailing
/**/ $c = /* mid */ 3;
