#pragma once
// The error an archive raises when a stored form cannot be written or read back.
// Callers that read outside data (such as a registry value) catch it at their boundary.
#include <exception>

class CArchiveException : public std::exception {
public:
    enum Cause {
        generic,   // a count too large to store, or objects nested too deeply
        endOfFile, // the data ends before the value being read
        badClass,  // an unknown, non-creatable or unexpected class name
        badSchema, // a class stored with another schema than the program's
        badIndex,  // a class reference that names no class read before
    };

    explicit CArchiveException(Cause cause) : m_cause(cause) {}
    Cause GetCause() const { return m_cause; }
    const char* what() const noexcept override;

private:
    Cause m_cause;
};
