// The advice's numbers at the edges of each system's defaults, worked out by
// hand: no command lowers a default, and none is given where the default
// already allows the window.
#include "tuning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

using std::int32_t;
using std::int64_t;
using need = macos_need;

struct tuning_case {
    int32_t window, usable, shift;
    bool experimental;
    int32_t registry, options_1323, linux_max;
    macos_need macos;
    int32_t autorcvbufmax, macos_sockbuf, recvbuf_max, freebsd_sockbuf;
};

constexpr int32_t mib = 1 << 20;

const tuning_case cases[] = {
    // Up to 65535 the registry gets 65535, above every default it has.
    {0, 0, 0, false, 65535, 0, 32 * mib, need::nothing, 0, 0, 0, 0},
    {-18980, 0, 0, false, 65535, 0, 32 * mib, need::nothing, 0, 0, 0, 0},
    {20440, 20440, 0, false, 65535, 0, 32 * mib, need::nothing, 0, 0, 0, 0},
    {65535, 65535, 0, false, 65535, 0, 32 * mib, need::nothing, 0, 0, 0, 0},
    {65536, 65536, 1, false, 65536, 3, 32 * mib, need::nothing, 0, 0, 0, 0},
    // FreeBSD's defaults let a buffer reach 2 MiB x 8/9.
    {1864135, 1864135, 5, false, 1864135, 3, 32 * mib, need::nothing, 0, 0, 0, 0},
    {1864136, 1864136, 5, false, 1864136, 3, 32 * mib, need::nothing, 0, 0, 0, 2359296},
    // Every Mac allows 2 MiB; one with at least 4 GB allows 4 MiB.
    {2 * mib, 2 * mib, 6, false, 2 * mib, 3, 32 * mib, need::nothing, 0, 0, 0, 2359296},
    {2 * mib + 1, 2 * mib + 1, 6, false, 2 * mib + 1, 3, 32 * mib, need::under_4_gb, 2 * mib + 1, 0, 2 * mib + 1,
     2359298},
    {4 * mib, 4 * mib, 7, false, 4 * mib, 3, 32 * mib, need::under_4_gb, 4 * mib, 0, 4 * mib, 4718592},
    {4 * mib + 1, 4 * mib + 1, 7, false, 4 * mib + 1, 3, 32 * mib, need::raise, 4 * mib + 1, 0, 4 * mib + 1,
     4718594},
    // macOS's 8 MiB maxsockbuf holds 7,456,540 bytes.
    {7456540, 7456540, 7, false, 7456540, 3, 32 * mib, need::raise, 7456540, 0, 7456540, 8388608},
    {7456541, 7456541, 7, false, 7456541, 3, 32 * mib, need::raise, 7456541, 8388609, 7456541, 8388609},
    // Windows' normal level allows 65535 << 8.
    {16776960, 16776960, 8, false, 16776960, 3, 32 * mib, need::raise, 16776960, 18874080, 16776960, 18874080},
    {16776961, 16776961, 9, true, 16776961, 3, 32 * mib, need::raise, 16776961, 18874082, 16776961, 18874082},
    // The highest maxsockbuf of any Mac, 32 MiB, holds 29,826,161 bytes.
    {29826161, 29826161, 9, true, 29826161, 3, 59652322, need::raise, 29826161, 32 * mib, 29826161, 32 * mib},
    {29826162, 29826162, 9, true, 29826162, 3, 59652324, need::beyond_every_mac, 0, 0, 29826162, 33554433},
    {32 * mib, 32 * mib, 10, true, 32 * mib, 3, 64 * mib, need::beyond_every_mac, 0, 0, 32 * mib, 37748736},
    {1073725440, 1073725440, 14, true, 1073725440, 3, 2147450880, need::beyond_every_mac, 0, 0, 1073725440,
     1207941120},
    // Beyond what TCP carries: the advice is for the largest window.
    {1073725441, 1073725440, 15, true, 1073725440, 3, 2147450880, need::beyond_every_mac, 0, 0, 1073725440,
     1207941120},
    {2147483647, 1073725440, 15, true, 1073725440, 3, 2147450880, need::beyond_every_mac, 0, 0, 1073725440,
     1207941120},
};

TEST(Tuning, EachSystemAtTheEdgesOfItsDefaults)
{
    for (const tuning_case& c : cases) {
        const int32_t w = c.window;
        EXPECT_EQ(usable_window(w), c.usable) << w;
        EXPECT_EQ(window_scale(w), c.shift) << w;
        EXPECT_EQ(needs_experimental_level(w), c.experimental) << w;
        EXPECT_EQ(registry_window(w), c.registry) << w;
        EXPECT_EQ(registry_1323_options(w), c.options_1323) << w;
        EXPECT_EQ(linux_buffer_max(w), c.linux_max) << w;
        EXPECT_EQ(macos_change(w), c.macos) << w;
        EXPECT_EQ(macos_autorcvbufmax(w), c.autorcvbufmax) << w;
        EXPECT_EQ(macos_maxsockbuf(w), c.macos_sockbuf) << w;
        EXPECT_EQ(freebsd_recvbuf_max(w), c.recvbuf_max) << w;
        EXPECT_EQ(freebsd_maxsockbuf(w), c.freebsd_sockbuf) << w;
    }
}

TEST(Tuning, ScaleFactors)
{
    EXPECT_EQ(scale_factor(0), 1);
    EXPECT_EQ(largest_scaled_window(0), 65535);
    EXPECT_EQ(scale_factor(14), 16384);
    EXPECT_EQ(largest_scaled_window(14), largest_window);
}

// What the rules promise, over every window up to the largest in steps
// that land on and beside each edge: a buffer that the settings allow
// holds the window, and no setting is lowered.
TEST(Tuning, SettingsHoldTheWindowAndLowerNothing)
{
    for (int64_t w = 0; w <= largest_window; w += 65521) {
        for (const int32_t window : {static_cast<int32_t>(w), static_cast<int32_t>(std::min<int64_t>(w + 1, largest_window))}) {
            EXPECT_GE(linux_buffer_max(window), 2 * int64_t{window});
            EXPECT_GE(linux_buffer_max(window), linux_default_max);
            if (const int32_t sockbuf = macos_maxsockbuf(window)) {
                EXPECT_GT(sockbuf, macos_maxsockbuf_default) << window;
                EXPECT_LE(sockbuf, macos_maxsockbuf_ceiling) << window;
            }
            if (macos_change(window) == macos_need::raise) {
                const int32_t sockbuf = std::max(macos_maxsockbuf(window), macos_maxsockbuf_default);
                EXPECT_GE(bsd_buffer_room(sockbuf), window);
                EXPECT_GE(macos_autorcvbufmax(window), window);
            }
            const int32_t recvbuf = std::max(freebsd_recvbuf_max(window), freebsd_default);
            const int32_t sockbuf = std::max(freebsd_maxsockbuf(window), freebsd_default);
            EXPECT_GE(std::min(recvbuf, bsd_buffer_room(sockbuf)), window) << window;
            if (freebsd_maxsockbuf(window) != 0)
                EXPECT_GE(bsd_buffer_room(sockbuf), recvbuf) << window;
        }
    }
}

} // namespace
