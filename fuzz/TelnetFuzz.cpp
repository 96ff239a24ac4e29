// Feeds arbitrary bytes from a serial server, in arbitrary portions, through the RFC 2217
// client's telnet decoding, and checks that every data byte the client sends comes back intact
// through the escaping.
#include "net/TelnetCodec.h"
#include <cstdlib>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte chooses the portions the stream is cut into, as TCP may deliver it.
    const size_t portion = size != 0 ? size_t(data[0] % 16) + 1 : 1;
    CTelnetCodec codec;
    std::vector<uint8_t> decoded, replies;
    for (size_t at = 0; at < size; at += portion) {
        const size_t n = size - at < portion ? size - at : portion;
        const size_t before = decoded.size();
        codec.Decode(data + at, n, decoded, replies);
        // A byte of the stream carries at most one data byte.
        Check(decoded.size() - before <= n);
    }
    // Answers are whole three-byte negotiations, each option refused at most once per way.
    Check(replies.size() % 3 == 0 && replies.size() <= 3 * 2 * 256);
    for (size_t i = 0; i < replies.size(); i += 3) Check(replies[i] == CTelnetCodec::kIAC);

    // Whatever the server said, the client's own data comes through its escaping unchanged.
    const std::vector<uint8_t> encoded = codec.Encode(data, size);
    CTelnetCodec server;
    std::vector<uint8_t> back, ignored;
    // The receiving end must take CR NUL as CR exactly when this end escapes CR that way.
    const std::vector<uint8_t> binary = {CTelnetCodec::kIAC, CTelnetCodec::kWill, CTelnetCodec::kBinary};
    const bool crNul = encoded.size() > size && [&] {
        size_t iac = 0;
        for (size_t i = 0; i < size; ++i) iac += data[i] == CTelnetCodec::kIAC;
        return encoded.size() != size + iac;
    }();
    if (!crNul) server.Decode(binary.data(), binary.size(), back, ignored);
    server.Decode(encoded.data(), encoded.size(), back, ignored);
    Check(back.size() == size);
    for (size_t i = 0; i < size; ++i) Check(back[i] == data[i]);
    return 0;
}
