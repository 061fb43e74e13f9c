// The reader of what `ss -tmi` prints. It walks the text once, line by
// line and word by word, with pointers that never pass its end; a figure it
// does not know is skipped, a figure it knows but cannot read is left NaN.
#include "ss.h"

#include "tuning.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

namespace {

using std::uint32_t;

constexpr double absent = std::numeric_limits<double>::quiet_NaN();

// A word of the text: never beyond its end.
struct word {
    const char* at = nullptr;
    uint32_t size = 0;
    bool is(const char* literal) const
    {
        const std::size_t length = __builtin_strlen(literal);
        return size == length && std::memcmp(at, literal, length) == 0;
    }
    char back() const
    {
        return size ? at[size - 1] : 0;
    }
    word from(uint32_t start) const
    {
        return start < size ? word{at + start, size - start} : word{at + size, 0};
    }
};

constexpr bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

constexpr bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// A TCP socket's state as sock_state_print (misc/ss.c) names it: its index
// in ss_states, not_open for LISTEN and UNCONN (a closed socket), which are
// no connection, and not_state for any other word.
constexpr int not_open = -1;
constexpr int not_state = -2;
int state_of(word w)
{
    for (int i = 0; i < static_cast<int>(std::size(ss_states)); ++i)
        if (w.is(ss_states[i]))
            return i;
    return w.is("LISTEN") || w.is("UNCONN") ? not_open : not_state;
}

// A number as ss writes it with %u, %llu, %g or %.1f, at the front of the
// word: digits and a fraction (an exponent, which %g writes from 10^6 on,
// is more than any of these figures reaches, and leaves the figure out).
// Its digits as a whole over a power of ten, so that the double is the
// one nearest the text (51.538, not 51.538000000000004). Takes what it read
// off the word; NaN where it starts with no digit.
double number(word& w)
{
    uint32_t at = 0;
    double whole = 0;
    double scale = 0; // past the point, ten to the digits read there
    bool digits = false;
    for (; at < w.size; ++at) {
        const char c = w.at[at];
        if (c == '.' && scale == 0) {
            scale = 1;
            continue;
        }
        if (!is_digit(c))
            break;
        digits = true;
        whole = whole * 10 + (c - '0');
        scale *= 10;
    }
    w = w.from(at);
    return digits ? (scale > 1 ? whole / scale : whole) : absent;
}

// The figures ss prints that the verdict reads, and how each is written.
enum class kind : unsigned char {
    whole,  // mss:1448
    pair,   // rtt:20.74/0.733, retrans:0/41: this field and the next
    ms,     // busy:5900ms
    stall,  // rwnd_limited:4876ms(82.6%): this field and the next
    memory, // skmem:(r0,rb131072,t0,tb87040,...)
};

struct figure_name {
    const char* name;
    kind how;
    unsigned char field; // the double's index in ss_connection
};

#define FIELD(name) static_cast<unsigned char>(offsetof(ss_connection, name) / sizeof(double))
constexpr figure_name figures[] = {
    {"mss", kind::whole, FIELD(mss)},
    {"cwnd", kind::whole, FIELD(cwnd)},
    {"unacked", kind::whole, FIELD(unacked)},
    {"snd_wnd", kind::whole, FIELD(snd_wnd)},
    {"lost", kind::whole, FIELD(lost)},
    {"rcv_space", kind::whole, FIELD(rcv_space)},
    {"rcv_ssthresh", kind::whole, FIELD(rcv_ssthresh)},
    {"rcv_rtt", kind::whole, FIELD(rcv_rtt)},
    {"bytes_acked", kind::whole, FIELD(bytes_acked)},
    {"bytes_received", kind::whole, FIELD(bytes_received)},
    {"notsent", kind::whole, FIELD(notsent)},
    {"minrtt", kind::whole, FIELD(minrtt)},
    {"rtt", kind::pair, FIELD(rtt)},
    {"retrans", kind::pair, FIELD(retrans)},
    {"busy", kind::ms, FIELD(busy)},
    {"rwnd_limited", kind::stall, FIELD(rwnd_limited)},
    {"sndbuf_limited", kind::stall, FIELD(sndbuf_limited)},
    {"skmem", kind::memory, 0},
};
#undef FIELD

double* fields_of(ss_connection& c)
{
    return &c.limit;
}

// The whole word a number, else NaN.
double whole_number(word w)
{
    const double value = number(w);
    return w.size == 0 ? value : absent;
}

// A number followed by exactly the text given.
double number_then(word w, const char* then)
{
    const double value = number(w);
    return w.is(then) ? value : absent;
}

// A rate as sprint_bw writes it, in bits per second.
double rate(word w)
{
    double value = number(w);
    if (w.size == 4) {
        constexpr char prefixes[] = "kKMGT";
        constexpr double scales[] = {1e3, 1e3, 1e6, 1e9, 1e12};
        const void* prefix = std::memchr(prefixes, w.at[0], 5);
        if (!prefix)
            return absent;
        value *= scales[static_cast<const char*>(prefix) - prefixes];
        w = w.from(1);
    }
    return w.is("bps") ? value : absent;
}

// skmem's items: r, rb, t and tb.
void memory(word w, ss_connection& c)
{
    if (w.size < 2 || w.at[0] != '(' || w.back() != ')')
        return;
    w = word{w.at + 1, w.size - 2};
    while (w.size) {
        uint32_t end = 0;
        while (end < w.size && w.at[end] != ',')
            ++end;
        word item{w.at, end};
        w = w.from(end + 1);
        uint32_t name = 0;
        while (name < item.size && !is_digit(item.at[name]))
            ++name;
        const word key{item.at, name};
        const double value = whole_number(item.from(name));
        for (const auto& [text, field] : {std::pair{"r", &c.r}, {"rb", &c.rb}, {"t", &c.t}, {"tb", &c.tb}})
            if (key.is(text))
                *field = value;
    }
}

// The congestion control's name, as each module names itself: loss-based
// where it cuts its window at each loss. NaN for any other word.
[[gnu::noinline]] double congestion_of(word w)
{
    constexpr struct {
        const char* name;
        ss_congestion congestion;
    } controls[] = {
        {"reno", ss_congestion::loss_based},     {"cubic", ss_congestion::loss_based},
        {"bic", ss_congestion::loss_based},      {"htcp", ss_congestion::loss_based},
        {"highspeed", ss_congestion::loss_based}, {"hybla", ss_congestion::loss_based},
        {"scalable", ss_congestion::loss_based}, {"westwood", ss_congestion::loss_based},
        {"illinois", ss_congestion::loss_based}, {"veno", ss_congestion::loss_based},
        {"yeah", ss_congestion::loss_based},     {"bbr", ss_congestion::bbr},
        {"bbr2", ss_congestion::bbr},            {"bbr3", ss_congestion::bbr},
        {"dctcp", ss_congestion::other},         {"vegas", ss_congestion::other},
        {"nv", ss_congestion::other},            {"lp", ss_congestion::other},
        {"cdg", ss_congestion::other},
    };
    for (const auto& [name, congestion] : controls)
        if (w.is(name))
            return static_cast<double>(congestion);
    return absent;
}

// Where a terminal broke a line at its width, the next line goes on with
// the last word, unless the break fell between two words and the terminal
// dropped the blank: the word before it whole (a name and its value after
// the colon, a word of its own such as the congestion control's) and the
// next line starting a figure's name and colon. A word that only ends in a
// name ("rcv" then "mss:536") goes on. A word is whole with its colon and
// value, as one of the words ss writes alone (a congestion control's name,
// a rate's), or as a rate.
[[gnu::noinline]] bool bare(word w)
{
    for (const char* name : {"app_limited", "delivery_rate", "pacing_rate", "send"})
        if (w.is(name))
            return true;
    return congestion_of(w) == congestion_of(w);
}

bool complete(word w)
{
    const char* colon = static_cast<const char*>(std::memchr(w.at, ':', w.size));
    return (colon && colon + 1 < w.at + w.size) || bare(w) || (w.size > 3 && std::memcmp(w.at + w.size - 3, "bps", 3) == 0);
}

bool starts_figure(word w)
{
    uint32_t name = 0;
    while (name < w.size && ((w.at[name] >= 'a' && w.at[name] <= 'z') || w.at[name] == '_'))
        ++name;
    return (name >= 2 && name < w.size && w.at[name] == ':') || bare(w);
}

// One word of the figures, and the word after it for one that ss writes as
// a name and a value ("delivery_rate 10Mbps").
void figure(word w, word next, ss_connection& c)
{
    if (w.is("app_limited")) {
        c.app_limited = 1;
        return;
    }
    if (w.is("delivery_rate")) {
        c.delivery_rate = rate(next);
        return;
    }
    const double congestion = congestion_of(w);
    if (congestion == congestion) {
        c.congestion = congestion;
        return;
    }
    uint32_t colon = 0;
    while (colon < w.size && w.at[colon] != ':')
        ++colon;
    const word key{w.at, colon};
    word value = w.from(colon + 1);
    for (const figure_name& f : figures) {
        if (colon == w.size || !key.is(f.name))
            continue;
        double* field = fields_of(c) + f.field;
        switch (f.how) {
        case kind::whole:
            *field = whole_number(value);
            break;
        case kind::pair:
        case kind::stall: {
            // a/b, or Nms(P%)
            const double first = number(value);
            const bool stall = f.how == kind::stall;
            if (stall ? value.size > 5 && std::memcmp(value.at, "ms(", 3) == 0 && value.back() == ')'
                            && value.at[value.size - 2] == '%'
                      : value.size > 1 && value.at[0] == '/') {
                const double second = stall ? number_then(word{value.at + 3, value.size - 4}, "%")
                                            : whole_number(value.from(1));
                if (second == second) {
                    field[0] = first;
                    field[1] = second;
                }
            }
            break;
        }
        case kind::ms:
            *field = number_then(value, "ms");
            break;
        case kind::memory:
            memory(value, c);
            break;
        }
        return;
    }
}

// The words of one line.
struct words {
    word line;
    word next()
    {
        uint32_t start = 0;
        while (start < line.size && is_blank(line.at[start]))
            ++start;
        uint32_t end = start;
        while (end < line.size && !is_blank(line.at[end]))
            ++end;
        const word found{line.at + start, end - start};
        line = line.from(end);
        return found;
    }
};

ss_connection fresh()
{
    ss_connection c;
    for (uint32_t i = 0; i < ss_fields; ++i)
        fields_of(c)[i] = absent;
    c.app_limited = 0;
    c.samples = 1;
    return c;
}

// A connection counts once its figures include one of tcp_info's.
[[gnu::noinline]] bool has_figures(const ss_connection& c)
{
    for (const double value : {c.mss, c.rtt, c.cwnd, c.bytes_acked, c.bytes_received, c.rcv_space, c.delivery_rate})
        if (value == value)
            return true;
    return false;
}

double present(double value)
{
    return value == value ? value : 0;
}

// Whether two words of the text are the same.
bool same_word(const char* text, double at_a, double length_a, double at_b, double length_b)
{
    return length_a == length_b
           && std::memcmp(text + static_cast<uint32_t>(at_a), text + static_cast<uint32_t>(at_b),
                          static_cast<std::size_t>(length_a))
                  == 0;
}

// Whether two connections have the same two ends, as the text gives them.
[[gnu::noinline]] bool same_ends(const char* text, const ss_connection& a, const ss_connection& b)
{
    return same_word(text, a.local_at, a.local_length, b.local_at, b.local_length)
           && same_word(text, a.peer_at, a.peer_length, b.peer_at, b.peer_length);
}

// The first of out[from, to) with the two ends of c, else to.
uint32_t find_ends(const char* text, const ss_connection* out, uint32_t from, uint32_t to, const ss_connection& c)
{
    while (from < to && !same_ends(text, out[from], c))
        ++from;
    return from;
}

// The counters of a connection's later sample less those of its earlier
// one: what happened between them. A counter that went down is another
// connection on the same two ends, and the later sample stays as it is.
void interval(ss_connection& later, const ss_connection& earlier, double seconds)
{
    double* const counters[] = {&later.busy, &later.rwnd_limited, &later.sndbuf_limited, &later.retrans_total,
                                &later.bytes_acked, &later.bytes_received};
    const double before[] = {earlier.busy, earlier.rwnd_limited, earlier.sndbuf_limited, earlier.retrans_total,
                             earlier.bytes_acked, earlier.bytes_received};
    for (std::size_t i = 0; i < std::size(counters); ++i)
        if (present(*counters[i]) < present(before[i]))
            return;
    for (std::size_t i = 0; i < std::size(counters); ++i)
        // ss leaves out a counter that is 0; busy and its stalls stay
        // absent where the kernel keeps none.
        if (*counters[i] == *counters[i] || before[i] == before[i])
            *counters[i] = present(*counters[i]) - present(before[i]);
    const double busy = present(later.busy);
    later.rwnd_share = busy > 0 ? 100 * present(later.rwnd_limited) / busy : absent;
    later.sndbuf_share = busy > 0 ? 100 * present(later.sndbuf_limited) / busy : absent;
    later.samples = 2;
    if (seconds > 0)
        later.rate = 8 * std::max(present(later.bytes_acked), present(later.bytes_received)) / seconds;
}

// A line of the settings the page's command prints, as grep prints each
// file's ("/proc/sys/net/ipv4/tcp_rmem:4096 131072 6291456") or sysctl
// each name ("net.ipv4.tcp_rmem = 4096 131072 6291456"): its last number,
// the maximum. False for any other line.
bool setting(word first, words rest, ss_paste& paste)
{
    const bool file = first.size > 14 && std::memcmp(first.at, "/proc/sys/net/", 14) == 0;
    if (!file && !(first.size > 4 && std::memcmp(first.at, "net.", 4) == 0))
        return false;
    uint32_t end = 0;
    while (end < first.size && first.at[end] != ':')
        ++end;
    uint32_t start = end;
    while (start > 0 && first.at[start - 1] != '/' && first.at[start - 1] != '.')
        --start;
    const word name{first.at + start, end - start};
    double value = whole_number(first.from(end + 1));
    for (word w = rest.next(); w.size; w = rest.next())
        value = w.is("=") ? value : whole_number(w);
    for (const auto& [key, field] : {std::pair{"tcp_rmem", &paste.tcp_rmem_max}, {"tcp_wmem", &paste.tcp_wmem_max},
                                     {"rmem_max", &paste.rmem_max}, {"wmem_max", &paste.wmem_max}})
        if (name.is(key))
            *field = value;
    return true;
}

// The run of figures' words: each is read with the next one, once that one
// is whole (pending may still go on in the next line).
[[gnu::noinline]] void take(word next, word& held, word& pending, ss_connection& c)
{
    if (held.size)
        figure(held, pending, c);
    held = pending;
    pending = next;
}

} // namespace

ss_limit ss_verdict(const ss_connection& c, const ss_link& link, const ss_paste& paste)
{
    const int state = c.state == c.state ? static_cast<int>(c.state) : 0;
    if (state >= 6) // LAST-ACK, CLOSING, TIME-WAIT
        return ss_limit::closed;
    if (state == 1 || state == 2) // SYN-SENT, SYN-RECV
        return ss_limit::idle;
    if (c.rtt == c.rtt && c.minrtt != c.minrtt)
        return ss_limit::cut;
    const double acked = present(c.bytes_acked);
    const double received = present(c.bytes_received);
    const double mss = present(c.mss);
    const bool interval = c.samples == 2;
    // Since the start, no more than a first flight (TCP_INIT_CWND, 10
    // segments); in the interval, nothing.
    const bool carried = interval ? std::max(acked, received) > 0 : std::max(acked, received) > std::max(1.0, 10 * mss);
    const double rate = interval ? c.rate : received > acked ? absent : c.delivery_rate;
    // A program-limited last sample (a burst of what the program gave)
    // tells nothing of the link.
    const bool full = rate >= ss_link_full_share * link.payload_rate && (interval || c.app_limited == 0);
    if (received > acked) {
        if (!carried)
            return ss_limit::idle;
        if (present(c.recv_q) >= ss_reader_segments * mss && present(c.recv_q) > 0 && !(c.r < c.rb / 2))
            return ss_limit::slow_reader;
        if (full)
            return ss_limit::link_full;
        // Exchanges, not a stream: it sends too, held by its own program,
        // and never read more in a round trip than the first window
        // (tcp_init_buffer_space starts rcv_space at TCP_INIT_CWND
        // segments, and tcp_rcv_space_adjust grows it only past that).
        if (acked > 1 && present(c.rcv_space) <= 10 * mss && (c.app_limited != 0 || 2 * present(c.unacked) <= c.cwnd))
            return ss_limit::application;
        return ss_limit::receiver;
    }
    if (!carried || (present(c.unacked) == 0 && present(c.send_q) == 0))
        return ss_limit::idle;
    if (c.busy != c.busy)
        return ss_limit::no_counters;
    if (full)
        return ss_limit::link_full;
    const double rwnd = present(c.rwnd_share);
    const double sndbuf = present(c.sndbuf_share);
    if (rwnd >= ss_stall_percent && rwnd >= sndbuf) {
        if (c.snd_wnd < ss_reader_segments * mss)
            return ss_limit::slow_reader;
        // From the start, but the window has room now: more than
        // tcp_tso_should_defer (net/ipv4/tcp_output.c) would wait for before
        // it sends, a third (tcp_tso_win_divisor) of the smaller of the two
        // windows, and at least a segment. What holds it back now is below.
        const double room = c.snd_wnd - present(c.unacked) * mss;
        if (interval || !(room >= std::max(mss, std::min(c.snd_wnd, present(c.cwnd) * mss) / 3)))
            // From the start, and full, but the window offered now holds W.
            return !interval && c.snd_wnd >= link.window ? ss_limit::receiver_window_before
                                                         : ss_limit::receiver_window;
    }
    if (sndbuf >= ss_stall_percent) {
        // Below the maximum, to which tcp_sndbuf_expand grows a buffer
        // that runs short: locked by the program.
        return c.tb < paste.tcp_wmem_max ? ss_limit::program_send_buffer : ss_limit::sender_buffer;
    }
    // The program's limit is the latest sample's, retransmissions are
    // counted since the start (or the interval), from the first slow
    // start's overshoot on.
    if (c.app_limited != 0 || 2 * present(c.unacked) <= c.cwnd)
        return ss_limit::application;
    const bool loss_based = c.congestion != static_cast<double>(ss_congestion::bbr)
                            && c.congestion != static_cast<double>(ss_congestion::other);
    if (loss_based && (present(c.retrans_total) > 0 || present(c.lost) > 0))
        return ss_limit::loss;
    return ss_limit::congestion_window;
}

ss_receiver_reading ss_receiver(const ss_connection& c, std::int32_t window, const ss_paste& paste)
{
    const double rb = present(c.rb);
    const std::int32_t buffer = rb >= 2147483647 ? 2147483647 : static_cast<std::int32_t>(rb);
    const double needed = linux_buffer_needed(window);
    const bool filled = present(c.rcv_space) >= linux_window_reach(buffer);
    // A program that read W in a round trip had the window W, whatever
    // the buffer's worst case says.
    const bool reaches = rb >= needed || present(c.rcv_space) >= window;
    return {reaches, filled, filled && !reaches && rb < paste.tcp_rmem_max, 2 * paste.rmem_max < needed, needed};
}

uint32_t ss_read(const char* text, uint32_t length, ss_connection* out, uint32_t room, const ss_link& link,
                 ss_paste& paste)
{
    paste = {1, absent, absent, absent, absent, absent};
    // Every sample's connections, in the order of the text: out[sample_at,
    // count) are this sample's, out[count] is the connection being read.
    // Until all are read, each one's limit holds its sample's number and its
    // rate the sample's time.
    uint32_t count = 0;
    uint32_t sample_at = 0;
    bool open = false;     // out[count] is a TCP connection whose figures may follow
    bool boundary = false; // a header or a time came since the last connection
    double time = absent, next_time = absent, time_before = absent; // of this sample, the next, the one before
    // The figures as one run of words over the connection's lines: each
    // word is read with the one after it ("delivery_rate 10Mbps"), once
    // that one is whole: the last of a line may go on in the next.
    word held, pending;
    bool joinable = false; // pending ends its line, with no blank after it
    char joined[2][160];   // pieces made one word, pending's and held's
    // Each line, and after the last an empty one that ends what is open.
    for (uint32_t at = 0; at <= length;) {
        uint32_t end = at;
        while (end < length && text[end] != '\n' && text[end] != '\r')
            ++end;
        const bool last = at == length;
        const word whole{text + at, end - at};
        words w{whole};
        const bool indented = is_blank(whole.size ? whole.at[0] : 0);
        at = std::min(length, end + (end + 1 < length && text[end] == '\r' && text[end + 1] == '\n') + 1);
        word first = w.next();
        if (!first.size && !last) {
            joinable = false;
            continue;
        }
        // Lines of their own, wherever they start (a paste quoted as a
        // whole is indented): a header, a time (`date +%s.%N`), a setting.
        word seconds = first;
        const bool header = first.is("State") || first.is("Netid");
        const bool timed = number(seconds) >= 1e9 && seconds.size == 0 && !words{w}.next().size;
        const bool set = !header && !timed && setting(first, w, paste);
        // A socket's line: a state, the netid before it with -a, then
        // Recv-Q and Send-Q. Any other line not indented goes on with the
        // figures, which a terminal broke there (a shell's prompt, with its
        // $ or #, does not).
        words after = w;
        word state_word = first;
        if (state_of(state_word) == not_state)
            state_word = after.next();
        words queues = after;
        const bool socket = state_of(state_word) != not_state && whole_number(queues.next()) >= 0
                            && whole_number(queues.next()) >= 0;
        if (open && (socket || header || timed || set || last)) {
            // What is open ends: its last two words are read.
            take({}, held, pending, out[count]);
            take({}, held, pending, out[count]);
            count += has_figures(out[count]);
            open = false;
        } else if (open && !indented) {
            if (std::memchr(whole.at, '$', whole.size) || std::memchr(whole.at, '#', whole.size)) {
                joinable = false;
                continue;
            }
            if (joinable && !(complete(pending) && starts_figure(first))) {
                // A word cut by the line's end: its two pieces as one.
                char* const into = joined[held.at == joined[0]];
                constexpr uint32_t most = sizeof joined[0];
                if (pending.at != into)
                    std::memcpy(into, pending.at, std::min(pending.size, most));
                const uint32_t size = std::min(pending.size + first.size, most);
                if (size > pending.size)
                    std::memcpy(into + pending.size, first.at, size - pending.size);
                pending = word{into, size};
                first = w.next();
            }
        }
        if (last)
            break;
        joinable = false;
        if (header || timed) {
            boundary = true;
            if (timed)
                next_time = whole_number(first);
            continue;
        }
        if (socket) {
            const int state = state_of(state_word);
            const double recv_q = whole_number(after.next());
            const double send_q = whole_number(after.next());
            const word local = after.next();
            const word peer = after.next();
            if (state < 0 || (first.at != state_word.at && !first.is("tcp")) || !peer.size || count == room)
                continue;
            ss_connection& c = out[count] = fresh();
            c.state = state;
            c.recv_q = recv_q;
            c.send_q = send_q;
            c.local_at = static_cast<double>(local.at - text);
            c.local_length = local.size;
            c.peer_at = static_cast<double>(peer.at - text);
            c.peer_length = peer.size;
            // A sample begins after a header or a time, or where a connection
            // comes again (iproute2 5.4's ss prints one header for both
            // samples).
            if ((boundary || find_ends(text, out, sample_at, count, c) < count) && count > sample_at) {
                sample_at = count;
                ++paste.samples;
                time_before = time;
                time = absent;
            }
            if (boundary && next_time == next_time)
                time = next_time;
            next_time = absent;
            boundary = false;
            c.limit = paste.samples;
            c.rate = time;
            open = true;
            // The rest of the line: -e's, -o's and -p's words, and with -O
            // (or a terminal that joined the lines) the figures themselves.
            w = after;
            first = w.next();
        }
        if (!open)
            continue;
        for (word current = first; current.size; current = w.next())
            take(current, held, pending, out[count]);
        joinable = pending.size && !is_blank(whole.back());
    }
    paste.seconds = time - time_before;
    // Each connection against itself in the sample before, from the last:
    // what changed between the two, over the seconds between them.
    for (uint32_t i = count; i-- > 0;) {
        const double sample = out[i].limit;
        const double at_time = out[i].rate;
        out[i].rate = absent;
        for (uint32_t j = i; j-- > 0 && out[j].limit >= sample - 1;)
            if (out[j].limit == sample - 1 && same_ends(text, out[i], out[j])) {
                interval(out[i], out[j], at_time - out[j].rate);
                break;
            }
    }
    // Of each, only its last sample: a connection that a later sample no
    // longer has (another host's paste, or one that closed in between) is
    // shown as that sample had it.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        bool later = false;
        for (uint32_t j = i + 1; j < count && out[j].limit <= out[i].limit + 1 && !later; ++j)
            later = out[j].limit == out[i].limit + 1 && same_ends(text, out[i], out[j]);
        if (!later)
            out[kept++] = out[i];
    }
    for (uint32_t i = 0; i < kept; ++i)
        out[i].limit = static_cast<double>(ss_verdict(out[i], link, paste));
    // A sender held back by the receiver's window whose other end, pasted
    // too, has a program that does not read: that is what keeps its window
    // small, whatever its size.
    constexpr auto window = static_cast<double>(ss_limit::receiver_window);
    constexpr auto reader = static_cast<double>(ss_limit::slow_reader);
    for (uint32_t i = 0; i < kept; ++i)
        for (uint32_t j = 0; j < kept && out[i].limit == window; ++j)
            if (out[j].limit == reader
                && same_word(text, out[i].local_at, out[i].local_length, out[j].peer_at, out[j].peer_length)
                && same_word(text, out[i].peer_at, out[i].peer_length, out[j].local_at, out[j].local_length))
                out[i].limit = reader;
    return kept;
}
