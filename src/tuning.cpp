// The numbers of the advice on applying a window, one system at a time.
#include "tuning.h"

#include <algorithm>
#include <cstdint>

namespace {

using std::int32_t;
using std::int64_t;

// The registry takes TcpWindowSize up to 0x3FFFFFFF, above any TCP window.
static_assert(largest_window <= 0x3FFFFFFF);

} // namespace

int32_t usable_window(int32_t window)
{
    return std::clamp(window, 0, largest_window);
}

int32_t window_scale(int32_t window)
{
    int32_t shift = 0;
    while (shift <= 14 && largest_scaled_window(shift) < window)
        ++shift;
    return shift;
}

int32_t scale_factor(int32_t shift)
{
    return int32_t{1} << std::clamp(shift, 0, 14);
}

int32_t largest_scaled_window(int32_t shift)
{
    return largest_unscaled_window * scale_factor(shift);
}

bool needs_experimental_level(int32_t window)
{
    return usable_window(window) > normal_level_largest;
}

int32_t registry_window(int32_t window)
{
    return std::max(usable_window(window), largest_unscaled_window);
}

int32_t registry_1323_options(int32_t window)
{
    return usable_window(window) > largest_unscaled_window ? 3 : 0;
}

int32_t linux_buffer_max(int32_t window)
{
    // Twice the largest window still fits: 2 x (65535 << 14) < 2^31.
    return std::max(2 * usable_window(window), linux_default_max);
}

int32_t bsd_buffer_room(int32_t maxsockbuf)
{
    return static_cast<int32_t>(int64_t{maxsockbuf} * 2048 / (256 + 2048));
}

int32_t bsd_maxsockbuf_for(int32_t buffer)
{
    return static_cast<int32_t>((int64_t{buffer} * 9 + 7) / 8);
}

macos_need macos_change(int32_t window)
{
    const int32_t usable = usable_window(window);
    if (usable <= macos_autorcvbufmax_small)
        return macos_need::nothing;
    if (usable <= macos_autorcvbufmax_default)
        return macos_need::under_4_gb;
    if (usable <= bsd_buffer_room(macos_maxsockbuf_ceiling))
        return macos_need::raise;
    return macos_need::beyond_every_mac;
}

int32_t macos_autorcvbufmax(int32_t window)
{
    const macos_need need = macos_change(window);
    return need == macos_need::under_4_gb || need == macos_need::raise ? usable_window(window) : 0;
}

int32_t macos_maxsockbuf(int32_t window)
{
    if (macos_change(window) != macos_need::raise)
        return 0;
    const int32_t needed = bsd_maxsockbuf_for(usable_window(window));
    return needed > macos_maxsockbuf_default ? needed : 0;
}

int32_t freebsd_recvbuf_max(int32_t window)
{
    const int32_t usable = usable_window(window);
    return usable > freebsd_default ? usable : 0;
}

int32_t freebsd_maxsockbuf(int32_t window)
{
    const int32_t usable = usable_window(window);
    if (usable <= bsd_buffer_room(freebsd_default))
        return 0;
    // Room for recvbuf_max whole, whether raised or left at its default.
    return bsd_maxsockbuf_for(std::max(usable, freebsd_default));
}
