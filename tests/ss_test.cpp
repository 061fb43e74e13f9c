// The reader of `ss -tmi` output: each figure as ss prints it, the lines
// it skips, and the verdict on real captures, each made in a known state.
#include "ss.h"

#include "tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using std::string;

std::vector<ss_connection> read_all(const string& text)
{
    std::vector<ss_connection> out(ss_most_connections(static_cast<std::uint32_t>(text.size())));
    const std::uint32_t count = ss_read(text.data(), static_cast<std::uint32_t>(text.size()), out.data(),
                                        static_cast<std::uint32_t>(out.size()));
    out.resize(count);
    return out;
}

string address(const string& text, double at, double length)
{
    return text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(length));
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
    const auto got = read_all(text);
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
        {c.bytes_acked, 11646902}, {c.notsent, 191864},
    };
    for (const auto& [value, want] : expected)
        EXPECT_DOUBLE_EQ(value, want);
    EXPECT_TRUE(std::isnan(c.bytes_received));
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
    EXPECT_EQ(ss_read(two.data(), static_cast<std::uint32_t>(two.size()), out.data(), 1), 1u);
    EXPECT_EQ(out[0].mss, 1);
    EXPECT_EQ(out[1].mss, -1);
    EXPECT_EQ(ss_read(two.data(), static_cast<std::uint32_t>(two.size()), out.data(), 0), 0u);
}

// Each rule, from the figures alone.
TEST(SsVerdict, EachRuleInItsOrder)
{
    const struct {
        const char* figures;
        ss_limit limit;
    } cases[] = {
        {"bytes_acked:9000 busy:1000ms rwnd_limited:100ms(10.0%)", ss_limit::receiver_window},
        {"bytes_acked:9000 busy:1000ms rwnd_limited:99ms(9.9%) cwnd:10 unacked:10", ss_limit::congestion_window},
        {"bytes_acked:9000 busy:1000ms sndbuf_limited:500ms(50.0%) retrans:0/9", ss_limit::sender_buffer},
        {"bytes_acked:9000 busy:1000ms rwnd_limited:300ms(30.0%) sndbuf_limited:400ms(40.0%)", ss_limit::sender_buffer},
        {"bytes_acked:9000 busy:1000ms rwnd_limited:400ms(40.0%) sndbuf_limited:400ms(40.0%)", ss_limit::receiver_window},
        {"bytes_acked:9000 busy:1000ms rwnd_limited:50ms(5.0%) retrans:0/3 cwnd:10 unacked:6", ss_limit::loss},
        {"bytes_acked:9000 busy:1000ms lost:1 cwnd:10 unacked:10", ss_limit::loss},
        {"bytes_acked:9000 busy:1000ms retrans:0/3 app_limited cwnd:10 unacked:10", ss_limit::application},
        {"bytes_acked:9000 busy:1000ms retrans:0/3 cwnd:10 unacked:5", ss_limit::application},
        {"bytes_acked:9000 busy:1000ms app_limited cwnd:10 unacked:10", ss_limit::application},
        {"bytes_acked:9000 busy:1000ms cwnd:10 unacked:5", ss_limit::application},
        {"bytes_acked:9000 busy:1000ms cwnd:10 unacked:6", ss_limit::congestion_window},
        {"bytes_acked:9000 cwnd:10", ss_limit::no_counters},
        {"cwnd:10", ss_limit::application},
        {"bytes_acked:9000 bytes_received:9001 busy:1000ms rwnd_limited:900ms(90.0%)", ss_limit::receiver},
    };
    for (const auto& [figures, want] : cases) {
        const auto got = read_all("ESTAB 0 0 a:1 b:2\n\t" + string(figures) + "\n");
        ASSERT_EQ(got.size(), 1u) << figures;
        EXPECT_EQ(limit(got[0]), want) << figures;
    }
}

// A receiver's buffer against what the window needs (the page's tcp_rmem
// maximum for it), and filled where rcv_space reaches what rb gives.
TEST(SsReceiver, BufferAgainstTheWindow)
{
    constexpr std::int32_t window = 1000000;
    const double needed = linux_buffer_needed(window);
    const double gives = linux_window_reach(static_cast<std::int32_t>(needed));
    const struct {
        double rb, rcv_space;
        bool reaches, filled;
    } cases[] = {
        {needed, gives, true, true},
        {needed, gives - 1, true, false},
        {needed - 1, gives, false, true},
        {0, 0, false, true},
    };
    for (const auto& [rb, rcv_space, reaches, filled] : cases) {
        const string figures = "bytes_received:5 skmem:(r0,rb" + std::to_string(static_cast<long long>(rb))
                               + ",t0,tb1) rcv_space:" + std::to_string(static_cast<long long>(rcv_space));
        const auto got = read_all("ESTAB 0 0 a:1 b:2\n\t " + figures + "\n");
        ASSERT_EQ(got.size(), 1u);
        const ss_receiver_reading reading = ss_receiver(got[0], window);
        EXPECT_EQ(reading.buffer_reaches, reaches) << figures;
        EXPECT_EQ(reading.filled, filled) << figures;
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

ss_limit state_limit(const string& state)
{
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
            const ss_receiver_reading reading = ss_receiver(data, c.product);
            EXPECT_EQ(!reading.buffer_reaches && reading.filled, c.state == "rwnd") << name;
        } else {
            EXPECT_EQ(limit(data), state_limit(c.state)) << name;
        }
        for (const ss_connection& each : connections)
            EXPECT_FALSE(std::isnan(each.mss) || std::isnan(each.rtt) || std::isnan(each.rb)) << name;
    }
}

} // namespace
