// The page's own figure for one connection, for the link bench: imports the
// page's rates module and calls connectionRate on each input. Usage: node page_rate.mjs RATES_JS < inputs.json > outputs.json,
// with a JSON array of connectionRate's arguments in and one of its
// answers out. JSON has no Infinity: a figure without limit comes out as
// null.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";

const [script] = process.argv.slice(2);
if (!script) {
  process.stderr.write("usage: node page_rate.mjs RATES_JS < inputs.json\n");
  process.exit(2);
}
const context = await import(pathToFileURL(resolve(script)));
if (typeof context.connectionRate !== "function") {
  process.stderr.write(`${script} defines no connectionRate\n`);
  process.exit(1);
}
const inputs = JSON.parse(readFileSync(0, "utf8"));
const finite = (value) => (Number.isFinite(value) ? value : null);
const answers = inputs.map((input) => {
  const { low, high, link, loss } = context.connectionRate(input);
  return { low: finite(low), high: finite(high), link: finite(link), loss: finite(loss) };
});
process.stdout.write(JSON.stringify(answers) + "\n");
