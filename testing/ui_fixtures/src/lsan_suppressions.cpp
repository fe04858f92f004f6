// Under the address sanitizer: fontconfig keeps its font cache until the process ends, which
// the leak checker reports once a widget has measured text.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
