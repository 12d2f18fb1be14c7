#pragma once

// The one entry point of the application library; the host hands it its arguments.
#if defined(_WIN32)
#if defined(TOVIK_APP_BUILDING)
#define TOVIK_APP_EXPORT __declspec(dllexport)
#else
#define TOVIK_APP_EXPORT __declspec(dllimport)
#endif
#else
#define TOVIK_APP_EXPORT __attribute__((visibility("default")))
#endif

extern "C" TOVIK_APP_EXPORT int tovik_app_main(int argc, char** argv);
