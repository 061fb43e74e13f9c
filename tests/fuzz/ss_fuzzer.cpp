// Any bytes as a paste of `ss -tmi` output, in exactly their own room, with
// exactly the room for connections that the page gives: AddressSanitizer
// stops any read or write beyond either. What the reader says is held to the
// text: each address is a word of it, each verdict the one its figures give,
// no count of time or bytes below 0.
#include "ss.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void check(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "%s\n", what);
    __builtin_trap();
}

bool is_word(const char* text, std::uint32_t length, double at, double size)
{
    if (!(at >= 0 && size >= 1 && at + size <= length))
        return false;
    for (auto i = static_cast<std::uint32_t>(at); i < at + size; ++i)
        if (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16)
        return 0;
    const auto length = static_cast<std::uint32_t>(size);
    const std::unique_ptr<char[]> text(new char[length ? length : 1]);
    if (length)
        std::memcpy(text.get(), data, length);
    const std::uint32_t room = ss_most_connections(length);
    const std::unique_ptr<ss_connection[]> out(new ss_connection[room]);
    // The link's figures from the input's first byte: none, or a link that
    // any rate fills, or one that none does.
    const double link_rate = length && data[0] % 3 ? (data[0] % 3 == 1 ? 0 : 1e300) : __builtin_nan("");
    const ss_link link{link_rate, length && data[0] & 4 ? 0 : __builtin_nan("")};
    ss_paste paste;
    const std::uint32_t count = ss_read(text.get(), length, out.get(), room, link, paste);
    check(paste.samples >= 1, "fewer than one sample");
    check(count <= room, "more connections than room");
    for (std::uint32_t i = 0; i < count; ++i) {
        const ss_connection& c = out[i];
        check(is_word(text.get(), length, c.local_at, c.local_length), "local address is not a word of the text");
        check(is_word(text.get(), length, c.peer_at, c.peer_length), "peer address is not a word of the text");
        check(c.local_at + c.local_length <= c.peer_at, "peer address before the local one");
        // Its own figures' verdict, or a slow reader at the other end.
        const ss_limit own = ss_verdict(c, link, paste);
        check(c.limit == static_cast<double>(own)
                  || (own == ss_limit::receiver_window && c.limit == static_cast<double>(ss_limit::slow_reader)),
              "verdict not the figures' own");
        check(c.limit >= 0 && c.limit <= static_cast<double>(ss_limit::receiver_window_before), "no such verdict");
        check(c.state >= 0 && c.state < 9, "no such state");
        check(c.samples == 1 || (c.samples == 2 && paste.samples >= 2), "an interval without two samples");
        check(c.app_limited == 0 || c.app_limited == 1, "app_limited neither set nor clear");
        for (const double value : {c.send_q, c.mss, c.rtt, c.cwnd, c.busy, c.rwnd_limited, c.rwnd_share,
                                   c.sndbuf_limited, c.retrans_total, c.rb, c.delivery_rate, c.snd_wnd,
                                   c.bytes_acked, c.bytes_received, c.recv_q})
            check(!(value < 0), "a figure below 0");
        (void)ss_receiver(c, 1e6, paste);
    }
    return 0;
}
