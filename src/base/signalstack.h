#pragma once

// Gives the calling thread an alternate signal stack of its own. Without one,
// a thread whose stack overflowed cannot run a crash handler and leaves no
// dump. Every thread the program starts calls this first. Repeated calls do
// nothing; the stack is released when the thread ends.
void prepareSignalStack();
