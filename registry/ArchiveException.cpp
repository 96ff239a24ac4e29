/*
 * Maps each cause to a fixed text; these are string literals, so what() allocates nothing and the
 * pointer stays valid after the exception is gone.
 */
#include "registry/ArchiveException.h"

const char* CArchiveException::what() const noexcept
{
    switch (m_cause) {
    case endOfFile:
        return "archive: unexpected end of data";
    case badClass:
        return "archive: unknown or unexpected class";
    case badSchema:
        return "archive: class stored with another schema";
    case badIndex:
        return "archive: bad class reference";
    case generic:
        break;
    }
    return "archive: value cannot be stored";
}
