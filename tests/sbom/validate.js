// SPDX-FileCopyrightText: 2026 The Kestrane developers
// SPDX-License-Identifier: MIT
//
// Usage: node validate.js BOM.cdx.json
// Checks a CycloneDX 1.5 bill of materials against the standard's own
// schema, with CycloneDX's library, and each licence expression in it with
// the SPDX expression parser, which the schema leaves unread.
"use strict";
const fs = require("node:fs");
const { Spec, Validation } = require("@cyclonedx/cyclonedx-library");
const parse = require("spdx-expression-parse");

async function main() {
    const text = fs.readFileSync(process.argv[2], "utf8");
    const errors = await new Validation.JsonStrictValidator(Spec.Version.v1dot5).validate(text);
    if (errors !== null) {
        throw new Error(`not valid CycloneDX 1.5: ${JSON.stringify(errors, null, 1)}`);
    }
    const expressions = [];
    const visit = (node) => {
        if (Array.isArray(node)) node.forEach(visit);
        else if (node && typeof node === "object") {
            if (typeof node.expression === "string") expressions.push(node.expression);
            Object.values(node).forEach(visit);
        }
    };
    visit(JSON.parse(text));
    for (const expression of expressions) {
        try {
            parse(expression);
        } catch (error) {
            throw new Error(`no SPDX expression: ${expression} (${error.message})`);
        }
    }
    console.log(`${process.argv[2]}: valid CycloneDX 1.5, ${expressions.length} licence expressions`);
}

main().catch((error) => {
    console.error(error.message);
    process.exit(1);
});
