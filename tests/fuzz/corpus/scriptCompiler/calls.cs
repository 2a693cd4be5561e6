echo("plain");
Foo::bar(1, 2);
%obj.method();
%v = %obj.method(1).chain(2).field;
(%a).f();
"string".getLength();
12.method();
nameSpace::func();
f(g(h(i(j(k())))));
