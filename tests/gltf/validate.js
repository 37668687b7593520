// Validates one GLB file with the Khronos glTF validator and prints its report as JSON.
// Usage: node validate.js file.glb
const fs = require('fs');
const validator = require('gltf-validator');

const path = process.argv[2];
const bytes = new Uint8Array(fs.readFileSync(path));
validator.validateBytes(bytes, {maxIssues: 100})
    .then((report) => { process.stdout.write(JSON.stringify(report.issues)); })
    .catch((error) => { process.stdout.write(JSON.stringify({failed: String(error)})); process.exit(2); });
