#pragma once

#include "i420image.h"

#include <QtGlobal>

// The virtual camera's picture: a moving gradient and bar, the uid and the
// wall-clock time written in block digits, and chroma planes coloured by the
// uid, so that a receiver can tell whose frame it got.
class TestPattern
{
public:
    static void render(I420Image &image, unsigned int uid, qint64 msSinceEpoch, int frameIndex);
    static uint8_t chromaU(unsigned int uid);
    static uint8_t chromaV(unsigned int uid);
};
