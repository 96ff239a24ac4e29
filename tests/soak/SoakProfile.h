#pragma once
// How long the soak and fault runs go on. The short profile (the default) keeps every run
// under a minute, for the everyday test command; TAVRO_SOAK=long (scripts/soak.sh) runs them
// at full length: 1000 connect cycles, 10 minutes of search, an hour of idle, 10 minutes of
// random bytes. TAVRO_SOAK_SECONDS=n sets the length of the timed runs (search, idle, random).
#include <windows.h>
#include <cstdlib>
#include <cstring>

struct SoakProfile {
    static bool IsLong()
    {
        char value[32] = "";
        DWORD n = GetEnvironmentVariableA("TAVRO_SOAK", value, sizeof value);
        return n > 0 && n < sizeof value && _stricmp(value, "long") == 0;
    }
    // The short figure normally, the long one under TAVRO_SOAK=long.
    template <typename T> static T Pick(T shortValue, T longValue) { return IsLong() ? longValue : shortValue; }
    // A run's length in seconds: TAVRO_SOAK_SECONDS when set (for a run of its own length),
    // else the short or the long figure.
    static unsigned Seconds(unsigned shortValue, unsigned longValue)
    {
        char value[32] = "";
        DWORD n = GetEnvironmentVariableA("TAVRO_SOAK_SECONDS", value, sizeof value);
        if (n > 0 && n < sizeof value && atoi(value) > 0) return unsigned(atoi(value));
        return Pick(shortValue, longValue);
    }
    static const char* Name() { return IsLong() ? "long" : "short"; }
};
