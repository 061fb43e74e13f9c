// The reader on what each iproute2 release's ss printed of the same live
// connections, in each form users paste (tests/ss/versions/index.json, made
// by capture.py there): every socket the index says ss showed with figures
// is read, with its addresses, its mss and, where how it was made says
// what held it back, that verdict. The forms the index marks as not read
// yet are skipped, with the reason.
#include "ss.h"

#include <gtest/gtest.h>

#include <algorithm>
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
};

struct fixture {
    string file, reader_today;
    std::vector<socket_truth> sockets;
};

// index.json as capture.py writes it: one capture from each "file" to the
// next, its sockets each a flat object.
std::vector<fixture> fixtures()
{
    const string text = contents(std::filesystem::path(OKMIAR_SS_CAPTURES) / "versions" / "index.json");
    const std::regex file(R"re("file": *"([^"]+)")re");
    const std::regex today(R"re("reader_today": *"([^"]*)")re");
    const std::regex socket(R"re(\{[^{}]*"local": *"([^"]+)",\s*"peer": *"([^"]+)",\s*"mss": *(null|[0-9]+),\s*)re"
                            R"re("figures": *(true|false),\s*"limited_by": *(null|"[a-z_]+")[^{}]*\})re");
    std::vector<fixture> found;
    std::vector<std::size_t> starts;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), file); it != std::sregex_iterator(); ++it) {
        starts.push_back(static_cast<std::size_t>(it->position()));
        found.push_back({(*it)[1], "", {}});
    }
    starts.push_back(text.size());
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        const string part = text.substr(starts[i], starts[i + 1] - starts[i]);
        std::smatch reader;
        if (std::regex_search(part, reader, today))
            found[i].reader_today = reader[1];
        for (auto it = std::sregex_iterator(part.begin(), part.end(), socket); it != std::sregex_iterator(); ++it) {
            const string limited = (*it)[5];
            found[i].sockets.push_back({(*it)[1], (*it)[2], limited == "null" ? "" : limited.substr(1, limited.size() - 2),
                                        (*it)[3] == "null" ? NAN : std::stod((*it)[3]), (*it)[4] == "true"});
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
    }
    return "?";
}

// One fixture: a failed assertion ends only its own check.
void check(const fixture& f)
{
    const string text = contents(std::filesystem::path(OKMIAR_SS_CAPTURES) / "versions" / f.file);
    ASSERT_FALSE(text.empty());
    std::vector<ss_connection> out(ss_most_connections(static_cast<std::uint32_t>(text.size())));
    out.resize(ss_read(text.data(), static_cast<std::uint32_t>(text.size()), out.data(),
                       static_cast<std::uint32_t>(out.size())));
    std::vector<socket_truth> expected;
    for (const socket_truth& s : f.sockets)
        if (s.figures)
            expected.push_back(s);
    ASSERT_EQ(out.size(), expected.size());
    // ss prints them in the kernel's order: each connection read is the
    // index's first one left with its addresses.
    for (const ss_connection& c : out) {
        const string local = text.substr(static_cast<std::size_t>(c.local_at), static_cast<std::size_t>(c.local_length));
        const string peer = text.substr(static_cast<std::size_t>(c.peer_at), static_cast<std::size_t>(c.peer_length));
        const auto truth = std::find_if(expected.begin(), expected.end(),
                                        [&](const socket_truth& s) { return s.local == local && s.peer == peer; });
        ASSERT_NE(truth, expected.end()) << local << " " << peer;
        if (truth->mss == 0)
            EXPECT_TRUE(std::isnan(c.mss)) << local;
        else if (!std::isnan(truth->mss))
            EXPECT_EQ(c.mss, truth->mss) << local;
        if (!truth->limited_by.empty())
            EXPECT_STREQ(limit_name(c.limit), truth->limited_by.c_str()) << local;
        expected.erase(truth);
    }
}

TEST(SsVersions, EachReleaseEachForm)
{
    const auto all = fixtures();
    ASSERT_FALSE(all.empty());
    for (const fixture& f : all) {
        SCOPED_TRACE(f.file);
        if (!f.reader_today.starts_with("fails"))
            check(f);
    }
}

TEST(SsVersions, FormsNotReadYet)
{
    string skipped;
    for (const fixture& f : fixtures())
        if (f.reader_today.starts_with("fails"))
            skipped += "\n" + f.file + ": " + f.reader_today;
    if (!skipped.empty())
        GTEST_SKIP() << "marked in tests/ss/versions/index.json as not read by today's reader:" << skipped;
}

} // namespace
