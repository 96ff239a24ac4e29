// The mark the programs hold while they run and the installer looks for.
#include "base/RunningProgramMark.h"

#include <gtest/gtest.h>

TEST(RunningProgramMark, IsSeenWhileAnyInstanceHoldsItAndGoneAfterTheLast)
{
    ASSERT_FALSE(CRunningProgramMark::IsAnyHeld()) << "a program of this prefix is running";
    {
        CRunningProgramMark first;
        EXPECT_TRUE(first.IsHeld());
        EXPECT_TRUE(CRunningProgramMark::IsAnyHeld());
        {
            CRunningProgramMark second; // a second instance opens the same mutex
            EXPECT_TRUE(second.IsHeld());
        }
        EXPECT_TRUE(CRunningProgramMark::IsAnyHeld()) << "the first instance still runs";
    }
    EXPECT_FALSE(CRunningProgramMark::IsAnyHeld());
}
