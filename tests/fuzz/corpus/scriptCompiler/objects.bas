%o = new Foo(bar) x = 1; y[2] = "z" new Sub() end end
datablock D(N : P) f = 1 end
package P function g() end sub h(%q) return %q end end
%o.f = { 1, 2 }
Parent::m(%o.g[1, 2] @ 'tag')
$a = 1
$b = 2;;;
