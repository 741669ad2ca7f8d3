#pragma once
// windows.h without its min and max macros, which would hide std::min and std::max. Empty elsewhere.

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
