// The page's nodes: finding and making them, writing a text only where it
// changes, and a command's block with its copy button.
import { fill, words } from "./module.js";

export const $ = (id) => document.getElementById(id);
export const element = (tag, properties) => Object.assign(document.createElement(tag), properties);

// Writes a text only where it changes, so that a live region speaks only
// of what is new.
export function put(id, text, html = false) {
  const node = $(id);
  if ((html ? node.innerHTML : node.textContent) !== text)
    html ? (node.innerHTML = text) : (node.textContent = text);
}

// A command's text with a place to break after each separator.
const breakable = (text) => text.split(/(?<=[=\\./;|])/).flatMap((part) => [part, element("wbr")]);

// A command's block: its text, which the keyboard reaches, and a copy
// button, in place of the text's own block where it has one.
export function commandBlock(code, pre = element("pre")) {
  const block = element("div", { className: "command" });
  const button = element("button", { type: "button", className: "copy" });
  button.addEventListener("click", () => copy(button, code));
  pre.tabIndex = 0;
  pre.replaceWith(block);
  pre.append(code);
  block.append(pre, button);
  return block;
}

// A command in its block, or the block hidden where there is none.
export function command(id, text) {
  const code = $(id);
  if (code.textContent === text && code.childNodes.length)
    return;
  code.replaceChildren(...breakable(text));
  code.closest(".command").hidden = !text;
}

// A command of its own, with its copy button, as the page's other commands.
export function namedCommand(text, name) {
  const code = element("code");
  code.append(...breakable(text));
  const block = commandBlock(code);
  block.lastChild.textContent = words.copy;
  block.lastChild.setAttribute("aria-label", fill(words.copy_named, name));
  return block;
}

async function copy(button, code) {
  try {
    await navigator.clipboard.writeText(code.textContent);
    put("copied", "");
    put("copied", words.copied);
    button.textContent = words.copied;
    setTimeout(() => (button.textContent = words.copy), 1500);
  } catch {
    getSelection().selectAllChildren(code); // where the clipboard is refused, the user copies
  }
}
