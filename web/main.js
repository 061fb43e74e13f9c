// The page: each input worked out again, the language chosen, and the
// rooms below started. It runs as a classic script, inside an async
// function, where it stands: before the page is first drawn (a module
// would run later), and at once up to its first await, which only the
// compile in the background reaches.
import { showWindow } from "./result.js";
import { showRates, unitText } from "./chart.js";
import { forgetUnknownUnit, keepInFragment, lastUnknownUnit, readFragment, readLink, readRateInputs, showMssHelp } from "./fields.js";
import { showCommands } from "./advice.js";
import { fill, language, texts, useLanguage, words } from "./module.js";
import { $, commandBlock, element, put } from "./dom.js";
import { showCheck } from "./check.js";

let lastValid = null;

// A field that goes wrong leaves the last result in its place, marked out
// of date, and the copy buttons of its commands off, so that nothing
// moves while the user types and nothing stale is copied.
function update() {
  put("unit-message", lastUnknownUnit && fill(words.unit_unknown, lastUnknownUnit.length > 24 ? `${lastUnknownUnit.slice(0, 24)}…` : lastUnknownUnit));
  // The link first: a unit typed in the bandwidth sets the unit's list.
  const link = readLink();
  put("target-label", fill(words.target_label, unitText()));
  lastValid = link ?? lastValid;
  const ratesCurrent = readRateInputs();
  put("stale", link ? "" : lastValid ? words.stale : words.waiting);
  // The rates' notes of the link's figures too.
  for (const id of ["result", "apply", "rate-window-note", "headers-note", "cc-note"])
    $(id).classList.toggle("stale", !link && lastValid !== null);
  for (const id of ["result", "rates", "apply"])
    $(id).classList.toggle("waiting", lastValid === null);
  for (const button of document.querySelectorAll("#apply .copy"))
    button.disabled = !link;
  if (lastValid) {
    const { rwin, usable } = showWindow(lastValid);
    showCommands(lastValid, rwin);
    showRates(lastValid, usable, link !== null && ratesCurrent);
  }
  showCheck(link, update);
  keepInFragment();
}

// Each command's block, its copy button named after it.
for (const pre of document.querySelectorAll("pre[data-command]")) {
  const code = element("code", { id: pre.dataset.command });
  code.append(...pre.childNodes);
  pre.removeAttribute("data-command");
  commandBlock(code, pre);
}

function setLanguage(name) {
  useLanguage(name);
  document.documentElement.lang = name;
  document.title = words.title;
  document.querySelector("meta[name=description]").content = words.intro;
  for (const node of document.querySelectorAll("[data-text]"))
    node.innerHTML = words[node.dataset.text];
  for (const node of document.querySelectorAll("[data-label]"))
    node.setAttribute("aria-label", words[node.dataset.label]);
  for (const button of document.querySelectorAll("[data-language]"))
    button.setAttribute("aria-pressed", String(button.dataset.language === name));
  for (const button of document.querySelectorAll(".copy")) {
    button.textContent = words.copy;
    button.dataset.copied = words.copied;
    button.setAttribute("aria-label", fill(words.copy_named, texts.commands[button.previousSibling.firstChild.id]));
  }
  $("footer").textContent = fill(words.footer, "@OKMIAR_VERSION@");
  showMssHelp();
  update();
}

$("unit").addEventListener("input", forgetUnknownUnit);
for (const id of ["link", "rates"])
  $(id).addEventListener("input", update);
$("link").addEventListener("submit", (event) => event.preventDefault());
$("ss-paste").addEventListener("input", () => showCheck(readLink(), update));
$("unscaled").addEventListener("click", () => {
  $("rate-window").value = "65535";
  update();
});
for (const button of document.querySelectorAll("[data-language]"))
  button.addEventListener("click", () => setLanguage(button.dataset.language));
addEventListener("hashchange", () => setLanguage(readFragment() ?? language));

const browserLanguage = (navigator.languages?.[0] ?? navigator.language ?? "").toLowerCase().startsWith("pl") ? "pl" : "en";
setLanguage(readFragment() ?? browserLanguage);
document.documentElement.classList.remove("starting");
