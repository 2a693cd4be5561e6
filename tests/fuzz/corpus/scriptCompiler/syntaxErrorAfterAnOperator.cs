$globad = !*$ae22222#20$glo>>=;
