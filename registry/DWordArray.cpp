/*
 * Gives the uint32_t array its run-time class, with CObject as base.
 */
#include "registry/DWordArray.h"

IMPLEMENT_SERIAL(CDWordArray, CObject, 1)
