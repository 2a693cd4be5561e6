$a = "never closed;
/* nor this
