/*
 * Gives the byte array its run-time class, with CObject as base.
 */
#include "registry/ByteArray.h"

IMPLEMENT_SERIAL(CByteArray, CObject, 1)
