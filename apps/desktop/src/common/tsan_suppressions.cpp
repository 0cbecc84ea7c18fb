// Read by ThreadSanitizer at start-up (ignored in other builds). GLib hands its own allocations
// between threads through futex-based locks the sanitizer cannot see, so it reports GLib freeing
// on the worker what it allocated on the posting thread. Only reports involving GLib's allocator
// are silenced; races in our code are still reported.
extern "C" const char* __tsan_default_suppressions() { return "race:g_malloc\nrace:g_malloc0\nrace:g_realloc\n"; }
