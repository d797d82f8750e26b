// SPDX-License-Identifier: MIT
#include "freedmemory.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#ifdef __GLIBC__
#include <malloc.h>
#endif

void returnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
