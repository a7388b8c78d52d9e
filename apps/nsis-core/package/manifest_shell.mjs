// Prints what a test needs from a package manifest as shell assignments, each value in single
// quotes: the per-user installer's switches (m_silent, m_silent_progress, m_location, m_log,
// m_custom) and the per-machine one's Custom (m_machine_custom), one
// code_<ReturnResponse>=<n> per expected return code, the Apps & features entry
// (arp_DisplayName, arp_Publisher, arp_DisplayVersion, arp_ProductCode) and the default locale's
// PackageUrl and PublisherSupportUrl (locale_PackageUrl, locale_PublisherSupportUrl).
// Usage: node manifest_shell.mjs MANIFEST-DIR
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { parse } from "yaml";

const dir = process.argv[2];
const manifests = readdirSync(dir)
  .filter((name) => name.endsWith(".yaml"))
  .map((name) => parse(readFileSync(join(dir, name), "utf8"), { schema: "core" }));
const installer = manifests.find((m) => m.ManifestType === "installer");
const locale = manifests.find((m) => m.ManifestType === "defaultLocale");
const quote = (value) => `'${String(value ?? "").replaceAll("'", "'\\''")}'`;
const lines = [];
const put = (name, value) => lines.push(`${name}=${quote(value)}`);
// The first x64 entry of each scope; an entry's own switches stand before the manifest's shared ones.
const entries = installer.Installers.filter((one) => one.Architecture === "x64");
const switchesOf = (scope) => ({
  ...(installer.InstallerSwitches ?? {}),
  ...(entries.find((one) => (one.Scope ?? installer.Scope) === scope)?.InstallerSwitches ?? {}),
});
const switches = switchesOf("user");
put("m_silent", switches.Silent);
put("m_silent_progress", switches.SilentWithProgress);
put("m_location", switches.InstallLocation);
put("m_log", switches.Log);
put("m_custom", switches.Custom);
put("m_machine_custom", switchesOf("machine").Custom);
for (const code of installer.ExpectedReturnCodes ?? []) put(`code_${code.ReturnResponse}`, code.InstallerReturnCode);
const entry = (installer.AppsAndFeaturesEntries ?? [])[0] ?? {};
for (const key of ["DisplayName", "Publisher", "DisplayVersion", "ProductCode"]) put(`arp_${key}`, entry[key]);
for (const key of ["PackageUrl", "PublisherSupportUrl"]) put(`locale_${key}`, locale?.[key]);
console.log(lines.join("\n"));
