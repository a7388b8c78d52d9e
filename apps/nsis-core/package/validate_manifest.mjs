// Validates a multi-file package manifest against the package manager's JSON schemas (draft-07):
// every file against the schema of its ManifestType, and the three files against each other.
// Usage: node validate_manifest.mjs SCHEMA-DIR MANIFEST-DIR
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import Ajv from "ajv";
import addFormats from "ajv-formats";
import { parse } from "yaml";

const [schemaDir, manifestDir] = process.argv.slice(2);
if (!schemaDir || !manifestDir) {
  console.error("usage: validate_manifest.mjs SCHEMA-DIR MANIFEST-DIR");
  process.exit(2);
}

// The schemas are used as published: "long" is their own name for a 64-bit integer.
const ajv = new Ajv({ allErrors: true, strict: false });
addFormats(ajv);
ajv.addFormat("long", { type: "number", validate: (n) => Number.isInteger(n) });
const validators = {};
for (const type of ["version", "installer", "defaultLocale"]) {
  const schema = JSON.parse(readFileSync(join(schemaDir, `manifest.${type}.1.10.0.json`), "utf8"));
  validators[type] = ajv.compile(schema);
}

let failed = false;
const seen = {};
const files = readdirSync(manifestDir).filter((name) => name.endsWith(".yaml"));
for (const name of files) {
  // Strings stay strings: the package manager reads YAML 1.2's core schema.
  const manifest = parse(readFileSync(join(manifestDir, name), "utf8"), { schema: "core" });
  const validate = validators[manifest?.ManifestType];
  if (!validate) {
    console.error(`${name}: unknown ManifestType ${manifest?.ManifestType}`);
    failed = true;
    continue;
  }
  if (seen[manifest.ManifestType]) {
    console.error(`${name}: a second ${manifest.ManifestType} manifest`);
    failed = true;
  }
  seen[manifest.ManifestType] = manifest;
  if (validate(manifest)) {
    console.log(`ok   ${name} (${manifest.ManifestType} ${manifest.ManifestVersion})`);
  } else {
    failed = true;
    for (const error of validate.errors) console.error(`FAIL ${name}: ${error.instancePath || "/"} ${error.message}`);
  }
}
for (const type of Object.keys(validators)) {
  if (!seen[type]) {
    console.error(`FAIL no ${type} manifest in ${manifestDir}`);
    failed = true;
  }
}
const version = seen.version;
if (version) {
  for (const [type, manifest] of Object.entries(seen)) {
    for (const key of ["PackageIdentifier", "PackageVersion"]) {
      if (manifest[key] !== version[key]) {
        console.error(`FAIL the ${type} manifest's ${key} ${manifest[key]} is not the version manifest's ${version[key]}`);
        failed = true;
      }
    }
  }
  if (seen.defaultLocale && seen.defaultLocale.PackageLocale !== version.DefaultLocale) {
    console.error(`FAIL the default locale ${seen.defaultLocale.PackageLocale} is not ${version.DefaultLocale}`);
    failed = true;
  }
}
process.exit(failed ? 1 : 0);
