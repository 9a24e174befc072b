// Linked into the programs (not the libraries): fontconfig, which cairo
// asks for the fonts, keeps allocations for the life of the process that
// the leak checker would report at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
