// Sanitizer settings of the programs that run the web engine in-process (the
// web view host and the Qt test program); other builds ignore them.
//
// Under LeakSanitizer: Chromium inside Qt WebEngine, and the system libraries
// it loads, keep allocations for the life of the process. They are not the
// client's. The sanitizer runtime's own realloc stops the fast unwinder, so
// one of the web engine's allocations shows with no frame beyond libubsan:
// with full stacks (fast_unwind_on_malloc=0) it is the web engine's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6WebEngineCore.so\n"
         "leak:libfontconfig.so\n"
         "leak:libudev.so\n"
         "leak:libubsan.so\n";
}

// Under AddressSanitizer: two reports from inside the prebuilt web engine,
// whose Chromium is not built with it. Its allocator deletes some objects
// through a smaller type than it allocated them with (a sized delete
// Chromium's own allocator accepts), and Qt 6.4's profile destructor reads
// a string of its own that it has just freed, through memcpy, once the
// profile's network context exists. Neither is reached from the client's
// code; every other check stays on.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char* __asan_default_suppressions() { return "interceptor_via_lib:libQt6WebEngineCore.so\n"; }
