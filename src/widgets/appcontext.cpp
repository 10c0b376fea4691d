/*
 * Holds the installed context as a bare pointer and never deletes it.
 */
#include "appcontext.h"

namespace {
AppContext *g_context = nullptr;
}

AppContext *AppContext::instance()
{
    return g_context;
}

void AppContext::setInstance(AppContext *context)
{
    g_context = context;
}
