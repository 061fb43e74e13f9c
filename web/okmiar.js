// Every figure that the console program would give comes from the program
// itself, compiled to WebAssembly: its own reads turn the fields' texts into
// values and its own steps give the window. This script carries texts in,
// formats what comes back and, in rates() alone, works out display-only
// figures of its own.
//
// It runs as a classic script, inside an async function, where it stands:
// before the page is first drawn (a module would run later), and at once
// up to its first await, which only the compile in the background reaches.

const base64 = "@OKMIAR_MODULE@";
let bytes = Uint8Array.fromBase64?.(base64);
if (!bytes) {
  const binary = atob(base64);
  bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i)
    bytes[i] = binary.charCodeAt(i);
}
// Compiled at once, so that the first window shows before the page's load
// event; a browser that refuses that on its main thread compiles it in the
// background.
let instance;
try {
  instance = new WebAssembly.Instance(new WebAssembly.Module(bytes));
} catch (error) {
  if (!(error instanceof RangeError))
    throw error;
  ({ instance } = await WebAssembly.instantiate(bytes));
}
const program = instance.exports;
program._initialize();

const $ = (id) => document.getElementById(id);
const encoder = new TextEncoder();
const decoder = new TextDecoder();
// In the order of field_verdict and bandwidth_unit in src/web.h.
const verdicts = ["number", "empty", "not_a_number", "not_whole", "exponent", "spaces", "too_large", "too_small", "not_positive"];
const units = { kbit: 0, mbit: 1, gbit: 2 };

let language = "pl";
let words = texts.pl;

// Reads a field's text with the program: its verdict, the text the program
// wrote behind it (the console's text, or the number without grouping) and
// the value.
function read(text, unit) {
  const utf8 = encoder.encode(text);
  const address = program.text_space(utf8.length);
  const out = address + utf8.length;
  new Uint8Array(program.memory.buffer, address, utf8.length).set(utf8);
  const packed = unit === undefined ? program.mss_field(address, utf8.length, out)
    : program.float_field(address, utf8.length, units[unit], language === "en", out);
  const written = packed >>> 8;
  return {
    verdict: verdicts[packed & 0xff],
    text: decoder.decode(new Uint8Array(program.memory.buffer, out, written)),
    value: unit === undefined ? program.mss_value(address, utf8.length) : program.float_value(out, written),
  };
}

// The message beside a field, and the field marked invalid, or neither.
function mark(name, reading, messages, allowed = ["number"]) {
  const ok = allowed.includes(reading.verdict);
  // A number quoted back is cut short, so that a message keeps to its room.
  const quoted = reading.text.length > 24 ? `${reading.text.slice(0, 24)}…` : reading.text;
  const message = ok ? "" : reading.verdict === "spaces" ? words.spaces : messages[reading.verdict] ?? messages.not_a_number;
  $(`${name}-message`).textContent = typeof message === "function" ? message(quoted) : message;
  $(name).setAttribute("aria-invalid", String(!ok));
  return ok;
}

const format = (n, digits = 0) => new Intl.NumberFormat(language, { maximumFractionDigits: digits }).format(n);
const bytesText = (n, digits = 0) => `${format(n, digits)} B`;

// The three fields of the console program; null while one is wrong.
function readLink() {
  const unit = $("unit").value;
  const mss = read($("mss").value);
  const bandwidth = read($("bandwidth").value, unit);
  const latency = read($("latency").value, "kbit");
  const valid = [
    mark("mss", mss, words.whole),
    mark("bandwidth", bandwidth, words.number),
    mark("latency", latency, words.number),
  ].every(Boolean);
  $("mss-note").textContent = mss.verdict === "number" && mss.value > 65535 ? words.mss_over_16_bits : "";
  // What the console is to be given, where that is not what was typed.
  const inConsole = (reading, typed) =>
    reading.verdict !== "spaces" && reading.text && reading.text !== typed.trim() ? words.console_text(reading.text) : "";
  $("bandwidth-note").textContent = unit !== "kbit" ? inConsole(bandwidth, "")
    : inConsole(bandwidth, $("bandwidth").value) || words.kbit_note;
  $("latency-note").textContent = inConsole(latency, $("latency").value) || words.latency_note;
  return valid ? { mss: mss.value, bandwidth: bandwidth.value, latency: latency.value } : null;
}

const int32Max = 2147483647;
const parameters = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";

// The window and its figures; returns the console's window.
function showWindow({ mss, bandwidth, latency }) {
  const rwin = program.window(mss, bandwidth, latency);
  const usable = program.usable_window(rwin);
  $("rwin").textContent = bytesText(rwin);
  $("window-note").textContent = usable === rwin ? ""
    : `${(rwin === int32Max ? words.saturated_note : words.beyond_note)(format(usable))} ${words.console_shows(rwin)}`;
  const count = program.segment_count(mss, bandwidth, latency);
  $("segments").textContent = count > int32Max ? words.more_than(format(int32Max)) : `${format(count)} × ${bytesText(mss)}`;
  const bdp = program.bdp_bytes(bandwidth, latency);
  $("bdp").textContent = bdp < 1 ? words.below_one_byte : bdp < 1000 ? bytesText(Number(bdp.toPrecision(3)), 2) : bytesText(Math.round(bdp));
  const shift = program.window_scale(rwin);
  $("scale").textContent = shift === 0 ? words.scale_none : shift > 14 ? words.scale_beyond
    : words.scale_shift(shift, format(program.scale_factor(shift)), format(program.largest_scaled_window(shift)));
  return rwin;
}

// A command in its block, or the block hidden where there is none.
function command(id, text) {
  $(id).textContent = text;
  $(id).closest(".command").hidden = !text;
}

// Each raises a setting only where it is lower than the value given.
const raiseLinux = (name, max, file) =>
  `read -r min default max < /proc/sys/net/ipv4/${name}; if [ "$max" -lt ${max} ]; then echo "net.ipv4.${name} = $min $default ${max}" | sudo tee /etc/sysctl.d/${file} && sudo sysctl --system; fi`;
const raiseMac = (name, value) => `[ \`sysctl -n ${name}\` -lt ${value} ] && sudo sysctl -w ${name}=${value}`;
const raiseFreeBSD = (name, value) =>
  `[ \`sysctl -n ${name}\` -lt ${value} ] && sysctl ${name}=${value} && echo ${name}=${value} >> /etc/sysctl.conf`;
const macosNeeds = ["nothing", "under_4_gb", "raise", "beyond"];

// The commands for the console's window, each system's numbers from the
// program: none where a default already allows the window.
function showCommands(rwin) {
  const experimental = program.needs_experimental_level(rwin) === 1;
  $("windows-text").innerHTML = experimental ? words.windows_experimental : words.windows_normal;
  command("netsh-set", experimental ? "netsh interface tcp set global autotuninglevel=experimental" : "");
  $("windows-back").innerHTML = experimental ? words.windows_back_experimental : words.windows_back_normal;

  $("reg-window").textContent = `reg add ${parameters} /v TcpWindowSize /t REG_DWORD /d ${program.registry_window(rwin)} /f`;
  const options = program.registry_1323_options(rwin);
  $("reg-scaling-note").innerHTML = options ? words.scaling_note : "";
  command("reg-scaling", options ? `reg add ${parameters} /v Tcp1323Opts /t REG_DWORD /d ${options} /f` : "");

  const linuxMax = program.linux_buffer_max(rwin);
  $("linux-text").innerHTML = words.linux(format(linuxMax));
  $("linux-command").textContent = raiseLinux("tcp_rmem", linuxMax, "60-okmiar-rmem.conf");
  $("linux-wmem").textContent = raiseLinux("tcp_wmem", linuxMax, "60-okmiar-wmem.conf");

  const macos = macosNeeds[program.macos_change(rwin)];
  const sockbuf = program.macos_maxsockbuf(rwin);
  $("macos-text").innerHTML = macos === "beyond" ? words.macos_beyond(format(program.usable_window(rwin)))
    : `${words.macos_buffer} ${words[`macos_${macos}`]}`;
  $("macos-sockbuf-note").innerHTML = sockbuf ? words.macos_sockbuf_note : "";
  command("macos-sockbuf", sockbuf ? raiseMac("kern.ipc.maxsockbuf", sockbuf) : "");
  const rcvbuf = program.macos_autorcvbufmax(rwin);
  command("macos-rcvbuf", rcvbuf ? raiseMac("net.inet.tcp.autorcvbufmax", rcvbuf) : "");

  const freebsdSockbuf = program.freebsd_maxsockbuf(rwin);
  const recvbuf = program.freebsd_recvbuf_max(rwin);
  $("freebsd-text").innerHTML = `${words.freebsd_buffer} ${freebsdSockbuf ? words.freebsd_raise : words.freebsd_nothing}`;
  command("freebsd-sockbuf", freebsdSockbuf ? raiseFreeBSD("kern.ipc.maxsockbuf", freebsdSockbuf) : "");
  command("freebsd-recvbuf", recvbuf ? raiseFreeBSD("net.inet.tcp.recvbuf_max", recvbuf) : "");
}

// Display only, in doubles, in bits per second: what the link gives, what a
// window allows in one round trip, and the loss ceiling of Mathis et al.
// None of them is a figure of the console program.
function rates({ mss, bandwidth, latency }, window, lossPercent) {
  const seconds = latency / 1000;
  return {
    link: bandwidth * 1024,
    window: (window * 8) / seconds,
    loss: lossPercent === null ? Infinity : ((mss * 8) / seconds) * Math.sqrt(1.5 / (lossPercent / 100)),
  };
}

function rateText(bitsPerSecond) {
  const unit = $("unit").value;
  const value = bitsPerSecond / { kbit: 1024, mbit: 1e6, gbit: 1e9 }[unit];
  const digits = value >= 100 ? { maximumFractionDigits: 0 } : { maximumSignificantDigits: 3 };
  return `${new Intl.NumberFormat(language, digits).format(value)} ${$("unit").selectedOptions[0].text}`;
}

function showRates(link, usable) {
  const windowField = read($("rate-window").value);
  if (windowField.verdict === "number" && windowField.value > 1073725440)
    windowField.verdict = "too_large";
  const windowOk = mark("rate-window", windowField, words.window_field, ["number", "empty"]);
  const loss = read($("loss").value, "kbit");
  if (loss.verdict === "number" && loss.value > 100)
    loss.verdict = "too_large";
  const lossOk = mark("loss", loss, { ...words.number, ...words.loss_field }, ["number", "empty"]);
  $("rate-window-note").textContent = words.rate_window_note(format(usable));
  const window = windowOk && windowField.verdict === "number" ? windowField.value : usable;
  const r = rates(link, window, lossOk && loss.verdict === "number" ? loss.value : null);
  $("link-rate").textContent = rateText(r.link);
  $("window-rate").textContent = rateText(r.window);
  $("loss-rate").textContent = r.loss === Infinity ? words.no_loss : rateText(r.loss);
  const lowest = Math.min(r.link, r.window, r.loss);
  $("limit").textContent = lowest === r.link ? words.limit_link : lowest === r.window ? words.limit_window : words.limit_loss;
}

let lastValid = null;

// A field that goes wrong leaves the last result in its place, marked out
// of date, so that nothing on the page moves while the user types.
function update() {
  const link = readLink();
  lastValid = link ?? lastValid;
  $("stale").textContent = link ? "" : lastValid ? words.stale : words.waiting;
  for (const section of document.querySelectorAll("#result, #rates, #apply"))
    section.classList.toggle("stale", !link);
  if (lastValid) {
    const rwin = showWindow(lastValid);
    showCommands(rwin);
    showRates(lastValid, program.usable_window(rwin));
  }
  keepInFragment();
}

// The inputs in the fragment, so that a link shows the same calculation:
// #mss=1460&bw=1000&unit=kbit&rtt=100&lang=en.
const fragmentFields = { mss: "mss", bw: "bandwidth", unit: "unit", rtt: "latency", win: "rate-window", loss: "loss" };

function keepInFragment() {
  const fragment = new URLSearchParams();
  for (const [key, id] of Object.entries(fragmentFields))
    if ($(id).value !== "")
      fragment.set(key, $(id).value);
  fragment.set("lang", language);
  if (location.hash !== `#${fragment}`)
    history.replaceState(null, "", `#${fragment}`);
}

// Fills the fields from the fragment. A value is only ever a field's text,
// and the field's own messages deal with whatever it holds.
function readFragment() {
  const fragment = new URLSearchParams(location.hash.slice(1));
  for (const [key, id] of Object.entries(fragmentFields))
    if (fragment.has(key) && (id !== "unit" || Object.hasOwn(units, fragment.get(key))))
      $(id).value = fragment.get(key);
  const wanted = fragment.get("lang") ?? "";
  return Object.hasOwn(texts, wanted) ? wanted : null;
}

function setLanguage(name) {
  language = name;
  words = texts[name];
  document.documentElement.lang = name;
  document.title = words.title;
  document.querySelector("meta[name=description]").content = words.description;
  for (const node of document.querySelectorAll("[data-text]"))
    node.innerHTML = words[node.dataset.text];
  for (const node of document.querySelectorAll("[data-label]"))
    node.setAttribute("aria-label", words[node.dataset.label]);
  for (const button of document.querySelectorAll("[data-language]"))
    button.setAttribute("aria-pressed", String(button.dataset.language === name));
  for (const button of document.querySelectorAll(".copy"))
    button.textContent = words.copy;
  $("footer").textContent = words.footer("@OKMIAR_VERSION@");
  update();
}

async function copy(button) {
  const code = button.parentElement.querySelector("code");
  try {
    await navigator.clipboard.writeText(code.textContent);
    button.textContent = words.copied;
    setTimeout(() => (button.textContent = words.copy), 1500);
  } catch {
    getSelection().selectAllChildren(code); // where the clipboard is refused, the user copies
  }
}

for (const id of ["link", "rates"])
  $(id).addEventListener("input", update);
$("link").addEventListener("submit", (event) => event.preventDefault());
$("unscaled").addEventListener("click", () => {
  $("rate-window").value = "65535";
  update();
});
for (const button of document.querySelectorAll("[data-language]"))
  button.addEventListener("click", () => setLanguage(button.dataset.language));
for (const button of document.querySelectorAll(".copy"))
  button.addEventListener("click", () => copy(button));
addEventListener("hashchange", () => setLanguage(readFragment() ?? language));

const browserLanguage = (navigator.languages?.[0] ?? navigator.language ?? "").toLowerCase().startsWith("pl") ? "pl" : "en";
setLanguage(readFragment() ?? browserLanguage);
document.documentElement.classList.remove("starting");
