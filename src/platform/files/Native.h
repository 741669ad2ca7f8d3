#pragma once
// The operating system's headers behind the file functions of this folder; not for other folders.

#include "platform/WindowsHeaders.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#endif
