#pragma once

// The numbers of the advice on applying a window: for each system, a model
// of how its receive buffer grows, written from that kernel's own source,
// and the settings with which the model reaches the window. Every function
// takes the console's window and first clamps it to what TCP can carry. A
// command only ever raises a setting: where the model, from a system's
// defaults, already reaches the window, the answer is "nothing to change"
// (0, or the enum's first value).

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

// Windows Vista and later. The default auto-tuning level, normal, lets the
// window grow to 65535 << 8. The level is machine-wide, and experimental is
// the less tested one, so it is advised only where the bandwidth-delay
// product itself is above normal's limit: where only the console's margin
// is, normal already fills the link. No lower level is ever advised.
constexpr std::int32_t normal_level_largest = largest_unscaled_window << 8;
enum class windows_level : std::int32_t {
    normal_fits,       // the whole window fits under normal
    normal_fills_link, // the product fits, the window with its margin does not
    experimental,      // the product itself needs experimental
};
windows_level windows_level_for(float bandwidth_kbit, float latency_ms, std::int32_t window);
// Whether the bandwidth-delay product of the typed values, in bytes, is
// above a number of bytes: decided exactly, without rounding the product.
bool product_above(float bandwidth_kbit, float latency_ms, std::int32_t bytes);

// Windows 2000 to Server 2003: the TcpWindowSize value, the window but
// never below 65535, which is at or above every default of these systems
// (17,520 on Ethernet under Windows 2000, at most 65535 otherwise), so that
// a small window lowers nothing; and Tcp1323Opts for a window above 65535:
// 1 turns on window scaling alone, 3 scaling and time stamps. The window
// needs only scaling; 3 is given since at such windows time stamps let TCP
// measure every round trip and guard against wrapped sequence numbers.
std::int32_t registry_window(std::int32_t window);
std::int32_t registry_1323_options(std::int32_t window);

// Linux (net/ipv4/tcp_input.c, tcp_rcv_space_adjust and
// tcp_win_from_space): autotuning grows the receive buffer up to the third
// value of tcp_rmem, and the window is about half of the buffer (the rest
// is the kernel's overhead, measured per socket since 6.6). The maximum's
// default (net/ipv4/tcp.c, tcp_init) is max(87380, min(6 MiB, a share of
// free memory)) before 4.20, max(131072, ...) since, and 32 MiB in place of
// 6 MiB since 2025, so 87,380 is the least any kernel allows. The sender's
// tcp_wmem maximum is max(65536, min(4 MiB, the share)), and a send buffer
// too needs about twice the window.
constexpr std::int32_t linux_least_rmem_max = 87380;
constexpr std::int32_t linux_least_wmem_max = 65536;
std::int32_t linux_window_reach(std::int32_t buffer_max);
// The maximum to set, 2 x window, or 0 where every kernel's default reaches
// the window.
std::int32_t linux_rmem_max(std::int32_t window);
std::int32_t linux_wmem_max(std::int32_t window);

// macOS (xnu). A socket buffer's size is checked by sbreserve
// (bsd/kern/uipc_socket2.c) against kern.ipc.maxsockbuf (sb_max): before
// xnu-10063 a buffer may hold at most 8/9 of it (one 256-byte mbuf for
// every 2048-byte cluster) and a larger step is refused; since, the size is
// clamped to sb_max itself. maxsockbuf is 8 MiB, lowered by mbinit
// (bsd/kern/uipc_mbuf.c) to the mbuf pool's high_sb_max, a sixteenth of the
// pool that ncl_table sizes from the memory; the sysctl refuses anything
// above high_sb_max with ERANGE. So each memory tier has its own ceiling.
// Autotuning (tcp_sbrcv_grow, bsd/netinet/tcp_input.c) grows the buffer up
// to net.inet.tcp.autorcvbufmax (tcp_subr.c: 4 MiB, 2 MiB under 4 GB), and
// the window is about the whole buffer. The sender's autosndbufmax is 4 MiB.
constexpr std::int32_t macos_tiers = 5;
enum class xnu : std::int32_t { before_10063, since_10063 };
// A tier's least memory in GB (0, 4, 8, 16, 32), its ceiling for maxsockbuf
// (4, 6, 8, 16, 32 MiB) and its defaults.
std::int32_t macos_tier_memory_gb(std::int32_t tier);
std::int32_t macos_tier_ceiling(std::int32_t tier);
std::int32_t macos_default_maxsockbuf(std::int32_t tier);
std::int32_t macos_default_autorcvbufmax(std::int32_t tier);
constexpr std::int32_t macos_autosndbufmax_default = 4 << 20;
// The most a buffer may hold under a maxsockbuf.
std::int32_t macos_buffer_room(std::int32_t maxsockbuf, xnu generation);
// How far a receive buffer grows: to autorcvbufmax where the room holds
// it; else before 10063 a step is refused and growth stops short of the
// room (at most the room), and since 10063 it stops at the room.
std::int32_t macos_reach(std::int32_t autorcvbufmax, std::int32_t maxsockbuf, xnu generation);
// The least tier whose Macs can hold the window once raised up to its
// ceiling, macos_tiers where none can.
std::int32_t macos_least_tier(std::int32_t window, xnu generation);
std::int32_t macos_least_tier_current(std::int32_t window);
std::int32_t macos_least_tier_older(std::int32_t window);

enum class macos_need : std::int32_t {
    nothing,          // every Mac allows the window
    under_4_gb,       // only a Mac with less than 4 GB needs autorcvbufmax raised
    raise,            // autorcvbufmax, and maxsockbuf where needed
    beyond_every_mac, // more than any Mac's buffer can hold
};
macos_need macos_change(std::int32_t window);
// The values to set, 0 where that setting needs no change. maxsockbuf is
// tried at 9/8 of the window first, which every xnu needs, and where a
// tier's ceiling refuses that, at the window itself, which serves since
// 10063 (macos_maxsockbuf_fallback).
std::int32_t macos_autorcvbufmax(std::int32_t window);
std::int32_t macos_maxsockbuf(std::int32_t window);
std::int32_t macos_maxsockbuf_fallback(std::int32_t window);
std::int32_t macos_autosndbufmax(std::int32_t window);

// FreeBSD. tcp_autorcvbuf (sys/netinet/tcp_input.c) grows the buffer from
// net.inet.tcp.recvspace (64 KiB) by half of itself at a time, up to
// net.inet.tcp.recvbuf_max (2 MiB); sbreserve_locked
// (sys/kern/uipc_sockbuf.c) refuses a size above sb_max_adj, 8/9 of
// kern.ipc.maxsockbuf (2 MiB), and a refused step turns autosizing off for
// the socket. From the defaults the buffer stops at 1,679,616 bytes. The
// window is about the whole buffer. The sender's sendbuf_max is 2 MiB.
constexpr std::int32_t freebsd_recvspace = 64 << 10;
constexpr std::int32_t freebsd_default = 2 << 20;
std::int32_t freebsd_buffer_room(std::int32_t maxsockbuf);
std::int32_t freebsd_reach(std::int32_t recvspace, std::int32_t recvbuf_max, std::int32_t maxsockbuf);
// The values to set, 0 where that setting needs no change: maxsockbuf at
// 9/8 of the largest step, so that the last one is taken.
std::int32_t freebsd_recvbuf_max(std::int32_t window);
std::int32_t freebsd_maxsockbuf(std::int32_t window);
std::int32_t freebsd_sendbuf_max(std::int32_t window);
