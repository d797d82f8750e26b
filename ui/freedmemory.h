// SPDX-License-Identifier: MIT
// Memory that a flood of devices took, handed back once it is freed.
#pragma once

// The C library keeps freed memory for later unless told to hand it back to
// the system; called once a large search's table or rows have been freed.
void returnFreedMemory();
