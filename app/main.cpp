/*
 * Gives the program a C-linkage entry point that passes the arguments to runApplication and
 * returns its exit code.
 */
#include "app_entry.h"

#include "root/app_startup.h"

extern "C" int tovik_app_main(int argc, char** argv) { return tovik::runApplication(argc, argv); }
