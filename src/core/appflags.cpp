/*
 * Hands every caller the one TAppFlags, created on first use.
 */
#include "core/appflags.h"

TAppFlags& AppFlags() {
    static TAppFlags flags;
    return flags;
}
