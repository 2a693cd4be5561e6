// The demo game's entry script. The script engine runs it once the console and language are in place.
