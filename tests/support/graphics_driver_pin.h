#pragma once
// Mesa unloads its software driver at exit, before the leak check runs; its
// one-time allocations then show up from an unknown module and cannot be
// told apart from ours. Keeping the driver loaded lets the suppression list
// (tests/lsan.supp: swrast_dri) recognise them. Test tooling only.

#ifdef __linux__
#include <dlfcn.h>
#endif

inline void pinGraphicsDriver()
{
#ifdef __linux__
    static void *handle = [] {
        void *h = dlopen("swrast_dri.so", RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
        if (!h)
            h = dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
        return h;
    }();
    (void)handle;
#endif
}
