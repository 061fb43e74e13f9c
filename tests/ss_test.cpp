// The reader of `ss -tmi` output: each figure as ss prints it, the lines
// it skips, and the verdict on real captures, each made in a known state.
#include "ss.h"

#include "tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using std::string;

constexpr double none = std::numeric_limits<double>::quiet_NaN();

std::vector<ss_connection> read_all(const string& text, ss_link link = {none, none}, ss_paste* paste = nullptr)
{
    std::vector<ss_connection> out(ss_most_connections(static_cast<std::uint32_t>(text.size())));
    ss_paste own;
    const std::uint32_t count = ss_read(text.data(), static_cast<std::uint32_t>(text.size()), out.data(),
                                        static_cast<std::uint32_t>(out.size()), link, paste ? *paste : own);
    out.resize(count);
    return out;
}

string address(const string& text, double at, double length)
{
    return text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(length));
}

// The connection read with this local end; the test fails without one.
const ss_connection& local(const string& text, const std::vector<ss_connection>& connections, const string& end)
{
    for (const ss_connection& c : connections)
        if (address(text, c.local_at, c.local_length) == end)
            return c;
    ADD_FAILURE() << "no connection from " << end;
    static const ss_connection nothing{};
    return nothing;
}

ss_limit limit(const ss_connection& c)
{
    return static_cast<ss_limit>(static_cast<std::int32_t>(c.limit));
}

const string header = "State Recv-Q Send-Q Local Address:Port  Peer Address:PortProcess\n";

TEST(SsRead, EveryFigureAsSsPrintsIt)
{
    const string text = header
        + "ESTAB 0      233976    198.18.0.1:33740   198.18.0.2:5201\n"
          "\t skmem:(r0,rb131072,t0,tb285696,f1672,w252280,o0,bl0,d0) cubic wscale:7,10 rto:224 "
          "rtt:20.74/0.733 mss:1448 pmtu:1500 rcvmss:536 advmss:1448 cwnd:62 bytes_sent:11689013 "
          "bytes_acked:11646902 bbr:(bw:22.1Gbps,mrtt:0.001) send 34.6Mbps lastsnd:4 pacing_rate 69.3Mbps "
          "delivery_rate 16.9Mbps delivered:8287 app_limited busy:5900ms rwnd_limited:4876ms(82.6%) "
          "sndbuf_limited:8ms(0.1%) unacked:30 retrans:2/41 lost:3 rcv_rtt:19.234 rcv_space:14480 "
          "rcv_ssthresh:64088 notsent:191864 minrtt:19.082 snd_wnd:42112 rcv_wnd:65536\n";
    ss_paste paste;
    const auto got = read_all(text, {none, none}, &paste);
    ASSERT_EQ(got.size(), 1u);
    const ss_connection& c = got[0];
    EXPECT_EQ(address(text, c.local_at, c.local_length), "198.18.0.1:33740");
    EXPECT_EQ(address(text, c.peer_at, c.peer_length), "198.18.0.2:5201");
    const double expected[][2] = {
        {c.send_q, 233976}, {c.mss, 1448},         {c.rtt, 20.74},         {c.rttvar, 0.733},
        {c.cwnd, 62},       {c.unacked, 30},       {c.snd_wnd, 42112},     {c.delivery_rate, 16.9e6},
        {c.app_limited, 1}, {c.busy, 5900},        {c.rwnd_limited, 4876}, {c.rwnd_share, 82.6},
        {c.sndbuf_limited, 8}, {c.sndbuf_share, 0.1}, {c.retrans, 2},      {c.retrans_total, 41},
        {c.lost, 3},        {c.rb, 131072},        {c.tb, 285696},         {c.r, 0},
        {c.t, 0},           {c.rcv_space, 14480},  {c.rcv_ssthresh, 64088}, {c.rcv_rtt, 19.234},
        {c.bytes_acked, 11646902}, {c.notsent, 191864}, {c.minrtt, 19.082}, {c.state, 0},
        {c.recv_q, 0},      {c.congestion, static_cast<double>(ss_congestion::loss_based)}, {c.samples, 1},
        {paste.samples, 1},
    };
    for (const auto& [value, want] : expected)
        EXPECT_DOUBLE_EQ(value, want);
    for (const double value : {c.bytes_received, c.rate, paste.seconds, paste.tcp_rmem_max, paste.wmem_max})
        EXPECT_TRUE(std::isnan(value));
    EXPECT_EQ(limit(c), ss_limit::receiver_window);
}

// sprint_bw (misc/ss.c): plain digits under -n, %.3g with k, M, G or T
// since iproute2 5.7, %.1f with K or M before.
TEST(SsRead, RatesInEachUnit)
{
    const struct {
        const char* printed;
        double bits;
    } cases[] = {
        {"562bps", 562},         {"52428800000bps", 52428800000}, {"561kbps", 561e3},
        {"8.0Kbps", 8e3},        {"9.92Mbps", 9.92e6},            {"55001.3Mbps", 55001.3e6},
        {"37.4Gbps", 37.4e9},    {"1.25Tbps", 1.25e12},
    };
    for (const auto& [printed, bits] : cases) {
        const auto got = read_all("ESTAB 0 0 a:1 b:2\n\t mss:1448 delivery_rate " + string(printed) + "\n");
        ASSERT_EQ(got.size(), 1u) << printed;
        EXPECT_DOUBLE_EQ(got[0].delivery_rate, bits) << printed;
    }
    for (const char* broken : {"Mbps", "12", "12Mbit", "12Xbps", "12.5.1Mbps", "12 Mbps", "-5Mbps", "1e+03Tbps"}) {
        const auto got = read_all("ESTAB 0 0 a:1 b:2\n\t mss:1448 delivery_rate " + string(broken) + "\n");
        ASSERT_EQ(got.size(), 1u) << broken;
        EXPECT_TRUE(std::isnan(got[0].delivery_rate)) << broken;
    }
}

// A figure cut short or altered is left out, and the rest still read.
TEST(SsRead, BrokenFiguresAreLeftOut)
{
    const auto got = read_all("ESTAB 0 0 a:1 b:2\n\t mss:14x8 rtt:20.5 cwnd: busy:100 rwnd_limited:50ms(50% "
                              "sndbuf_limited:50ms50%) retrans:1/ skmem:(rb12,tbx,t5 snd_wnd:42112 bytes_acked:5\n");
    ASSERT_EQ(got.size(), 1u);
    const ss_connection& c = got[0];
    for (const double value : {c.mss, c.rtt, c.cwnd, c.busy, c.rwnd_limited, c.rwnd_share, c.sndbuf_limited,
                               c.retrans, c.retrans_total, c.rb, c.tb})
        EXPECT_TRUE(std::isnan(value));
    EXPECT_EQ(c.snd_wnd, 42112);
}

TEST(SsRead, SkipsWhatIsNotATcpConnectionsFigures)
{
    const string text =
        "Netid State  Recv-Q Send-Q Local Address:Port Peer Address:Port\r\n"
        "u_str ESTAB  0      0      * 25133   * 25134\r\n"
        "\t skmem:(r0,rb212992,t0,tb212992,f0,w0,o0,bl0,d0)\r\n"
        "udp   UNCONN 0      0      0.0.0.0:68 0.0.0.0:*\r\n"
        "\t skmem:(r0,rb212992,t0,tb212992,f0,w0,o0,bl0,d0) mss:1 \r\n"
        "\r\n"
        "tcp   ESTAB  0      0      10.0.0.1:22 10.0.0.2:50000 users:((\"sshd\",pid=1,fd=3)) timer:(on,200ms,0)\r\n"
        "\t skmem:(r0,rb131072,t0,tb87040,f0,w0,o0,bl0,d0) rtt:1.5/0.7 mss:1448\r\n"
        "tcp   LISTEN 0      128    0.0.0.0:22 0.0.0.0:*\r\n"
        "\t cubic rto:1000 mss:536 cwnd:10 minrtt:1\r\n" // ss -tmia: a listener has figures too
        "tcp   UNCONN 0      0      0.0.0.0:23 0.0.0.0:*\r\n"
        "\t cubic rto:1000 mss:536 cwnd:10 bytes_acked:1\r\n"
        "tcp   ESTAB  0      0      10.0.0.1:22 10.0.0.3:50001\r\n" // no figures: ss without -i
        "   \t  \n"
        "ESTAB 0 0 [::1]:80 [::1]:4000\n"
        "  mss:32768 cwnd:10\n"
        // A terminal that broke the long line in two: the rest still
        // belongs to the connection.
        "bytes_acked:5000 busy:10ms\n";
    const auto got = read_all(text);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(address(text, got[0].peer_at, got[0].peer_length), "10.0.0.2:50000");
    EXPECT_EQ(got[0].rtt, 1.5);
    EXPECT_EQ(address(text, got[1].local_at, got[1].local_length), "[::1]:80");
    EXPECT_EQ(got[1].bytes_acked, 5000);
    EXPECT_EQ(got[1].busy, 10);
}

TEST(SsRead, TextThatIsNotSsOutputHasNoConnections)
{
    for (const string text : {string(), string("\n\n"), string("hello world"), header,
                              string("ESTAB"), string("ESTAB 0 0 a:1"), string("ESTAB x 0 a:1 b:2\n\t mss:1448\n"),
                              string("\t mss:1448 rtt:1/1\n"), string("estab 0 0 a:1 b:2\n\t mss:1448\n"),
                              string("<b>ESTAB</b> 0 0 a:1 b:2\n\t mss:1448\n"), string(1000, '\0')})
        EXPECT_TRUE(read_all(text).empty()) << text;
}

TEST(SsRead, WritesNoMoreThanItsRoom)
{
    const string two = "ESTAB 0 0 a:1 b:2\n\t mss:1\nESTAB 0 0 c:3 d:4\n\t mss:2\n";
    std::vector<ss_connection> out(2);
    out[1].mss = -1;
    ss_paste paste;
    EXPECT_EQ(ss_read(two.data(), static_cast<std::uint32_t>(two.size()), out.data(), 1, {none, none}, paste), 1u);
    EXPECT_EQ(out[0].mss, 1);
    EXPECT_EQ(out[1].mss, -1);
    EXPECT_EQ(ss_read(two.data(), static_cast<std::uint32_t>(two.size()), out.data(), 0, {none, none}, paste), 0u);
}

// Each form of ss that users have, against iproute2's misc/ss.c: every
// state sock_state_print names but LISTEN and UNCONN; -O (oneline: the
// figures on the state line); -e, -o and -p, whose words follow the peer;
// service and host names without -n; IPv6 with a scope; without -m, no
// skmem (its figures absent, never 0).
TEST(SsRead, EveryFormOfSs)
{
    const string figures = " cubic rtt:20/1 mss:1448 cwnd:10 bytes_acked:900000 unacked:10 busy:900ms minrtt:19";
    const struct {
        string text;
        const char* local;
        const char* peer;
        double state;
    } cases[] = {
        {"SYN-SENT 0 1 10.0.0.1:40000 10.0.0.2:80\n\t" + figures + "\n", "10.0.0.1:40000", "10.0.0.2:80", 1},
        {"SYN-RECV 0 0 10.0.0.1:80 10.0.0.2:40000\n\t" + figures + "\n", "10.0.0.1:80", "10.0.0.2:40000", 2},
        {"FIN-WAIT-1 0 93000 10.0.0.1:40000 10.0.0.2:80\n\t" + figures + "\n", "10.0.0.1:40000", "10.0.0.2:80", 3},
        {"FIN-WAIT-2 0 0 a:1 b:2\n\t" + figures + "\n", "a:1", "b:2", 4},
        {"CLOSE-WAIT 1 0 a:1 b:2\n\t" + figures + "\n", "a:1", "b:2", 5},
        {"LAST-ACK 0 1 a:1 b:2\n\t" + figures + "\n", "a:1", "b:2", 6},
        {"CLOSING 0 1 a:1 b:2\n\t" + figures + "\n", "a:1", "b:2", 7},
        {"TIME-WAIT 0 0 a:1 b:2\n\t" + figures + "\n", "a:1", "b:2", 8},
        {"ESTAB 0 0 10.0.0.1:5201 10.0.0.2:40000" + figures + "\n", "10.0.0.1:5201", "10.0.0.2:40000", 0}, // -O
        {"tcp ESTAB 0 0 a:1 b:2 uid:1000 ino:4242 sk:1001 cgroup:/user.slice <->\n\t" + figures + "\n", "a:1", "b:2", 0},
        {"ESTAB 0 0 a:1 b:2 timer:(on,208ms,0) users:((\"iperf3\",pid=12,fd=5))\n\t" + figures + "\n", "a:1", "b:2", 0},
        {"ESTAB 0 0 a:1 b:2 timer:(on,208ms,0) users:((\"my prog\",pid=12,fd=5)) ino:1 sk:2 <->" + figures + "\r\n",
         "a:1", "b:2", 0},
        {"ESTAB 0 0 laptop.lan:40000 example.org:https\n\t" + figures + "\n", "laptop.lan:40000", "example.org:https", 0},
        {"ESTAB 0 0 [fe80::1]%eth0:ssh [fe80::2]:50000\r\n\t" + figures + "\r\n", "[fe80::1]%eth0:ssh", "[fe80::2]:50000", 0},
        // A terminal that broke the figures line anywhere between words.
        {"ESTAB 0 0 a:1 b:2\n cubic rtt:20/1 mss:1448\ncwnd:10 bytes_acked:900000 unacked:10\nbusy:900ms minrtt:19\n",
         "a:1", "b:2", 0},
    };
    for (const auto& [text, local, peer, state] : cases) {
        const auto got = read_all(text);
        ASSERT_EQ(got.size(), 1u) << text;
        EXPECT_EQ(address(text, got[0].local_at, got[0].local_length), local) << text;
        EXPECT_EQ(address(text, got[0].peer_at, got[0].peer_length), peer) << text;
        EXPECT_EQ(got[0].state, state) << text;
        EXPECT_EQ(got[0].busy, 900) << text;
        EXPECT_EQ(got[0].minrtt, 19) << text;
        EXPECT_TRUE(std::isnan(got[0].rb) && std::isnan(got[0].r) && std::isnan(got[0].tb)) << text;
    }
}

// A terminal that breaks the figures line at its width, wherever the width
// falls: inside a word (its pieces are one word again, "rcv" then
// "mss:536" no MSS) or between two, with the blank kept at the line's end,
// or dropped at a terminal's widths (from 20 columns each piece that starts
// a figure shows its name's colon); a shell's prompt after the figures is
// none of them.
TEST(SsRead, FiguresBrokenAtATerminalsWidth)
{
    const string line = "        skmem:(r0,rb131072,t0,tb87040,f0,w0,o0,bl0,d0) cubic wscale:7,10 rto:204 rtt:20/1 "
                        "mss:1448 pmtu:1500 rcvmss:536 advmss:1448 cwnd:10 bytes_acked:900000 delivery_rate 9.5Mbps "
                        "unacked:10 busy:900ms rwnd_limited:450ms(50.0%) minrtt:19";
    for (std::size_t width = 2; width <= line.size(); ++width)
        for (const bool trimmed : {false, width >= 20}) {
            string text = "ESTAB 0 0 a:1 b:2\n";
            for (std::size_t at = 0; at < line.size(); at += width) {
                string piece = line.substr(at, width);
                while (trimmed && !piece.empty() && piece.back() == ' ')
                    piece.pop_back();
                text += piece + "\n";
            }
            text += "user@host:~$ \n";
            const auto got = read_all(text);
            ASSERT_EQ(got.size(), 1u) << width;
            const ss_connection& c = got[0];
            SCOPED_TRACE("width " + std::to_string(width) + (trimmed ? ", blanks at the ends dropped" : ""));
            const double expected[][2] = {
                {c.mss, 1448},   {c.rb, 131072},    {c.rtt, 20},          {c.cwnd, 10},
                {c.busy, 900},   {c.rwnd_share, 50}, {c.minrtt, 19},      {c.unacked, 10},
                {c.bytes_acked, 900000}, {c.congestion, static_cast<double>(ss_congestion::loss_based)},
            };
            for (const auto& [value, want] : expected)
                EXPECT_EQ(value, want);
            // A rate's name whose blank fell at the break and was dropped
            // is lost with its value; nothing else is.
            if (!(trimmed && (line.find(" 9.5Mbps") + 1) % width == 0))
                EXPECT_EQ(c.delivery_rate, 9.5e6);
        }
}

// The settings the page's command prints, as grep prints each file and as
// sysctl prints each name; a time from `date +%s.%N` before each sample.
TEST(SsRead, SettingsAndTwoSamples)
{
    const string sample1 =
        "State Recv-Q Send-Q Local Address:Port Peer Address:Port\n"
        "ESTAB 0 0 10.0.0.1:40000 10.0.0.2:5201\n"
        "\t skmem:(r0,rb131072,t0,tb1000000) cubic rtt:20/1 mss:1448 cwnd:40 bytes_acked:1000000 unacked:40 "
        "busy:1000ms rwnd_limited:800ms(80.0%) retrans:0/10 minrtt:19 snd_wnd:60000\n"
        "ESTAB 0 0 10.0.0.1:40002 10.0.0.2:5201\n"
        "\t cubic rtt:20/1 mss:1448 cwnd:40 bytes_acked:3000000 unacked:40 busy:1000ms minrtt:19\n";
    const string sample2 =
        "State Recv-Q Send-Q Local Address:Port Peer Address:Port\n"
        "ESTAB 0 0 10.0.0.1:40000 10.0.0.2:5201\n"
        "\t skmem:(r0,rb131072,t0,tb1000000) cubic rtt:20/1 mss:1448 cwnd:40 bytes_acked:6000000 unacked:40 "
        "busy:6000ms rwnd_limited:900ms(15.0%) retrans:0/10 minrtt:19 snd_wnd:400000\n"
        "ESTAB 0 0 10.0.0.1:40004 10.0.0.2:5201\n"
        "\t cubic rtt:20/1 mss:1448 cwnd:40 bytes_acked:3000000 unacked:40 busy:1000ms minrtt:19\n";
    const string settings = "/proc/sys/net/ipv4/tcp_rmem:4096\t131072\t6291456\r\n"
                            "/proc/sys/net/ipv4/tcp_wmem:4096\t16384\t4194304\n"
                            "net.core.rmem_max = 212992\n"
                            "/proc/sys/net/core/wmem_max:425984\n";
    ss_paste paste;
    const string text = settings + "1734467000.250000000\n" + sample1 + "1734467005.250000000\n" + sample2;
    const auto got = read_all(text, {none, none}, &paste);
    EXPECT_EQ(paste.samples, 2);
    EXPECT_DOUBLE_EQ(paste.seconds, 5);
    EXPECT_EQ(paste.tcp_rmem_max, 6291456);
    EXPECT_EQ(paste.tcp_wmem_max, 4194304);
    EXPECT_EQ(paste.rmem_max, 212992);
    EXPECT_EQ(paste.wmem_max, 425984);
    // The last sample's connections, each against its earlier self, and
    // the one that closed in between, on its own counters.
    ASSERT_EQ(got.size(), 3u);
    const ss_connection& both_samples = local(text, got, "10.0.0.1:40000");
    EXPECT_EQ(both_samples.samples, 2);
    EXPECT_EQ(both_samples.busy, 5000);
    EXPECT_EQ(both_samples.rwnd_limited, 100);
    EXPECT_DOUBLE_EQ(both_samples.rwnd_share, 2);
    EXPECT_EQ(both_samples.retrans_total, 0);
    EXPECT_EQ(both_samples.bytes_acked, 5000000);
    EXPECT_DOUBLE_EQ(both_samples.rate, 8e6);
    // Held by the window at the start, not in the interval.
    EXPECT_EQ(limit(both_samples), ss_limit::congestion_window);
    // Opened between the samples, and closed between them: each on its
    // counters since its start.
    for (const char* one : {"10.0.0.1:40004", "10.0.0.1:40002"}) {
        EXPECT_EQ(local(text, got, one).samples, 1) << one;
        EXPECT_EQ(local(text, got, one).bytes_acked, 3000000) << one;
        EXPECT_TRUE(std::isnan(local(text, got, one).rate)) << one;
    }

    // Without times, the interval's counters but no rate; with three
    // samples, the last two; headers alone (ss -H has none) tell them apart.
    const string three = sample1 + sample2 + sample2;
    const auto untimed = read_all(three, {none, none}, &paste);
    EXPECT_EQ(paste.samples, 3);
    EXPECT_TRUE(std::isnan(paste.seconds));
    ASSERT_EQ(untimed.size(), 3u);
    EXPECT_EQ(local(three, untimed, "10.0.0.1:40000").bytes_acked, 0);
    EXPECT_EQ(limit(local(three, untimed, "10.0.0.1:40000")), ss_limit::idle);
    EXPECT_TRUE(std::isnan(local(three, untimed, "10.0.0.1:40000").rate));
    EXPECT_EQ(local(three, untimed, "10.0.0.1:40002").samples, 1);
    // A counter that went down: another connection on the same ends.
    const string again = sample2 + sample1;
    const auto reused = read_all(again, {none, none}, &paste);
    ASSERT_EQ(reused.size(), 3u);
    EXPECT_EQ(local(again, reused, "10.0.0.1:40000").samples, 1);
    EXPECT_EQ(local(again, reused, "10.0.0.1:40000").bytes_acked, 1000000);
    // iproute2 5.4's ss prints one header for both samples: a connection that
    // comes again begins the second.
    const string once = sample1 + sample2.substr(sample2.find('\n') + 1);
    const auto headless = read_all(once, {none, none}, &paste);
    EXPECT_EQ(paste.samples, 2);
    ASSERT_EQ(headless.size(), 3u);
    EXPECT_EQ(local(once, headless, "10.0.0.1:40000").samples, 2);
    EXPECT_EQ(local(once, headless, "10.0.0.1:40000").bytes_acked, 5000000);
    // Two pastes one after the other, each with its header: the sender's
    // and the receiver's, whose ends are the other way round. Neither is
    // lost, and each is judged on its own counters.
    const string theirs =
        "State Recv-Q Send-Q Local Address:Port Peer Address:Port\n"
        "ESTAB 0 0 10.0.0.2:5201 10.0.0.1:40000\n"
        "\t cubic rtt:20/1 mss:1448 cwnd:10 bytes_received:7000000 rcv_space:500000 minrtt:19\n";
    const string both = sample1 + theirs;
    const auto pasted = read_all(both, {none, none}, &paste);
    ASSERT_EQ(pasted.size(), 3u);
    EXPECT_EQ(limit(local(both, pasted, "10.0.0.2:5201")), ss_limit::receiver);
    EXPECT_EQ(local(both, pasted, "10.0.0.1:40000").samples, 1);
    EXPECT_EQ(limit(local(both, pasted, "10.0.0.1:40000")), ss_limit::receiver_window);
    EXPECT_EQ(local(both, pasted, "10.0.0.1:40002").bytes_acked, 3000000);
    // The page's command run on each end, one paste after the other: each
    // connection against itself in its own two samples, over their own
    // seconds.
    const auto receiving = [&](const char* time, const char* bytes) {
        return string(time) + "\n" + theirs.substr(0, theirs.find("bytes_received:") + 15) + bytes
               + theirs.substr(theirs.find(" rcv_space"));
    };
    const string each = text + receiving("1734467010.0", "7000000") + receiving("1734467012.0", "9000000");
    const auto twice = read_all(each, {none, none}, &paste);
    ASSERT_EQ(twice.size(), 4u);
    EXPECT_EQ(local(each, twice, "10.0.0.1:40000").samples, 2);
    EXPECT_DOUBLE_EQ(local(each, twice, "10.0.0.1:40000").rate, 8e6);
    EXPECT_EQ(local(each, twice, "10.0.0.2:5201").samples, 2);
    EXPECT_EQ(local(each, twice, "10.0.0.2:5201").bytes_received, 2000000);
    EXPECT_DOUBLE_EQ(local(each, twice, "10.0.0.2:5201").rate, 8e6);
    // A time or header with nothing after it ends no sample.
    EXPECT_EQ(read_all(sample1 + "1734467005.25\n", {none, none}, &paste).size(), 2u);
    EXPECT_EQ(paste.samples, 1);
}

// Each rule, from the figures, the link's figures (a payload rate of 10
// Mbit/s, W of 100,000 B) and the settings.
TEST(SsVerdict, EachRuleInItsOrder)
{
    const string sender = "ESTAB 0 50000 a:1 b:2\n\t cubic rtt:20/1 mss:1000 minrtt:19 bytes_acked:900000 ";
    const string receiver = "ESTAB 0 0 a:1 b:2\n\t cubic rtt:20/1 mss:1000 minrtt:19 bytes_received:900000 ";
    const string wmem = "/proc/sys/net/ipv4/tcp_wmem:4096 16384 4194304\n";
    const struct {
        string text;
        ss_limit limit;
    } cases[] = {
        {sender + "busy:1000ms rwnd_limited:100ms(10.0%) snd_wnd:60000 cwnd:60 unacked:60", ss_limit::receiver_window},
        {sender + "busy:1000ms rwnd_limited:100ms(10.0%)", ss_limit::receiver_window},
        // From the start, and the window has room now: more than a third of
        // the smaller window (tcp_tso_should_defer would send), it is below.
        {sender + "busy:1000ms rwnd_limited:100ms(10.0%) snd_wnd:60000 cwnd:40 unacked:47", ss_limit::receiver_window},
        {sender + "busy:1000ms rwnd_limited:100ms(10.0%) snd_wnd:60000 cwnd:40 unacked:46", ss_limit::congestion_window},
        // The window offered now holds W: the counters since the start tell of before.
        {sender + "busy:1000ms rwnd_limited:100ms(10.0%) snd_wnd:100000 cwnd:100 unacked:100",
         ss_limit::receiver_window_before},
        {sender + "busy:1000ms rwnd_limited:100ms(10.0%) snd_wnd:100000 cwnd:100 unacked:60", ss_limit::congestion_window},
        // A window of a few MSS: the receiving program does not read.
        {sender + "busy:1000ms rwnd_limited:900ms(90.0%) snd_wnd:2048", ss_limit::slow_reader},
        {sender + "busy:1000ms rwnd_limited:99ms(9.9%) cwnd:10 unacked:10", ss_limit::congestion_window},
        {sender + "busy:1000ms sndbuf_limited:500ms(50.0%) retrans:0/9 skmem:(r0,rb1,t0,tb4194304)", ss_limit::sender_buffer},
        {sender + "busy:1000ms sndbuf_limited:500ms(50.0%)", ss_limit::sender_buffer},
        // Below the maximum the paste gives: the program's SO_SNDBUF;
        // without it, the maximum may be as small.
        {sender + "busy:1000ms sndbuf_limited:500ms(50.0%) skmem:(r0,rb1,t0,tb65536)", ss_limit::sender_buffer},
        {wmem + sender + "busy:1000ms sndbuf_limited:500ms(50.0%) skmem:(r0,rb1,t0,tb65536)",
         ss_limit::program_send_buffer},
        {wmem + sender + "busy:1000ms sndbuf_limited:500ms(50.0%) skmem:(r0,rb1,t0,tb4194304)", ss_limit::sender_buffer},
        {sender + "busy:1000ms rwnd_limited:300ms(30.0%) sndbuf_limited:400ms(40.0%)", ss_limit::sender_buffer},
        {sender + "busy:1000ms rwnd_limited:400ms(40.0%) sndbuf_limited:400ms(40.0%)", ss_limit::receiver_window},
        {sender + "busy:1000ms rwnd_limited:50ms(5.0%) retrans:0/3 cwnd:10 unacked:6", ss_limit::loss},
        {sender + "busy:1000ms lost:1 cwnd:10 unacked:10", ss_limit::loss},
        // BBR: loss costs retransmissions, not rate.
        {"ESTAB 0 5 a:1 b:2\n\t bbr rtt:20/1 mss:1000 minrtt:19 bytes_acked:900000 busy:1000ms retrans:0/300 cwnd:10 "
         "unacked:10", ss_limit::congestion_window},
        // At 90 % of the link's payload rate, the link is full, whatever was lost.
        {sender + "busy:1000ms retrans:0/300 cwnd:10 unacked:10 delivery_rate 9Mbps", ss_limit::link_full},
        {sender + "busy:1000ms retrans:0/300 cwnd:10 unacked:10 delivery_rate 8.9Mbps", ss_limit::loss},
        {sender + "busy:1000ms cwnd:10 unacked:10 delivery_rate 9Mbps app_limited", ss_limit::application},
        {sender + "busy:1000ms retrans:0/3 app_limited cwnd:10 unacked:10", ss_limit::application},
        {sender + "busy:1000ms retrans:0/3 cwnd:10 unacked:5", ss_limit::application},
        {sender + "busy:1000ms cwnd:10 unacked:6", ss_limit::congestion_window},
        {sender + "cwnd:10 unacked:6", ss_limit::no_counters},
        // Nothing in flight, or never more than a first flight (10 MSS): idle.
        {"ESTAB 0 0 a:1 b:2\n\t cubic rtt:20/1 mss:1000 minrtt:19 bytes_acked:900000 busy:1000ms cwnd:10", ss_limit::idle},
        {"ESTAB 0 0 a:1 b:2\n\t cubic rtt:20/1 mss:1448 minrtt:19 bytes_acked:1 cwnd:10", ss_limit::idle},
        {"ESTAB 0 9 a:1 b:2\n\t cubic rtt:20/1 mss:1000 minrtt:19 bytes_acked:10000 unacked:9 busy:9ms", ss_limit::idle},
        // The figures stop before minrtt: cut.
        {"ESTAB 0 9 a:1 b:2\n\t cubic rtt:20/1 mss:1000 bytes_acked:900000 unacked:9 busy:9", ss_limit::cut},
        {"SYN-SENT 0 1 a:1 b:2\n\t cubic rtt:20/1 mss:1000 cwnd:10", ss_limit::idle},
        {"FIN-WAIT-1 0 50000 a:1 b:2\n\t cubic rtt:20/1 mss:1000 minrtt:19 bytes_acked:900000 busy:1000ms "
         "rwnd_limited:900ms(90.0%) snd_wnd:60000 cwnd:60 unacked:60", ss_limit::receiver_window},
        {"LAST-ACK 0 1 a:1 b:2\n\t cubic rtt:20/1 mss:1000 minrtt:19 bytes_received:900000", ss_limit::closed},
        {"TIME-WAIT 0 0 a:1 b:2\n\t cubic rtt:20/1 mss:1000 minrtt:19 bytes_received:900000", ss_limit::closed},
        {receiver + "busy:1000ms rwnd_limited:900ms(90.0%)", ss_limit::receiver},
        {"ESTAB 0 0 a:1 b:2\n\t cubic rtt:20/1 mss:1000 minrtt:19 bytes_received:10000", ss_limit::idle},
        // Unread bytes waiting, its buffer half full or more: the program does not read.
        {"ESTAB 69920 0 a:1 b:2\n\t skmem:(r131000,rb131072) cubic rtt:20/1 mss:1000 minrtt:19 bytes_received:900000",
         ss_limit::slow_reader},
        {"ESTAB 69920 0 a:1 b:2\n\t cubic rtt:20/1 mss:1000 minrtt:19 bytes_received:900000", ss_limit::slow_reader},
        {"ESTAB 69920 0 a:1 b:2\n\t skmem:(r65000,rb131072) cubic rtt:20/1 mss:1000 minrtt:19 bytes_received:900000",
         ss_limit::receiver},
        {"ESTAB 3999 0 a:1 b:2\n\t cubic rtt:20/1 mss:1000 minrtt:19 bytes_received:900000", ss_limit::receiver},
    };
    for (const auto& [text, want] : cases) {
        const auto got = read_all(text + "\n", {10e6, 100000});
        ASSERT_EQ(got.size(), 1u) << text;
        EXPECT_EQ(limit(got[0]), want) << text;
    }
}

// A receiver's buffer against what the window needs (the page's tcp_rmem
// maximum for it), and filled where rcv_space reaches what rb gives.
TEST(SsReceiver, BufferAgainstTheWindow)
{
    constexpr std::int32_t window = 1000000;
    const double needed = linux_buffer_needed(window);
    const double gives = linux_window_reach(static_cast<std::int32_t>(needed - 1));
    const struct {
        double rb, rcv_space;
        bool reaches, filled;
        double tcp_rmem_max, rmem_max;
        bool program_buffer, rmem_max_short;
    } cases[] = {
        {needed, static_cast<double>(linux_window_reach(static_cast<std::int32_t>(needed))), true, true, none, none, false, false},
        {needed, 0, true, false, none, none, false, false},
        {needed - 1, gives, false, true, none, none, false, false},
        {0, 0, false, true, none, none, false, false},
        // Filled, short of W, below the tcp_rmem maximum: the program's own
        // SO_RCVBUF, which net.core.rmem_max may cap short of W too.
        {needed - 1, gives, false, true, needed, none, true, false},
        {needed - 1, gives, false, true, needed - 1, needed / 2, false, false},
        {needed - 1, gives, false, true, 6291456, needed / 2 - 1, true, true},
        {needed - 1, 0, false, false, 6291456, none, false, false},
        // The program read W in a round trip: the window reached it.
        {needed - 1, window, true, true, 6291456, none, false, false},
    };
    for (const auto& [rb, rcv_space, reaches, filled, tcp_rmem_max, rmem_max, program_buffer, rmem_max_short] : cases) {
        const string figures = "bytes_received:5 skmem:(r0,rb" + std::to_string(static_cast<long long>(rb))
                               + ",t0,tb1) rcv_space:" + std::to_string(static_cast<long long>(rcv_space));
        const auto got = read_all("ESTAB 0 0 a:1 b:2\n\t " + figures + "\n");
        ASSERT_EQ(got.size(), 1u);
        const ss_paste paste{1, none, tcp_rmem_max, none, rmem_max, none};
        const ss_receiver_reading reading = ss_receiver(got[0], window, paste);
        EXPECT_EQ(reading.buffer_reaches, reaches) << figures;
        EXPECT_EQ(reading.filled, filled) << figures;
        EXPECT_EQ(reading.program_buffer, program_buffer) << figures;
        EXPECT_EQ(reading.rmem_max_short, rmem_max_short) << figures;
        EXPECT_EQ(reading.buffer_needed, needed);
    }
}

// Real captures: the data connection (the one that moved the most bytes)
// gets the state it was made in, on the sender; on the receiver it is the
// receiver, whose buffer falls short of the link's product, filled, only
// where its tcp_rmem was held at or below the product. The captures of
// tests/ss/own are named STATE-CC-END.txt; the link bench's, in
// tests/ss/fixtures, are listed in its index.json.
string contents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const ss_connection& data_connection(const std::vector<ss_connection>& connections)
{
    const auto moved = [](const ss_connection& c) {
        return std::max(std::isnan(c.bytes_acked) ? 0 : c.bytes_acked, std::isnan(c.bytes_received) ? 0 : c.bytes_received);
    };
    const ss_connection* most = &connections.front();
    for (const ss_connection& c : connections)
        most = moved(c) > moved(*most) ? &c : most;
    return *most;
}

// Under BBR, loss costs retransmissions, not rate: the path holds it back.
ss_limit state_limit(const string& state, bool bbr)
{
    if (state == "loss" && bbr)
        return ss_limit::congestion_window;
    if (state == "rwnd")
        return ss_limit::receiver_window;
    if (state == "sndbuf")
        return ss_limit::sender_buffer;
    if (state == "loss")
        return ss_limit::loss;
    if (state == "app")
        return ss_limit::application;
    ADD_FAILURE() << "no such state: " << state;
    return ss_limit::no_counters;
}

struct capture {
    std::filesystem::path file;
    string state;
    bool receiver;
    std::int32_t product;
};

std::vector<capture> captures()
{
    const std::filesystem::path folder = OKMIAR_SS_CAPTURES;
    std::vector<capture> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "own")) {
        const string name = entry.path().stem().string();
        if (entry.path().extension() == ".txt")
            // 50 Mbit/s x 20 ms (tests/ss/own/README.md).
            found.push_back({entry.path(), name.substr(0, name.find('-')), name.ends_with("-receiver"), 125000});
    }
    const std::filesystem::path index = folder / "fixtures" / "index.json";
    if (std::filesystem::exists(index)) {
        const string text = contents(index);
        std::smatch product;
        EXPECT_TRUE(std::regex_search(text, product, std::regex(R"re("product_bytes": *([0-9]+))re")));
        // Those that iperf3 made; ss_captures_test.cpp reads the bench's own program's.
        const std::regex entry(R"re("file": *"([^"]+)"[^}]*"state": *"([^"]+)"[^}]*"end": *"([^"]+)"[^}]*"transfer": *"iperf3)re");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it)
            found.push_back({folder / "fixtures" / (*it)[1].str(), (*it)[2], (*it)[3] == "receiver",
                             std::stoi(product[1])});
    }
    return found;
}

TEST(SsCaptures, EachGetsItsState)
{
    const auto all = captures();
    EXPECT_GE(all.size(), 16u);
    for (const capture& c : all) {
        const string name = c.file.filename().string();
        const auto connections = read_all(contents(c.file));
        // The data connection and iperf3's control connection.
        ASSERT_EQ(connections.size(), 2u) << name;
        const ss_connection& data = data_connection(connections);
        if (c.receiver) {
            EXPECT_EQ(limit(data), ss_limit::receiver) << name;
            const ss_receiver_reading reading = ss_receiver(data, c.product, ss_paste{1, none, none, none, none, none});
            EXPECT_EQ(!reading.buffer_reaches && reading.filled, c.state == "rwnd") << name;
        } else {
            EXPECT_EQ(limit(data), state_limit(c.state, name.find("-bbr") != string::npos)) << name;
        }
        for (const ss_connection& each : connections) {
            EXPECT_FALSE(std::isnan(each.mss) || std::isnan(each.rtt) || std::isnan(each.rb)) << name;
            // iperf3's control connection carried a few hundred bytes.
            if (&each != &data)
                EXPECT_EQ(limit(each), ss_limit::idle) << name;
        }
    }
}

} // namespace
