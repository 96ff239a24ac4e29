/*
 * Registers the 16-bit array with schema 1, so archives can create it by name.
 */
#include "registry/WordArray.h"

IMPLEMENT_SERIAL(CWordArray, CObject, 1)
