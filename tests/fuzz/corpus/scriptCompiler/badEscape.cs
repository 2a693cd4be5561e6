$bad = "\q \x \xG";
