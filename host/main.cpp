#include "app_entry.h"

#if defined(_WIN32)
void tovikHostPrepare();
void tovikHostFinish();
#endif

// The host holds no shop logic: it prepares the platform and hands over its arguments.
int main(int argc, char** argv)
{
#if defined(_WIN32)
    tovikHostPrepare();
#endif
    const int rc = tovik_app_main(argc, argv);
#if defined(_WIN32)
    tovikHostFinish();
#endif
    return rc;
}
