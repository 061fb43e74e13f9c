#pragma once

// What `ss -tmi` printed, connection by connection, and what held each one
// back, by the kernel's own counters. The page hands over the pasted text
// as it is; nothing here allocates, and any bytes at all are read without
// going beyond them.
//
// ss (iproute2, misc/ss.c) prints each socket as a state line (the state,
// Recv-Q, Send-Q, the local and the peer address, with `ss -mi` the netid
// before them) and, indented below it, one line of figures: tcp_stats_print
// writes those of struct tcp_info (include/uapi/linux/tcp.h, filled by
// tcp_get_info in net/ipv4/tcp.c), print_skmeminfo the socket's memory. A
// figure that is 0 is left out. Rates come from sprint_bw: bits per second,
// as plain digits under -n, otherwise with "%.3g" and k, M, G or T (before
// iproute2 5.7 "%.1f" with K or M), each followed by "bps".

#include <cstdint>

// What held a connection back, or what it is.
enum class ss_limit : std::int32_t {
    // A sender: the larger of the chronographs' two stalls (tcp_chrono_start
    // in net/ipv4/tcp_output.c), when it took at least ss_stall_percent of
    // the time the connection had data to send (tcpi_busy_time, which
    // tcp_get_info_chrono_stats sums over all three chronographs), in the
    // interval between two samples where the paste has them, else since the
    // connection's start.
    receiver_window, // rwnd_limited: tcp_write_xmit found the peer's window full
    sender_buffer,   // sndbuf_limited: tcp_cwnd_validate found the write queue empty and the
                     // program waiting for room in its send buffer (SOCK_NOSPACE)
    // From a single sample, a stall of the receiver's window whose window
    // has room now, more than tcp_tso_should_defer waits for (a third of
    // the smaller window, tcp_tso_win_divisor), goes on to the rules below:
    // the counters tell of before.
    //
    // Otherwise, where the kernel's last rate sample was limited by the program
    // (tcpi_delivery_rate_app_limited: too little data to fill the
    // congestion window, tcp_rate_check_app_limited in net/ipv4/tcp_rate.c),
    // or at most half the congestion window is in flight: too little to
    // count as filling it even in slow start (tcp_is_cwnd_limited in
    // include/net/tcp.h): the program. Likewise a connection that received
    // more than it sent, in exchanges: it sends too, held by its program,
    // and never read more in a round trip than its first window (rcv_space
    // at most TCP_INIT_CWND segments).
    application,
    // Otherwise, under a loss-based congestion control (reno, cubic: the
    // window halved or cut to beta at each loss, tcp_reno_ssthresh and
    // cubictcp_recalc_ssthresh), with retransmissions (tcpi_total_retrans)
    // or segments presumed lost (tcpi_lost): the congestion window, which
    // loss keeps down. BBR sets its rate from the delivery rate it
    // measures, not from loss (net/ipv4/tcp_bbr.c): loss costs it
    // retransmissions, and it falls to congestion_window.
    loss,
    // Otherwise the congestion window alone: the path.
    congestion_window,
    // A sender without busy: the kernel keeps no chronographs (before
    // 4.9), so the window and the buffer cannot be told apart.
    no_counters,
    // A connection that received more than it sent: its receive buffer and
    // the window it offers are what count.
    receiver,
    // The receiving program does not read: on the receiver, what waits in
    // the receive queue (Recv-Q, rcv_nxt - copied_seq, tcp_diag_get_info)
    // is at least ss_reader_segments of MSS and half its buffer; on the
    // sender, held by a window (snd_wnd) below ss_reader_segments of MSS,
    // which the receiver's free space shrank (tcp_select_window), or held
    // by the receiver's window while the paste holds the other end too (its
    // two ends the other way round), whose program does not read. No
    // setting helps.
    slow_reader,
    // It delivers at least ss_link_full_share of what the link carries of
    // payload: the link is full, whatever it retransmitted.
    link_full,
    // Nothing to judge: a connection with nothing in flight, or one that
    // never carried more than a first flight (TCP_INIT_CWND segments), or
    // not yet open (SYN-SENT, SYN-RECV).
    idle,
    // Both ends closed (LAST-ACK, CLOSING, TIME-WAIT): nothing more to
    // carry.
    closed,
    // The figures stop before minrtt, which tcp_stats_print writes after
    // every counter the verdict reads once a round trip was measured: the
    // line was cut, and what is missing cannot be told.
    cut,
    // sender_buffer, of a buffer the program set itself (SO_SNDBUF sets
    // SOCK_SNDBUF_LOCK, and tcp_sndbuf_expand in net/ipv4/tcp_input.c no
    // longer grows it): tb below the tcp_wmem maximum the paste gives, to
    // which the kernel grows a buffer that runs short (a sender held by its
    // buffer has twice its congestion window's skbs and more, which
    // tcp_sndbuf_expand gives, queued).
    program_send_buffer,
    // receiver_window in the counters, which run from the connection's
    // start, with the window full, while the window it is offered now
    // (snd_wnd) holds W: it held the sender back earlier, not now. Only
    // from a single sample.
    receiver_window_before,
};

constexpr double ss_stall_percent = 10;
constexpr double ss_reader_segments = 4;
constexpr double ss_link_full_share = 0.9;

// Congestion controls as ss prints their names (the cong_alg of
// INET_DIAG_CONG).
enum class ss_congestion : std::int32_t { unknown, loss_based, bbr, other };

// One connection's figures, each named as ss names them, in its units;
// absent ones are NaN (except app_limited, 0 or 1). Doubles only, in this
// order, since the page reads them straight from the module's memory
// (web/check.js, ssFields). Where the paste has two samples, the counters
// (busy, the stalls and their shares, retrans_total, bytes_acked,
// bytes_received) are what changed between them.
struct ss_connection {
    double limit;                          // ss_limit
    double local_at, local_length;         // the local address:port, as bytes of the text
    double peer_at, peer_length;           // the peer's
    double send_q;                         // bytes written, not yet acknowledged
    double mss;                            // tcpi_snd_mss, bytes
    double rtt, rttvar;                    // smoothed round-trip time and its variation, ms
    double cwnd;                           // congestion window, segments
    double unacked;                        // segments in flight (tcpi_unacked)
    double snd_wnd;                        // the window the peer advertised, bytes (kernel 6.2, ss 6.0)
    double delivery_rate;                  // bits per second
    double app_limited;                    // 1 where printed
    double busy, rwnd_limited, rwnd_share; // ms, ms, per cent of busy
    double sndbuf_limited, sndbuf_share;   // ms, per cent of busy
    double retrans, retrans_total;         // retransmitted segments in flight now, and ever
    double lost;                           // segments presumed lost, in flight
    double rb, tb;                         // skmem: receive and send buffer, bytes
    double r, t;                           // skmem: bytes held in each now
    double rcv_space;                      // bytes the program read in the last measured round trip
    double rcv_ssthresh;                   // the most the window offered may grow to now, bytes
    double rcv_rtt;                        // the receiver's estimate of the round trip, ms
    double bytes_acked, bytes_received;    // bytes
    double notsent;                        // bytes written, not yet sent
    double state;                          // index in ss_states
    double recv_q;                         // bytes received, not yet read by the program
    double congestion;                     // ss_congestion
    double minrtt;                         // ms
    double samples;                        // 2 where the counters are an interval's
    double rate;                           // bits per second moved in that interval
};
constexpr std::uint32_t ss_fields = sizeof(ss_connection) / sizeof(double);

// The states as sock_state_print (misc/ss.c) names them, in the order of
// ss_connection::state. LISTEN and UNCONN (a closed socket) are no
// connection and are skipped.
inline constexpr const char* ss_states[] = {"ESTAB",      "SYN-SENT", "SYN-RECV", "FIN-WAIT-1", "FIN-WAIT-2",
                                            "CLOSE-WAIT", "LAST-ACK", "CLOSING",  "TIME-WAIT"};

// What the paste says besides its connections: how many samples of ss it
// holds and the seconds between the last two (from `date +%s.%N` before
// each), and the settings the page's command prints (grep . on their
// files under /proc/sys/net, or sysctl), each NaN where absent.
struct ss_paste {
    double samples;
    double seconds;
    double tcp_rmem_max, tcp_wmem_max; // the third figure of each, bytes
    double rmem_max, wmem_max;         // net.core's, bytes
};
constexpr std::uint32_t ss_paste_fields = sizeof(ss_paste) / sizeof(double);

// What the page knows of the link: the payload rate it carries after
// headers (bits per second) and the window it needs, W (bytes); NaN where
// the page's fields do not give them.
struct ss_link {
    double payload_rate;
    double window;
};

// The most connections a text of length bytes can hold: each one needs a
// state line, which is at least a state's name and a line's end.
constexpr std::uint32_t ss_most_connections(std::uint32_t length)
{
    return length / 6 + 1;
}

// Reads the text: writes each TCP connection that has figures to out (room
// of them at most) and returns how many it wrote. The header, blank lines,
// other sockets and anything that is not ss output are skipped; a figures
// line that a terminal broke at its width, inside a word or between two,
// is read as one. A sample begins after a header or a time, or where a
// connection's two ends come again (iproute2 5.4's ss prints one header
// for both samples). Where the text holds more than one, each connection
// is written once, as the last sample that has it gives it (a later one may
// not: another host's paste follows, or it closed in between), matched by
// its two ends to itself in the sample before, where that one has it.
std::uint32_t ss_read(const char* text, std::uint32_t length, ss_connection* out, std::uint32_t room,
                      const ss_link& link, ss_paste& paste);

// The verdict on a connection's figures.
ss_limit ss_verdict(const ss_connection& connection, const ss_link& link, const ss_paste& paste);

// A receiver's reading against the window a link needs: whether its
// buffer (rb) has grown to what that window needs (linux_buffer_needed,
// src/tuning.h: the buffer that gives it at the least ratio of a frame to
// its memory, which the page's command sets as the maximum); and whether
// the sender filled what the buffer gives, that is, whether the program
// read at least that much (linux_window_reach of rb) in the last round trip
// the kernel measured (rcv_space, from which tcp_rcv_space_adjust in
// net/ipv4/tcp_input.c grows the buffer). The buffer holds the link back
// where it falls short and was filled; where the sender sent less, the
// buffer had no cause to grow. Where the program read W in that round
// trip, the window reached W, whatever the buffer. Filled and short while below the tcp_rmem
// maximum the paste gives, the buffer is the program's own (SO_RCVBUF sets
// SOCK_RCVBUF_LOCK, and tcp_rcv_space_adjust leaves it); a program's own
// buffer is at most twice net.core.rmem_max (sk_setsockopt), which then
// caps what the program can ask for.
struct ss_receiver_reading {
    bool buffer_reaches;
    bool filled;
    bool program_buffer;
    bool rmem_max_short;
    double buffer_needed; // bytes
};
ss_receiver_reading ss_receiver(const ss_connection& connection, std::int32_t window, const ss_paste& paste);
