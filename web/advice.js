// The advice's view: what each system needs for the window, in words, with
// the commands of web/commands.js in their blocks.
import { commands } from "./commands.js";
import { command, put } from "./dom.js";
import { exactProduct } from "./fields.js";
import { bytesText, fill, format, productText, program, words } from "./module.js";

const windowsLevels = ["normal_fits", "normal_fills_link", "experimental"];
const macosNeeds = ["nothing", "under_4_gb", "raise", "beyond"];

// Which Macs of each xnu generation can hold the window, where some
// cannot: the least memory, every Mac or none.
function macosTiers(window) {
  const tiers = [program.macos_least_tier_current(window), program.macos_least_tier_older(window),
    program.macos_least_tier_oldest(window)];
  if (tiers.every((tier) => tier === 0))
    return "";
  const which = (tier) => tier === 0 ? words.macos_tier_every : tier >= 5 ? words.macos_tier_none
    : fill(words.macos_tier_from, format(program.macos_tier_memory_gb(tier)));
  return fill(words.macos_tiers, ...tiers.map(which));
}

// The texts and commands for the console's window, each system's numbers
// from the program: no command where a default already reaches the window.
export function showCommands(link, rwin) {
  const usable = program.usable_window(rwin);
  const level = windowsLevels[program.windows_level(link.bandwidth, link.latency, rwin)];
  const lines = commands(program, link, rwin, words.said);
  for (const [id, text] of Object.entries(lines))
    command(id, text);
  const bdp = productText(exactProduct(link));
  put("windows-text", fill(words[`windows_${level}`], bdp, bytesText(usable)), true);
  put("windows-back", level === "experimental" ? words.windows_back_experimental : words.windows_back_normal, true);
  put("reg-scaling-note", lines["reg-scaling"] ? words.scaling_note : "", true);

  const rmem = program.linux_rmem_max(rwin);
  // Above what the largest maximum holds at the ratio, the text says so.
  const reach = program.linux_window_reach(rmem);
  put("linux-text", rmem ? fill(words.linux, bytesText(rmem), reach < usable ? ` ${fill(words.linux_short, bytesText(reach))}` : "")
    : fill(words.linux_nothing, bytesText(program.linux_buffer_needed(rwin))), true);
  put("linux-set", rmem ? words.linux_set : "", true);
  put("own-buffer", fill(words.own_buffer, bytesText(usable)), true);
  put("sender", lines["linux-wmem"] ? words.sender : words.sender_nothing, true);

  const macos = macosNeeds[program.macos_change(rwin)];
  put("macos-text", macos === "beyond" ? fill(words.macos_beyond, bytesText(usable))
    : `${words.macos_buffer} ${words[`macos_${macos}`]}`, true);
  put("macos-tiers", macos === "beyond" ? "" : macosTiers(rwin), true);
  put("macos-sockbuf-note", lines["macos-sockbuf"] ? words.macos_sockbuf_note : "", true);
  put("macos-sender", lines["macos-sndbuf"] ? words.macos_sender : "", true);

  put("freebsd-text", `${words.freebsd_buffer} ${lines["freebsd-sockbuf"] ? words.freebsd_raise : words.freebsd_nothing}`, true);
  put("freebsd-sender", lines["freebsd-sndbuf"] ? words.freebsd_sender : "", true);
}
