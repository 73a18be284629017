// The sanitizer runtime's defaults for every fuzz target (the environment's ASAN_OPTIONS still come first).
//
// Freed memory is kept by the allocator rather than handed back to the system every few seconds: a target frees and
// allocates the same few hundred megabytes input after input, and handing them back made every run fault its pages
// in again. What is checked does not change: the quarantine, the poisoning and the leak check stay as they are.

extern "C" const char* __asan_default_options() {
  return "allocator_release_to_os_interval_ms=-1";
}
