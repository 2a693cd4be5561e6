function good() { return 1; }
function alsoGood(%x) { return %x; }
$broken = (1 + ;
function neverReached() {}
