// The reader on real captures, against what made them. What each iproute2
// release's ss printed of the same live connections, in each form users
// paste (tests/ss/versions/index.json, made by capture.py there): every
// socket the index says ss showed with figures is read, with its
// addresses, its mss and, where how it was made says what held it back,
// that verdict. The link bench's states made by its own program
// (tests/ss/fixtures, bench/link/linkbench/capture.py): each end's
// connections, one a stream and sample, with the limit each truly had.
// Those the indexes mark as not read yet are skipped, with the reason.
#include "ss.h"

#include <gtest/gtest.h>

#include <algorithm>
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

string contents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct socket_truth {
    string local, peer, limited_by;
    double mss; // 0: ss prints none; NaN: not known (a socket this process no longer held)
    bool figures;
    bool listening;
    string state;
};

struct fixture {
    std::filesystem::path file;
    string entry, reader_today;
    std::vector<socket_truth> sockets;
};

// An index.json as the capture scripts write it: one capture from each
// "file" to the next, its sockets each a flat object.
string state_in(const string& socket)
{
    std::smatch state;
    return std::regex_search(socket, state, std::regex(R"re("state": *"([A-Z0-9-]+)")re")) ? state[1].str() : "";
}

std::vector<fixture> fixtures(const char* folder)
{
    const std::filesystem::path at = std::filesystem::path(OKMIAR_SS_CAPTURES) / folder;
    const string text = contents(at / "index.json");
    const std::regex file(R"re("file": *"([^"]+)")re");
    const std::regex today(R"re("reader_today": *"([^"]*)")re");
    const std::regex socket(R"re(\{[^{}]*"local": *"([^"]+)",\s*"peer": *"([^"]+)",\s*"mss": *(null|[0-9]+),\s*)re"
                            R"re("figures": *(true|false),\s*"limited_by": *(null|"[a-z_]+")[^{}]*\})re");
    std::vector<fixture> found;
    std::vector<std::size_t> starts;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), file); it != std::sregex_iterator(); ++it) {
        starts.push_back(static_cast<std::size_t>(it->position()));
        found.push_back({at / (*it)[1].str(), "", "", {}});
    }
    starts.push_back(text.size());
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        const string part = text.substr(starts[i], starts[i + 1] - starts[i]);
        found[i].entry = part;
        std::smatch reader;
        if (std::regex_search(part, reader, today))
            found[i].reader_today = reader[1];
        for (auto it = std::sregex_iterator(part.begin(), part.end(), socket); it != std::sregex_iterator(); ++it) {
            const string limited = (*it)[5];
            found[i].sockets.push_back({(*it)[1], (*it)[2], limited == "null" ? "" : limited.substr(1, limited.size() - 2),
                                        (*it)[3] == "null" ? NAN : std::stod((*it)[3]), (*it)[4] == "true",
                                        (*it)[0].str().find(R"("state": "LISTEN")") != string::npos, state_in((*it)[0].str())});
        }
    }
    return found;
}

const char* limit_name(double limit)
{
    switch (static_cast<ss_limit>(static_cast<std::int32_t>(limit))) {
    case ss_limit::receiver_window: return "receiver_window";
    case ss_limit::sender_buffer: return "sender_buffer";
    case ss_limit::application: return "application";
    case ss_limit::loss: return "loss";
    case ss_limit::congestion_window: return "congestion_window";
    case ss_limit::no_counters: return "no_counters";
    case ss_limit::receiver: return "receiver";
    case ss_limit::slow_reader: return "slow_reader";
    case ss_limit::link_full: return "link_full";
    case ss_limit::idle: return "idle";
    case ss_limit::closed: return "closed";
    case ss_limit::cut: return "cut";
    case ss_limit::program_send_buffer: return "program_send_buffer";
    case ss_limit::receiver_window_before: return "receiver_window_before";
    }
    return "?";
}

// The reader's verdict against the index's truth: an idle connection is
// the application's, with nothing to send at all; a socket whose program
// has closed it (LAST-ACK) the reader calls closed, whatever still holds
// back what it has left to send.
bool same_limit(double limit, const string& truth, const string& entry_state = "")
{
    const string name = limit_name(limit);
    return name == truth || (name == "idle" && truth == "application") || (name == "closed" && entry_state == "LAST-ACK");
}

std::vector<ss_connection> read_all(const string& text)
{
    // Without the link: the fields of a page that the user has not filled.
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    std::vector<ss_connection> out(ss_most_connections(static_cast<std::uint32_t>(text.size())));
    ss_paste paste;
    out.resize(ss_read(text.data(), static_cast<std::uint32_t>(text.size()), out.data(),
                       static_cast<std::uint32_t>(out.size()), {none, none}, paste));
    return out;
}

string address(const string& text, double at, double length)
{
    return text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(length));
}

// One capture of a release: a failed assertion ends only its own check.
void check_release(const fixture& f)
{
    const string text = contents(f.file);
    ASSERT_FALSE(text.empty());
    const auto out = read_all(text);
    std::vector<socket_truth> expected;
    // Listening sockets are no connections: the reader leaves them out.
    for (const socket_truth& s : f.sockets)
        if (s.figures && !s.listening)
            expected.push_back(s);
    // Of two samples the reader gives the connections of the last, judged
    // by what changed since the first: the index lists both, in order.
    if (f.entry.find("; sleep 5; ") != string::npos)
        expected.erase(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(expected.size() / 2));
    ASSERT_EQ(out.size(), expected.size());
    // ss prints them in the kernel's order: each connection read is the
    // index's first one left with its addresses.
    for (const ss_connection& c : out) {
        const string local = address(text, c.local_at, c.local_length);
        const string peer = address(text, c.peer_at, c.peer_length);
        const auto truth = std::find_if(expected.begin(), expected.end(),
                                        [&](const socket_truth& s) { return s.local == local && s.peer == peer; });
        ASSERT_NE(truth, expected.end()) << local << " " << peer;
        if (truth->mss == 0)
            EXPECT_TRUE(std::isnan(c.mss)) << local;
        else if (!std::isnan(truth->mss))
            EXPECT_EQ(c.mss, truth->mss) << local;
        if (!truth->limited_by.empty())
            EXPECT_TRUE(same_limit(c.limit, truth->limited_by, truth->state)) << local << ": " << limit_name(c.limit) << ", not "
                                                                << truth->limited_by;
        expected.erase(truth);
    }
}

// One capture of the bench's program: its connections to or from port
// 5201 (not the listening socket), one a stream and sample, each with the
// limit the index gives.
void check_state(const fixture& f)
{
    std::smatch field;
    ASSERT_TRUE(std::regex_search(f.entry, field, std::regex(R"re("end": *"(sender|receiver)")re")));
    const bool receiver = field[1] == "receiver";
    ASSERT_TRUE(std::regex_search(f.entry, field, std::regex(R"re("limited_by": *(null|"([a-z_]+)"))re")));
    const string limited_by = field[2];
    std::size_t expected = 1;
    if (std::regex_search(f.entry, field, std::regex(R"re("streams": *([0-9]+))re")))
        expected = std::stoul(field[1]);
    const string text = contents(f.file);
    std::size_t found = 0;
    for (const ss_connection& c : read_all(text)) {
        const string local = address(text, c.local_at, c.local_length);
        const string peer = address(text, c.peer_at, c.peer_length);
        if (!(receiver ? local : peer).ends_with(":5201") || peer.ends_with(":*"))
            continue;
        ++found;
        EXPECT_EQ(c.mss, 1448) << local;
        if (!limited_by.empty())
            EXPECT_TRUE(same_limit(c.limit, limited_by)) << local << ": " << limit_name(c.limit) << ", not " << limited_by;
    }
    EXPECT_EQ(found, expected);
}

TEST(SsCaptures, EachReleaseEachForm)
{
    const auto all = fixtures("versions");
    ASSERT_FALSE(all.empty());
    for (const fixture& f : all) {
        SCOPED_TRACE(f.file.filename().string());
        if (!f.reader_today.starts_with("fails"))
            check_release(f);
    }
}

TEST(SsCaptures, EachBenchStateFromBothEnds)
{
    std::size_t checked = 0;
    for (const fixture& f : fixtures("fixtures")) {
        SCOPED_TRACE(f.file.filename().string());
        // The states made by the bench's own program; those of iperf3 are ss_test.cpp's.
        if (f.entry.find("\"limited_by\"") != string::npos && !f.reader_today.starts_with("fails")) {
            check_state(f);
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u);
}

// Both ends of one connection pasted together, the sender's and then the
// receiver's: the receiving program that does not read is what holds the
// sender's window back, and each end says so.
TEST(SsCaptures, BothEndsOfASlowReader)
{
    const std::filesystem::path at = std::filesystem::path(OKMIAR_SS_CAPTURES) / "fixtures";
    for (const char* cc : {"cubic", "bbr"}) {
        const string text = contents(at / (string("slowreader-") + cc + ".sender.txt"))
                            + contents(at / (string("slowreader-") + cc + ".receiver.txt"));
        std::size_t ends = 0;
        for (const ss_connection& c : read_all(text)) {
            const string local = address(text, c.local_at, c.local_length);
            const string peer = address(text, c.peer_at, c.peer_length);
            if (local.ends_with(":5201") || peer.ends_with(":5201")) {
                ++ends;
                EXPECT_STREQ(limit_name(c.limit), "slow_reader") << cc << ": " << local << " " << peer;
            }
        }
        EXPECT_EQ(ends, 2u) << cc;
    }
}

TEST(SsCaptures, NotReadYet)
{
    string skipped;
    for (const char* folder : {"versions", "fixtures"})
        for (const fixture& f : fixtures(folder))
            if (f.reader_today.starts_with("fails"))
                skipped += "\n" + f.file.filename().string() + ": " + f.reader_today;
    if (!skipped.empty())
        GTEST_SKIP() << "marked in tests/ss/*/index.json as not read by today's reader:" << skipped;
}

} // namespace
