// The sanitizer runtime's defaults for the programs of a sanitizer build;
// ASAN_OPTIONS still adds to them and overrides them.
//
// intercept_tls_get_addr=0: GCC 12's runtime takes a thread-local block of a
// loaded module for one with an old glibc header whenever the block happens
// to start at a certain page offset, and reads a bogus range from before it.
// The leak check at exit then scans that range and dies ("Tracer caught
// signal 11"), now and then, after a run that was otherwise clean. The
// archive writer's module and its libraries are loaded that way.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
