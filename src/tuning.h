#pragma once

// The numbers of the advice on applying a window: what each system needs
// changed, if anything, so that its receive buffer can grow to the window.
// Every function takes the console's window and first clamps it to what TCP
// can carry. A command only ever raises a setting: where a system's default
// already allows the window, the answer is "nothing to change" (0 or false).

#include <cstdint>

// TCP's window field has 16 bits and a scale shift of at most 14.
constexpr std::int32_t largest_unscaled_window = 65535;
constexpr std::int32_t largest_window = largest_unscaled_window << 14;

// The window to configure: the console's window within 0 and the largest
// that TCP can use.
std::int32_t usable_window(std::int32_t window);

// The TCP window scale shift a window needs: the smallest shift with
// 65535 << shift at or above the window, 0 up to 65535. 15 means that no
// shift is enough.
std::int32_t window_scale(std::int32_t window);
// What a shift of 0 to 14 multiplies the window field by, and the largest
// window it allows.
std::int32_t scale_factor(std::int32_t shift);
std::int32_t largest_scaled_window(std::int32_t shift);

// Windows Vista and later: the default auto-tuning level, normal, lets the
// window grow to 65535 << 8; only a larger one needs experimental. No lower
// level is ever advised, since each caps every connection on the machine.
constexpr std::int32_t normal_level_largest = largest_unscaled_window << 8;
bool needs_experimental_level(std::int32_t window);

// Windows 2000 to Server 2003: the TcpWindowSize value, the window but
// never below 65535, which is at or above every default of these systems
// (17,520 on Ethernet under Windows 2000, at most 65535 otherwise), so that
// a small window lowers nothing; and Tcp1323Opts: 3 (scaling and time
// stamps) for a window above 65535, 0 where the value needs no change.
std::int32_t registry_window(std::int32_t window);
std::int32_t registry_1323_options(std::int32_t window);

// Linux: the kernel keeps about half of a socket buffer for its own
// overhead, so the buffer's maximum (the third value of tcp_rmem, and of
// tcp_wmem for a sender) is twice the window, and never below 32 MiB, the
// default of current kernels. The command raises it only where it is lower.
constexpr std::int32_t linux_default_max = 32 << 20;
std::int32_t linux_buffer_max(std::int32_t window);

// macOS and FreeBSD: a socket buffer holds at most 8/9 of
// kern.ipc.maxsockbuf (one 256-byte mbuf for every 2048-byte cluster), and
// the window is about the buffer itself.
std::int32_t bsd_buffer_room(std::int32_t maxsockbuf);
std::int32_t bsd_maxsockbuf_for(std::int32_t buffer);

// macOS: net.inet.tcp.autorcvbufmax is 4 MiB on a Mac with at least 4 GB of
// memory and 2 MiB on one with less; kern.ipc.maxsockbuf is 8 MiB and goes
// no higher than a ceiling set from the memory, 32 MiB at most.
constexpr std::int32_t macos_autorcvbufmax_default = 4 << 20;
constexpr std::int32_t macos_autorcvbufmax_small = 2 << 20;
constexpr std::int32_t macos_maxsockbuf_default = 8 << 20;
constexpr std::int32_t macos_maxsockbuf_ceiling = 32 << 20;
enum class macos_need : std::int32_t {
    nothing,          // every Mac allows the window
    under_4_gb,       // only a Mac with less than 4 GB needs autorcvbufmax raised
    raise,            // autorcvbufmax, and maxsockbuf where needed
    beyond_every_mac, // more than a buffer can hold under the highest ceiling
};
macos_need macos_change(std::int32_t window);
// The values to set, 0 where that setting needs no change.
std::int32_t macos_autorcvbufmax(std::int32_t window);
std::int32_t macos_maxsockbuf(std::int32_t window);

// FreeBSD: net.inet.tcp.recvbuf_max and kern.ipc.maxsockbuf are both 2 MiB,
// so a buffer reaches 8/9 of 2 MiB. The values to set, 0 where that
// setting needs no change.
constexpr std::int32_t freebsd_default = 2 << 20;
std::int32_t freebsd_recvbuf_max(std::int32_t window);
std::int32_t freebsd_maxsockbuf(std::int32_t window);
