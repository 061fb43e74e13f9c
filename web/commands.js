// The commands: the text of each system's commands for the module's
// numbers, their messages in the page's language (said, a table of
// texts.json). No DOM: the page shows these texts, and node's tests run
// them as they are.
import { fill } from "./fill.js";

// A registry value; 0, where the default serves, needs no command.
const registry = (name, value) => (value ? `reg add HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters /v ${name} /t REG_DWORD /d ${value} /f` : "");

// Each raises a setting only where it is lower than the value given, and
// otherwise says there is nothing to change; a value of 0 needs no
// command. Each is `sh -c '…' okmiar`,
// which bash, dash, zsh, ksh, busybox sh, fish and tcsh all parse alike,
// so the script inside runs in the system's POSIX sh wherever it is
// pasted: it holds no single quote, no "!" (tcsh's history) and no
// backslash (fish's quotes take \\ and \'), nor do its messages, which
// hold no double quote, "$" or "`" either. The last word only names the
// script: where the line is saved with CR LF ends, the CR joins that word,
// not the script. A script either does what it says and exits 0 or
// changes nothing, says why and exits 1.
const sh = (script) => `sh -c '${script}' okmiar`;
// Root changes the setting itself (minimal images have no sudo), anyone
// else through sudo, asked first so that a refusal is told as one.
const asRoot = (key, said) => `if [ "$(id -u)" -eq 0 ]; then s=; elif command -v sudo >/dev/null; then s=sudo; `
  + `sudo true || { echo "${fill(said.sudo_refused, key)}"; exit 1; }; `
  + `else echo "${fill(said.no_sudo, key)}"; exit 1; fi; `;

// Linux: /proc/sys is read and written directly, which needs no sysctl
// and works for a user whose PATH lacks /usr/sbin. The three values are
// read by word splitting, since a POSIX sh's read takes the file a byte at
// a time and /proc answers the second read with its end. The running value
// is raised first: in a container /proc/sys is read-only, and then no file
// is left. The file goes to /etc/sysctl.d, made where missing, which both
// systemd-sysctl and `sysctl --system` read at boot; any other file of
// theirs that sets the key (a line `key = value`, `key=value` or
// `-key = value`; not a comment) is named, once, however many links lead
// to it: at boot the one read last wins.
const sysctlFiles = "/etc/sysctl.conf /etc/sysctl.d/*.conf /run/sysctl.d/*.conf /usr/local/lib/sysctl.d/*.conf /usr/lib/sysctl.d/*.conf /lib/sysctl.d/*.conf";
export function raiseLinux(name, max, said) {
  if (!max)
    return "";
  const key = `net.ipv4.${name}`;
  const proc = `/proc/sys/net/ipv4/${name}`;
  const file = `/etc/sysctl.d/60-okmiar-${name.slice(4)}.conf`;
  const sets = `^[[:space:]]*-?[[:space:]]*net[./]ipv4[./]${name}[[:space:]]*=`;
  return sh(`set -- $(cat ${proc}); if [ $# -ne 3 ]; then echo "${fill(said.cannot_read, key, proc)}"; exit 1; fi; `
    + `if [ "$3" -ge ${max} ]; then echo "${fill(said.nothing, key, "$3", max)}"; exit 0; fi; `
    + asRoot(key, said)
    + `echo "$1 $2 ${max}" | $s tee ${proc} >/dev/null || { echo "${fill(said.read_only, key, proc)}"; exit 1; }; `
    + `{ $s mkdir -p /etc/sysctl.d && echo "${key} = $1 $2 ${max}" | $s tee ${file} >/dev/null; } `
    + `|| { echo "$1 $2 $3" | $s tee ${proc} >/dev/null; echo "${fill(said.cannot_write, key, file)}"; exit 1; }; `
    + `echo "${fill(said.kept, `${key} = $1 $2 ${max}`, file)}"; `
    + `for f in ${sysctlFiles}; do [ "$f" = ${file} ] || { grep -Eqs "${sets}" "$f" && readlink -f "$f"; }; done `
    + `| sort -u | while read -r f; do echo "${fill(said.also_sets, "$f", key)}"; done; exit 0`);
}
// macOS and FreeBSD: sysctl is in /usr/sbin and /sbin.
const readBsd = (name, value, said) => `PATH=$PATH:/usr/sbin:/sbin; c=$(sysctl -n ${name}) || exit 1; `
  + `if [ "$c" -ge ${value} ]; then echo "${fill(said.nothing, name, "$c", value)}"; exit 0; fi; `
  + asRoot(name, said);
const raiseMac = (name, value, said) => (value ? sh(`${readBsd(name, value, said)}$s sysctl -w ${name}=${value}`) : "");
// Where the memory's ceiling refuses the first value (ERANGE, "Result too
// large"), the second, unless the setting already allows that.
const raiseMacOr = (name, value, fallback, said) => (value ? sh(`${readBsd(name, value, said)}`
  + `{ e=$($s sysctl -w ${name}=${value} 2>&1 >&3); r=$?; } 3>&1; [ $r -eq 0 ] && exit 0; `
  + `case $e in *"Result too large"*) ;; *) echo "$e" >&2; exit 1;; esac; `
  + `if [ "$c" -ge ${fallback} ]; then echo "${fill(said.nothing, name, "$c", fallback)}"; exit 0; fi; `
  + `$s sysctl -w ${name}=${fallback} || { echo "${fill(said.mac_cannot, name)}"; exit 1; }`) : "");
// FreeBSD keeps it in /etc/sysctl.conf, on a line of its own, and names
// /etc/sysctl.conf.local where that sets the key too: /etc/rc.d/sysctl
// reads it after /etc/sysctl.conf.
const raiseFreeBSD = (name, value, said) => (value ? sh(`${readBsd(name, value, said)}$s sysctl ${name}=${value} || exit 1; `
  + `if [ -s /etc/sysctl.conf ] && [ -n "$(tail -c 1 /etc/sysctl.conf)" ]; then echo | $s tee -a /etc/sysctl.conf >/dev/null; fi; `
  + `echo ${name}=${value} | $s tee -a /etc/sysctl.conf >/dev/null `
  + `|| { $s sysctl ${name}=$c >/dev/null; echo "${fill(said.cannot_write, name, "/etc/sysctl.conf")}"; exit 1; }; `
  + `grep -Eqs "^[[:space:]]*${name.replaceAll(".", "[.]")}=" /etc/sysctl.conf.local `
  + `&& echo "${fill(said.also_local, name)}"; exit 0`) : "");

// Every command of the "How to set the window" section that depends on the
// window, by the id of its block. program is the module's exports, link
// the console's three values, rwin the console's window, said the
// commands' messages in the page's language.
export const commands = (program, link, rwin, said) => ({
  // Level 2 of windows_level: beyond what normal's scale reaches.
  "netsh-set": program.windows_level(link.bandwidth, link.latency, rwin) === 2
    ? "netsh interface tcp set global autotuninglevel=experimental" : "",
  "reg-window": registry("TcpWindowSize", program.registry_window(rwin)),
  "reg-scaling": registry("Tcp1323Opts", program.registry_1323_options(rwin)),
  "linux-command": raiseLinux("tcp_rmem", program.linux_rmem_max(rwin), said),
  "linux-wmem": raiseLinux("tcp_wmem", program.linux_wmem_max(rwin), said),
  "macos-sockbuf": raiseMacOr("kern.ipc.maxsockbuf", program.macos_maxsockbuf(rwin), program.macos_maxsockbuf_fallback(rwin), said),
  "macos-rcvbuf": raiseMac("net.inet.tcp.autorcvbufmax", program.macos_autorcvbufmax(rwin), said),
  "macos-sndbuf": raiseMac("net.inet.tcp.autosndbufmax", program.macos_autosndbufmax(rwin), said),
  "freebsd-sockbuf": raiseFreeBSD("kern.ipc.maxsockbuf", program.freebsd_maxsockbuf(rwin), said),
  "freebsd-recvbuf": raiseFreeBSD("net.inet.tcp.recvbuf_max", program.freebsd_recvbuf_max(rwin), said),
  "freebsd-sndbuf": raiseFreeBSD("net.inet.tcp.sendbuf_max", program.freebsd_sendbuf_max(rwin), said),
});
