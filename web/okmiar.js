// Every number on the page comes from the program itself, compiled to
// WebAssembly: its own reads turn the fields' texts into values and its own
// steps give the window. This script only carries texts in and formats what
// comes back; it never reads a number itself.

const bytes = Uint8Array.from(atob("@OKMIAR_MODULE@"), (c) => c.charCodeAt(0));
// Compiled at once, so that the first window shows before the page's load
// event; older Chromes compile only modules under 4 KB that way.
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

const encoder = new TextEncoder();

// Puts a text where the program reads it; returns its address and length.
function place(text) {
  const utf8 = encoder.encode(text);
  const address = program.text_space(utf8.length);
  new Uint8Array(program.memory.buffer, address, utf8.length).set(utf8);
  return [address, utf8.length];
}

// In the order of field_verdict in src/web.h.
const verdicts = ["number", "empty", "not_a_number", "decimal_comma", "not_whole", "too_large", "not_positive"];

const floatMessages = (what, example) => ({
  empty: `Wpisz ${what}, np. ${example}.`,
  not_a_number: `Wpisz jedną liczbę, np. ${example} albo 2.5.`,
  decimal_comma: "Część ułamkową oddziel kropką, nie przecinkiem: 2.5, nie 2,5.",
  too_large: "Ta liczba jest za duża.",
  not_positive: "Wartość musi być większa od zera.",
});

const fields = {
  mss: {
    verdict: program.mss_verdict,
    value: program.mss_value,
    messages: {
      empty: "Wpisz MSS w bajtach, np. 1460.",
      not_a_number: "MSS to jedna liczba całkowita, np. 1460.",
      not_whole: "MSS to liczba całkowita, bez części ułamkowej.",
      too_large: "Ta liczba jest za duża.",
      not_positive: "MSS musi być większe od zera.",
    },
  },
  bandwidth: {
    verdict: program.float_verdict,
    value: program.float_value,
    messages: floatMessages("pasmo w kbit/s", 1000),
  },
  latency: {
    verdict: program.float_verdict,
    value: program.float_value,
    messages: floatMessages("opóźnienie w ms", 100),
  },
};

const element = (id) => document.getElementById(id);

// The field's value, or null with a message beside the field.
function read(name) {
  const field = fields[name];
  const input = element(name);
  const [address, length] = place(input.value);
  const verdict = verdicts[field.verdict(address, length)];
  const ok = verdict === "number";
  element(`${name}-message`).textContent = ok ? "" : field.messages[verdict];
  input.setAttribute("aria-invalid", ok ? "false" : "true");
  return ok ? field.value(address, length) : null;
}

// Display only: whole bytes for large products, three digits for small.
function formatBytes(value) {
  return value >= 1000 ? String(Math.round(value)) : String(Number(value.toPrecision(3)));
}

const largestScale = 14;
const parameters = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";

function show(mss, bandwidth, latency) {
  const rwin = program.window(mss, bandwidth, latency);
  element("rwin").textContent = String(rwin);

  const count = program.segment_count(mss, rwin);
  element("segments").textContent = count < 0 ? "więcej, niż zmieści 32-bitowe okno" : `${count} × ${mss} B`;
  element("bdp").textContent = `${formatBytes(program.bdp_bytes(bandwidth, latency))} B`;

  const shift = program.window_scale(rwin);
  element("scale").textContent =
    shift === 0 ? "niepotrzebne (okno do 65535 B)"
    : shift > largestScale ? "żaden współczynnik nie wystarczy"
    : `współczynnik ${shift}: 65535 × ${2 ** shift} = ${65535 * 2 ** shift} B`;
  element("scale-warning").textContent = shift > largestScale
    ? "Okno jest większe niż 1073725440 B (65535 × 16384): to największe okno, jakiego może użyć TCP."
    : "";

  const scaled = rwin > 65535;
  element("scaling-note").textContent = scaled
    ? "Okno ponad 65535 B wymaga skalowania okna: Tcp1323Opts = 1 (albo 3, także ze znacznikami czasu)."
    : "";
  element("windows-commands").textContent = [
    `reg add ${parameters} /v TcpWindowSize /t REG_DWORD /d ${rwin} /f`,
    ...(scaled ? [`reg add ${parameters} /v Tcp1323Opts /t REG_DWORD /d 1 /f`] : []),
  ].join("\n");
  element("linux-command").textContent = `sysctl -w net.ipv4.tcp_rmem="4096 131072 ${program.tcp_rmem_max(rwin)}"`;
}

function update() {
  const mss = read("mss");
  const bandwidth = read("bandwidth");
  const latency = read("latency");
  const complete = mss !== null && bandwidth !== null && latency !== null;
  element("result").hidden = !complete;
  element("waiting").hidden = complete;
  if (complete)
    show(mss, bandwidth, latency);
  else
    element("rwin").textContent = "";
}

const form = element("link");
form.addEventListener("input", update);
form.addEventListener("submit", (event) => event.preventDefault());
update();
