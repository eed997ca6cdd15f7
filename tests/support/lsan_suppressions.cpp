// The font configuration library keeps caches for the life of the process
// (the font service loads it); they are not leaks of the program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
