#include "dialogue.h"

#include "console.h"
#include "cp852.h"
#include "reads.h"
#include "rwin.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

namespace {

// Every banner row fills the same 45 columns.
constexpr std::size_t banner_width = 45;

std::string framed(std::string row)
{
    row.resize(banner_width, ' ');
    return row;
}

void write_line(std::ostream& out, const std::string& text)
{
    out << text << std::endl;
}

// Fixed texts are Windows-1250; the console shows CP852.
void write_polish(std::ostream& out, const std::string& text)
{
    console_write(out, convert_to_cp852(text));
}

void write_banner(std::ostream& out)
{
    const char* const rows[] = {
        R"(    ____   __  __  __  ___ __  ___     ____)",
        R"(   / __ \ / / / / /  \/  // / /   |   / __ \)",
        R"(  / / / // //_/  / /\_/ // / / /| |  / /_/ /)",
        R"( / /_/ // /\ \  / /  / // / / __  | / _  _/)",
        R"(/_____//_/  \_\/_/  /_//_/ /_/  |_|/_/ \_\)",
        "",
        ("             Version " OKMIAR_VERSION),
        "      (c) 2026 Autorzy programu OKMIAR",
        "",
        "          Program wykonany dla",
        "         okno-tcp.example i lacze.example",
        "",
    };
    for (const char* row : rows)
        write_line(out, framed(row));
}

} // namespace

void run_dialogue(std::istream& in, std::ostream& out)
{
    // Values start at 0 so that a failed read gives a window of 0.
    std::int32_t mss = 0;
    float bandwidth_kbit = 0;
    float latency_ms = 0;

    write_banner(out);
    write_polish(out, "Wprowad\x9F MSS (w bitach): ");
    read_int32(in, mss);
    write_polish(out, "Wprowad\x9F pasmo (w kilobitach): ");
    read_float(in, bandwidth_kbit);
    write_polish(out, "Wprowad\x9F op\xF3\x9Fnienie (w milisekundach): ");
    read_float(in, latency_ms);

    const std::int32_t rwin = compute_rwin(mss, bandwidth_kbit, latency_ms);
    out << std::endl;
    out << "Twoje RWIN: " << rwin << std::endl << std::endl;
    write_polish(out, "Dziekuj\xEA za skorzystanie z OKMIAR.");
    out << std::endl;
    write_polish(out, "Teraz nast\xB9pi zamkni\xEA" "cie programu.");
    out << std::endl;
}
