#pragma once

#include <QtGlobal>

// A program started by another one that must not outlive it.
class ParentProcess
{
public:
    // Asks the kernel to send signal to this process when its parent ends
    // (the parent-death signal; it follows the thread that started this
    // program, which for the client is its GUI thread). expectedParent is the
    // process that started this one, 0 when unknown. False when that process
    // is gone already: it may have ended before the signal was asked for, and
    // then no signal comes.
    static bool endWith(int signal, qint64 expectedParent);
};
