/*
 * Checks how a typed link target is read and written back. Each row of the table gives a text, the
 * expected parse result and, for an accepted text, the kind and the normal form of its name. The
 * one parameterized test runs every row and parses the resulting name again, so reading and naming
 * are held to each other. A separate test compares the link ids of a COM port, a network target
 * and a target that was never parsed.
 */
#include "protocol/LinkTarget.h"
#include <gtest/gtest.h>

namespace {

struct TargetCase {
    const wchar_t* text;
    TargetParse parse;
    // Compared for accepted texts only; in a refused row the value has no effect.
    TargetKind kind;
    const wchar_t* name; // the target's name when it parses
};

class LinkTargetParse : public ::testing::TestWithParam<TargetCase> {};

TEST_P(LinkTargetParse, ReadsTheTargetAndNamesItBack)
{
    const TargetCase& c = GetParam();
    LinkTarget target;
    // Preset values, so that a refused parse that still wrote the host would show.
    target.kind = TargetKind::RawTcp;
    target.host = L"untouched";
    ASSERT_EQ(ParseLinkTarget(c.text, target), c.parse) << c.text;
    if (c.parse != TargetParse::Ok) {
        EXPECT_EQ(target.host, L"untouched") << "a refused text leaves the target as it was";
        return;
    }
    EXPECT_EQ(target.kind, c.kind) << c.text;
    EXPECT_EQ(target.Name(), c.name) << c.text;
    LinkTarget again;
    ASSERT_EQ(ParseLinkTarget(target.Name(), again), TargetParse::Ok) << "the name reads back as the same target";
    EXPECT_EQ(again, target);
}

// The refused rows keep two results apart: "server:" merely lacks a number, while "server:0" and
// "server:65536" give one outside 1 to 65535. COM numbers run from 1 to 255, without a leading
// zero. A bare "fe80::1" counts as a host without a port, its last colon not taken as the
// separator.
INSTANTIATE_TEST_SUITE_P(
    Texts, LinkTargetParse,
    ::testing::Values(
        TargetCase{L"SERIAL", TargetParse::Ok, TargetKind::Search, L"SERIAL"},
        TargetCase{L"  serial ", TargetParse::Ok, TargetKind::Search, L"SERIAL"},
        TargetCase{L"COM5", TargetParse::Ok, TargetKind::ComPort, L"COM5"},
        TargetCase{L"com255", TargetParse::Ok, TargetKind::ComPort, L"COM255"},
        TargetCase{L"COM5 - USB Serial Port (FTDI)", TargetParse::Ok, TargetKind::ComPort, L"COM5"},
        TargetCase{L"COM0", TargetParse::Invalid, TargetKind::ComPort, L""},
        TargetCase{L"COM256", TargetParse::Invalid, TargetKind::ComPort, L""},
        TargetCase{L"COM05", TargetParse::Invalid, TargetKind::ComPort, L""},
        TargetCase{L"192.168.1.20:4001", TargetParse::Ok, TargetKind::RawTcp, L"192.168.1.20:4001"},
        TargetCase{L"socket://rack-a.local:4001", TargetParse::Ok, TargetKind::RawTcp, L"rack-a.local:4001"},
        TargetCase{L"RFC2217://10.0.0.7:2217", TargetParse::Ok, TargetKind::Rfc2217, L"rfc2217://10.0.0.7:2217"},
        TargetCase{L"rfc2217://[fe80::1%3]:4001", TargetParse::Ok, TargetKind::Rfc2217, L"rfc2217://[fe80::1%3]:4001"},
        TargetCase{L"[::1]:23", TargetParse::Ok, TargetKind::RawTcp, L"[::1]:23"},
        TargetCase{L"192.168.1.20", TargetParse::NeedsPortNumber, TargetKind::RawTcp, L""},
        TargetCase{L"rfc2217://server", TargetParse::NeedsPortNumber, TargetKind::Rfc2217, L""},
        TargetCase{L"server:", TargetParse::NeedsPortNumber, TargetKind::RawTcp, L""},
        TargetCase{L"fe80::1", TargetParse::NeedsPortNumber, TargetKind::RawTcp, L""},
        TargetCase{L"[::1]", TargetParse::NeedsPortNumber, TargetKind::RawTcp, L""},
        TargetCase{L"server:0", TargetParse::Invalid, TargetKind::RawTcp, L""},
        TargetCase{L"server:65536", TargetParse::Invalid, TargetKind::RawTcp, L""},
        TargetCase{L"server:40x1", TargetParse::Invalid, TargetKind::RawTcp, L""},
        TargetCase{L"telnet://server:23", TargetParse::Invalid, TargetKind::RawTcp, L""},
        TargetCase{L"ser ver:23", TargetParse::Invalid, TargetKind::RawTcp, L""},
        TargetCase{L"a/b:23", TargetParse::Invalid, TargetKind::RawTcp, L""},
        TargetCase{L"%s%n:23", TargetParse::Invalid, TargetKind::RawTcp, L""},
        TargetCase{L"[::1:23", TargetParse::Invalid, TargetKind::RawTcp, L""},
        TargetCase{L"", TargetParse::Invalid, TargetKind::RawTcp, L""}));

TEST(LinkTarget, MessagesOfANetworkLinkCarryAnIdNoComPortHas)
{
    LinkTarget com, net, search;
    ASSERT_EQ(ParseLinkTarget(L"COM255", com), TargetParse::Ok);
    ASSERT_EQ(ParseLinkTarget(L"host:1", net), TargetParse::Ok);
    EXPECT_EQ(com.LinkId(), 255);
    EXPECT_GT(net.LinkId(), 255);
    // This target was never parsed, so 0 is the id of a default one.
    EXPECT_EQ(search.LinkId(), 0);
}

} // namespace
